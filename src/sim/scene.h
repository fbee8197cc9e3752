#pragma once
// The sample scene of the simulated console: a small live show.
#include <cstdint>
#include <map>
#include <string>

#include "osc/osc.h"

namespace veldrin {

using SimulatedParams = std::map<std::string, OscArg, std::less<>>;

// A value for every schema parameter: defaults (empty names, tap points at
// "POST", 0 elsewhere) overlaid with the show's routing, settings and names.
SimulatedParams sample_scene(std::int32_t card_type);

}  // namespace veldrin
