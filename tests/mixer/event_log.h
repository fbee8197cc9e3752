#pragma once
// Records the events a connection publishes. The record outlives the log
// object when a connection's thread still holds the callback.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "mixer/connection.h"

namespace veldrin::test {

struct Event {
  std::string type;
  Json payload;
};

class EventLog {
 public:
  ConnectionEventCallback callback() const {
    return [record = record_](const std::string& type, const Json& payload) {
      std::lock_guard lock(record->mutex);
      record->events.push_back({type, payload});
    };
  }

  std::vector<Json> of_type(const std::string& type) const {
    std::lock_guard lock(record_->mutex);
    std::vector<Json> out;
    for (const auto& e : record_->events) {
      if (e.type == type) out.push_back(e.payload);
    }
    return out;
  }

  // Every "values" payload merged into one object, keys sorted.
  nlohmann::json merged_values() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& payload : of_type("values")) {
      for (const auto& [path, value] : payload.items()) out[path] = value;
    }
    return out;
  }

 private:
  struct Record {
    std::mutex mutex;
    std::vector<Event> events;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace veldrin::test
