#pragma once
// The error of every API operation and of the server start: an HTTP status,
// a fixed snake_case code and named parameters. The text for people comes
// from the dictionaries ("err." + code).
#include <expected>
#include <string>

#include "core/json.h"

namespace veldrin {

struct ApiError {
  int status = 500;
  std::string code;
  Json params = Json::object();
  // Members a handler adds to the JSON form after "params" (e.g. "canForce").
  Json extra = Json::object();
};

inline ApiError api_error(int status, std::string code, Json params = Json::object()) {
  return ApiError{status, std::move(code), std::move(params), Json::object()};
}

template <class T>
using Result = std::expected<T, ApiError>;

}  // namespace veldrin
