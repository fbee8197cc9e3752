#pragma once
// Driving a connection's liveness without waiting for it: a clock the test
// moves, and a console that falls silent with nothing of it still on the way.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "mixer/connection.h"
#include "mixer/fake_console.h"

namespace veldrin::test {

// Milliseconds that move only when the test says; shared with the threads
// that still hold the clock after the test object is gone.
class FakeClock {
 public:
  std::function<std::uint64_t()> function() const {
    return [ms = ms_] { return ms->load(); };
  }
  void advance(std::chrono::milliseconds by) { *ms_ += static_cast<std::uint64_t>(by.count()); }

 private:
  // A wall-clock time of 2023, far from 0, which stands for "never heard".
  std::shared_ptr<std::atomic<std::uint64_t>> ms_ =
      std::make_shared<std::atomic<std::uint64_t>>(1'700'000'000'000);
};

// Silences the console, then waits until the connection has taken in every
// reply the console sent before: once the console has counted one more
// message, those replies are out, and a value pushed after them arrives
// after them. False when that takes longer than eventually waits.
inline bool silence_and_drain(FakeConsole& console, MixerConnection& connection) {
  console.silence();
  const std::size_t counted = console.total();
  connection.send_osc("/xremote");
  if (!FakeConsole::eventually([&] { return console.total() > counted; })) return false;
  console.push("/ch/32/config/name", {std::string("drained")});
  return FakeConsole::eventually([&] { return connection.current_values().value("/ch/32/config/name", "") == "drained"; });
}

}  // namespace veldrin::test
