#pragma once
// The parameters of the routing schema, in schema order.
#include <vector>

#include "schema/schema_types.h"

namespace veldrin {

// All 323 parameters in schema order: inputs, output blocks, output sources
// and their tap points, channel sources, user patches, names, configuration
// switches, mixer safes and the card type.
std::vector<SchemaParam> build_schema_params();

// Appends one tap-point parameter ("/pos", enum OUT_POS, tapOf) for every
// output source ("outputs" parameter whose path ends in "/src") already in
// params, in the order of the sources.
void append_tap_points(std::vector<SchemaParam>& params);

}  // namespace veldrin
