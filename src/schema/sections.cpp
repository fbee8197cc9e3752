#include "schema/sections.h"

#include <string>

namespace veldrin {

std::vector<SchemaSection> build_sections() {
  auto section = [](std::string_view key, std::string label) {
    return SchemaSection{std::string(key), std::move(label)};
  };
  return {
      section(kInputsSection, "Wejścia konsoli"),
      section(kOutBlocksSection, "Wyjścia fizyczne (bloki)"),
      section(kOutputsSection, "Sygnały wyjść"),
      section(kChannelsSection, "Źródła kanałów"),
      section(kUserSection, "User In / User Out"),
      section(kConfigSection, "Konfiguracja miksera"),
  };
}

}  // namespace veldrin
