#pragma once
// The display sections of the routing schema. The sections "names" and
// "status" hold parameters but are not display sections.
#include <string_view>
#include <vector>

#include "schema/schema_types.h"

namespace veldrin {

inline constexpr std::string_view kInputsSection = "inputs";
inline constexpr std::string_view kOutBlocksSection = "outblocks";
inline constexpr std::string_view kOutputsSection = "outputs";
inline constexpr std::string_view kChannelsSection = "channels";
inline constexpr std::string_view kUserSection = "user";
inline constexpr std::string_view kConfigSection = "config";

// The six display sections, in display order.
std::vector<SchemaSection> build_sections();

}  // namespace veldrin
