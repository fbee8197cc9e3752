#pragma once
// Ending an owned thread from a destructor that may run on that very thread
// (the last reference dropped inside one of its own callbacks).
#include <thread>

namespace veldrin::platform {

// Joins the thread, or detaches it when called on the thread itself.
inline void join_unless_current(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace veldrin::platform
