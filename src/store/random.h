#pragma once
// Random bytes from the operating system, and the identifiers made of them.
#include <cstddef>
#include <string>

namespace veldrin {

// Bytes from the OS random source. An unavailable source is fatal
// ("OS random number generator unavailable"); there is no weaker fallback.
std::string random_bytes(std::size_t count);

// A random version-4 UUID in its 36-character lowercase form.
std::string new_id();

}  // namespace veldrin
