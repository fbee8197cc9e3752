#pragma once
// Text kept for a long time (the routing history's lines), copied into large
// blocks of its own rather than one small allocation per text. Requests make
// many short-lived small allocations; a long-lived small block landing among
// them keeps its whole page from ever going back to the system, so a few
// thousand kept lines spread over the heap hold megabytes of free memory.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace veldrin {

class KeptText {
 public:
  // A copy of the text, valid until this store is cleared or destroyed
  // (moving the store keeps it valid).
  std::string_view keep(std::string_view text);

  // Frees every block.
  void clear();

  // Bytes taken in blocks.
  std::size_t capacity() const { return capacity_; }

  static constexpr std::size_t kBlockBytes = 64 * 1024;

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the room left in the newest regular block
  std::size_t room_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace veldrin
