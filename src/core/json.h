#pragma once
// The one JSON type of the program: objects keep their members in insertion
// order, on the wire and in files.
#include <nlohmann/json.hpp>

namespace veldrin {
using Json = nlohmann::ordered_json;
}
