#pragma once
// The error of every API operation and of the server start: what kind of
// refusal or failure it is, a fixed snake_case code and named parameters.
// The text for people comes from the dictionaries ("err." + code); the HTTP
// status of each kind is chosen where replies are made.
#include <expected>
#include <string>

#include "core/json.h"

namespace veldrin {

enum class ErrorKind {
  invalid,           // the request is malformed or breaks a rule
  unauthorized,      // no session, or a wrong password or code
  forbidden,         // the caller may not do this
  not_found,         // no such endpoint or record
  conflict,          // the current state does not allow it
  too_large,         // the request body is too big
  unsupported_type,  // the body is not declared as JSON
  unprocessable,     // understood, but the console did not answer
  too_many,          // too many attempts; wait
  internal,          // the server could not do its part
};

struct ApiError {
  ErrorKind kind = ErrorKind::internal;
  std::string code;
  Json params = Json::object();
  // Members a handler adds to the JSON form after "params" (e.g. "canForce").
  Json extra = Json::object();
};

inline ApiError api_error(ErrorKind kind, std::string code, Json params = Json::object()) {
  return ApiError{kind, std::move(code), std::move(params), Json::object()};
}

template <class T>
using Result = std::expected<T, ApiError>;

}  // namespace veldrin
