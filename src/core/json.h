#pragma once
// The one JSON type of the program: objects keep their members in insertion
// order, on the wire and in files.
#include <string>

#include <nlohmann/json.hpp>

namespace veldrin {
using Json = nlohmann::ordered_json;

// Compact text; a string that is not UTF-8 has its bad bytes replaced.
inline std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}
