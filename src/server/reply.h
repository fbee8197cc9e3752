#pragma once
// Building replies: JSON, text, embedded files and the JSON form of an error.
#include <optional>
#include <string>
#include <string_view>

#include "core/api_error.h"
#include "core/json.h"
#include "http/message.h"

namespace veldrin {


// Compact JSON with "Content-Type: application/json; charset=utf-8" and
// "Cache-Control: no-store".
Response json_reply(std::uint16_t status, const Json& value);
// The same reply around text already made by json_text.
Response json_text_reply(std::uint16_t status, std::string text);

// The HTTP status an error of this kind is answered with.
std::uint16_t http_status(ErrorKind kind);

// {"error": English text, "code": code, "params": params, ...extra}.
Json error_body(const ApiError& error);
Response error_reply(const ApiError& error);

// Plain UTF-8 text with "Cache-Control: no-store".
Response text_reply(std::uint16_t status, std::string body);

// The embedded file with "Cache-Control: no-cache"; 404 "Not found" text when
// there is no file of that name.
Response asset_reply(std::string_view name);

void add_header(Response& response, std::string name, std::string value);

// An empty body is {}; anything else must be one JSON value ("bad_json").
Result<Json> body_as_json(const Request& request);

// The first non-empty "vldr_sid" piece of the first Cookie header.
std::optional<std::string> session_cookie(const Request& request);

// From this computer (loopback, also IPv4-mapped) and not through a proxy.
bool is_local_request(const Request& request);

// The Host header names this computer: a loopback address literal (IPv6 in
// brackets) or "localhost", with or without a port. A page that reached the
// server through a name of its own (DNS rebinding) fails this. A request
// without a Host header passes: browsers always send one.
bool host_names_this_computer(const Request& request);

// Handlers return either a reply or an error; this turns both into a reply.
inline Response to_response(Result<Response> result) {
  return result ? std::move(*result) : error_reply(result.error());
}

}  // namespace veldrin
