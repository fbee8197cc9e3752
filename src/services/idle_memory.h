#pragma once
// A venue server runs for weeks: the memory a crowd of clients leaves free
// in the allocator goes back to the system once the requests have stopped.
#include <chrono>

namespace veldrin {

// Quiet this long after a request: the free memory is returned.
inline constexpr std::chrono::seconds kQuietBeforeReturn{2};

// Called for every request and at the end of every event stream.
void note_request();

// The thread that watches for quiet, started once; for ever.
void start_idle_memory_thread();

}  // namespace veldrin
