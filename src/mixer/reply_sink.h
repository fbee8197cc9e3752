#pragma once
// Where a matched reply goes: the receiving end of a request to the console.
#include <cstdint>

#include "osc/osc.h"

namespace veldrin {

// Called on the link's receive thread with no lock of the link held.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // The reply to the request numbered `request` (as expect returned it).
  virtual void put(std::uint64_t request, OscMessage reply) = 0;
};

}  // namespace veldrin
