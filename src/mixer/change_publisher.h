#pragma once
// Gathers changed parameter values and publishes them in batches, so that a
// burst (a scan, a scene recall on the console) becomes one event.
//
// Threads: add is called by whoever stores a value (the link's receive
// thread); the publisher's own thread waits for a change, lets 60 ms of
// changes gather, then calls the publish function with none of its locks
// held.
//
// Lock: the change lock guards the gathered changes and the stop flag's
// signal.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "core/system_error.h"

namespace veldrin {

class ChangePublisher {
 public:
  // Receives {path: value, ...} in the order the paths first changed, and
  // {path: value before the batch's first change, ...} for the same paths.
  using Publish = std::function<void(const Json& values, const Json& before)>;

  explicit ChangePublisher(Publish publish) : publish_(std::move(publish)) {}
  // Stops and waits for the thread.
  ~ChangePublisher();
  ChangePublisher(const ChangePublisher&) = delete;
  ChangePublisher& operator=(const ChangePublisher&) = delete;

  // Starts the thread; the system's error text when none can be had.
  SystemResult<void> start();
  // The thread ends soon after, without publishing what is left.
  void stop();
  // After stop: waits for the thread to end. Not on the thread itself, and
  // from one thread at a time.
  void wait_stopped();

  // A path's new value; a later change of the same path replaces it, while
  // its value before (null when unknown) is the one of its first change.
  void add(const std::string& path, const Json& value, const Json& before = nullptr);

 private:
  void publish_loop();

  const Publish publish_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, Json> changes_;
  std::unordered_map<std::string, Json> before_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace veldrin
