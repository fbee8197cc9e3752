#pragma once
// The browser files compiled into the executable from public/.
#include <string_view>
#include <vector>

namespace veldrin {

struct EmbeddedFile {
  std::string_view name;          // path under public/, e.g. "locales/en.js"
  std::string_view content_type;
  std::string_view bytes;
};

const std::vector<EmbeddedFile>& embedded_files();

// The file of that name, or nullptr.
const EmbeddedFile* find_embedded_file(std::string_view name);

}  // namespace veldrin
