#include "store/kept_text.h"

#include <cstring>

namespace veldrin {

std::string_view KeptText::keep(std::string_view text) {
  if (text.empty()) return {};
  char* at = nullptr;
  if (text.size() > kBlockBytes / 4) {
    // The regular block stays in use.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    at = blocks_.back().get();
  } else {
    if (room_ < text.size()) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      free_ = blocks_.back().get();
      room_ = kBlockBytes;
    }
    at = free_;
    free_ += text.size();
    room_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

}  // namespace veldrin
