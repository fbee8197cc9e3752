#include "platform/os_random.h"

#include <cerrno>
#include <sys/random.h>

namespace veldrin::platform {

bool fill_os_random(void* buf, std::size_t len) {
  auto* out = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t got = getrandom(out, len, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    len -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace veldrin::platform
