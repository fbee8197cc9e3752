#include "store/random.h"

#include <cstdlib>

#include "core/hex.h"
#include "platform/log.h"
#include "platform/os_random.h"

namespace veldrin {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (!platform::fill_os_random(out.data(), out.size())) {
    platform::log_line("OS random number generator unavailable");
    std::abort();
  }
  return out;
}

std::string new_id() {
  std::string b = random_bytes(16);
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
  std::string h = hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20);
}

}  // namespace veldrin
