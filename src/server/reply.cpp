#include "server/reply.h"

#include "assets/embedded_files.h"
#include "http/text.h"
#include "i18n/translate.h"
#include "platform/ip_literal.h"
#include "store/json_file.h"

namespace veldrin {


Response json_reply(std::uint16_t status, const Json& value) { return json_text_reply(status, json_text(value)); }

Response json_text_reply(std::uint16_t status, std::string text) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = std::move(text);
  return r;
}

std::uint16_t http_status(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::invalid: return 400;
    case ErrorKind::unauthorized: return 401;
    case ErrorKind::forbidden: return 403;
    case ErrorKind::not_found: return 404;
    case ErrorKind::conflict: return 409;
    case ErrorKind::too_large: return 413;
    case ErrorKind::unsupported_type: return 415;
    case ErrorKind::unprocessable: return 422;
    case ErrorKind::too_many: return 429;
    case ErrorKind::internal: return 500;
  }
  return 500;
}

Json error_body(const ApiError& error) {
  Json body = Json::object();
  body["error"] = error_message("en", error.code, error.params);
  body["code"] = error.code;
  body["params"] = error.params.is_object() ? error.params : Json::object();
  for (const auto& [key, value] : error.extra.items()) body[key] = value;
  return body;
}

Response error_reply(const ApiError& error) {
  return json_reply(http_status(error.kind), error_body(error));
}

Response text_reply(std::uint16_t status, std::string body) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = std::move(body);
  return r;
}

Response asset_reply(std::string_view name) {
  const EmbeddedFile* file = find_embedded_file(name);
  if (file == nullptr) return text_reply(404, "Not found");
  Response r;
  r.headers = {{"Content-Type", std::string(file->content_type)}, {"Cache-Control", "no-cache"}};
  r.body = file->bytes;
  return r;
}

void add_header(Response& response, std::string name, std::string value) {
  response.headers.emplace_back(std::move(name), std::move(value));
}

Result<Json> body_as_json(const Request& request) {
  if (request.body.empty()) return Json::object();
  auto parsed = parse_json_strict(request.body);
  if (!parsed) return std::unexpected(api_error(ErrorKind::invalid, "bad_json"));
  return std::move(*parsed);
}

std::optional<std::string> session_cookie(const Request& request) {
  auto cookie = request.header("Cookie");
  if (!cookie) return std::nullopt;
  std::string_view rest = *cookie;
  for (;;) {
    auto semicolon = rest.find(';');
    std::string_view piece = rest.substr(0, semicolon);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos && trim_unicode_space(piece.substr(0, eq)) == "vldr_sid") {
      auto value = trim_unicode_space(piece.substr(eq + 1));
      if (!value.empty()) return std::string(value);
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return std::nullopt;
}

bool is_local_request(const Request& request) {
  if (request.header("x-forwarded-for") || request.header("forwarded")) return false;
  std::string_view ip = request.peer;
  if (ip == "::1") return true;
  if (ip.starts_with("::ffff:") && ip.find('.') != std::string_view::npos) ip.remove_prefix(7);
  return ip.starts_with("127.") && ip.find(':') == std::string_view::npos;
}

namespace {

bool is_port_suffix(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest.front() != ':' || rest.size() == 1) return false;
  return rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool host_names_this_computer(const Request& request) {
  auto host = request.header("Host");
  if (!host) return true;
  std::string_view value = *host;
  if (value.starts_with("[")) {
    auto close = value.find(']');
    if (close == std::string_view::npos || !is_port_suffix(value.substr(close + 1))) return false;
    return platform::is_loopback_literal(std::string(value.substr(1, close - 1))) &&
           value.substr(1, close - 1).find(':') != std::string_view::npos;
  }
  auto colon = value.find(':');
  std::string_view name = value.substr(0, colon);
  if (colon != std::string_view::npos && !is_port_suffix(value.substr(colon))) return false;
  if (ascii_iequals(name, "localhost")) return true;
  return name.find(':') == std::string_view::npos && platform::is_loopback_literal(std::string(name)) &&
         name.find('.') != std::string_view::npos;
}

}  // namespace veldrin
