#pragma once
#include <cstddef>

namespace veldrin::platform {

// Fills buf from the operating system's random source. False when the source
// is unavailable.
bool fill_os_random(void* buf, std::size_t len);

}  // namespace veldrin::platform
