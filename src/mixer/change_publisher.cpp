#include "mixer/change_publisher.h"

#include <chrono>
#include <system_error>

#include "platform/thread_end.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWaitStep = 500ms;
constexpr auto kGathering = 60ms;

}  // namespace

ChangePublisher::~ChangePublisher() {
  stop();
  platform::join_unless_current(thread_);
}

SystemResult<void> ChangePublisher::start() {
  try {
    thread_ = std::thread([this] { publish_loop(); });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void ChangePublisher::stop() {
  stop_ = true;
  { std::lock_guard lock(lock_); }
  changed_.notify_all();
}

void ChangePublisher::wait_stopped() { platform::join_unless_current(thread_); }

void ChangePublisher::add(const std::string& path, const Json& value, const Json& before) {
  {
    std::lock_guard lock(lock_);
    auto [it, inserted] = changes_.try_emplace(path, value);
    if (inserted) {
      order_.push_back(path);
      before_.emplace(path, before);
    } else {
      it->second = value;
    }
  }
  changed_.notify_one();
}

void ChangePublisher::publish_loop() {
  while (true) {
    {
      std::unique_lock lock(lock_);
      while (changes_.empty() && !stop_) changed_.wait_for(lock, kWaitStep);
      if (stop_) return;
    }
    std::this_thread::sleep_for(kGathering);
    Json payload = Json::object();
    Json before = Json::object();
    {
      std::lock_guard lock(lock_);
      for (auto& path : order_) {
        payload[path] = std::move(changes_.at(path));
        before[path] = std::move(before_.at(path));
      }
      order_.clear();
      changes_.clear();
      before_.clear();
    }
    if (publish_) publish_(payload, before);
  }
}

}  // namespace veldrin
