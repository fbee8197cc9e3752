#include "platform/allocator.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veldrin::platform {

void bound_allocator_arenas([[maybe_unused]] int arenas) {
#if defined(__GLIBC__)
  // A bound set in the environment has been applied by the library already.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, arenas);
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace veldrin::platform
