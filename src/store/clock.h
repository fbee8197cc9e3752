#pragma once
#include <cstdint>
#include <string>

namespace veldrin {

// Milliseconds since 1970-01-01 UTC from the wall clock (0 before 1970).
std::uint64_t now_ms();

// YYYY-MM-DDTHH:MM:SS.mmmZ in UTC, the form of a browser's toISOString.
std::string iso_time(std::uint64_t ms);

}  // namespace veldrin
