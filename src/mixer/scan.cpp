#include "mixer/scan.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "schema/schema.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr int kScanWorkers = 10;
constexpr auto kQueryTimeout = 300ms;
constexpr int kQueryRetries = 2;

class WorkQueue {
 public:
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    if (next_ == params_.size()) return std::nullopt;
    return params_[next_++].path;
  }

 private:
  std::mutex mutex_;
  const std::vector<SchemaParam>& params_ = schema_params();
  std::size_t next_ = 0;
};

class MissingList {
 public:
  void add(std::string path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(std::move(path));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::move(paths_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace

std::vector<std::string> scan_console(MixerConnection& connection) {
  std::unique_lock scan(connection.scan_lock(), std::try_to_lock);
  if (!scan.owns_lock()) {
    // Another scan is running: its result is ours.
    scan.lock();
    return connection.missing();
  }
  connection.begin_scan();

  WorkQueue queue;
  MissingList missing;
  {
    std::vector<std::jthread> workers;
    workers.reserve(kScanWorkers);
    auto work = [&] {
      while (auto path = queue.take()) {
        if (!connection.osc_request(*path, {}, *path, kQueryTimeout, kQueryRetries)) missing.add(std::move(*path));
      }
    };
    try {
      for (int i = 0; i < kScanWorkers; ++i) workers.emplace_back(work);
    } catch (const std::system_error&) {
      work();  // no more threads to be had: finish the queue here
    }
  }

  std::vector<std::string> result = missing.take();
  connection.finish_scan(result);
  return result;
}

}  // namespace veldrin
