#include "assets/embedded_files.h"

namespace veldrin {

const EmbeddedFile* find_embedded_file(std::string_view name) {
  for (const auto& f : embedded_files()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace veldrin
