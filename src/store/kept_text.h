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
  // A copy of the text, valid while this store lives (moving the store
  // keeps it valid; assigning another over it frees it).
  std::string_view keep(std::string_view text);

 private:
  // A text longer than a quarter of this gets a block of its own.
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the room left in the newest regular block
  std::size_t room_ = 0;
};

}  // namespace veldrin
