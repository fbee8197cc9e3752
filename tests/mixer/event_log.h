#pragma once
// Records the events a connection publishes. The record outlives the log
// object when a connection's thread still holds a callback.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "mixer/connection.h"

namespace veldrin::test {

class EventLog {
 public:
  // Each status as the connection shows it when it reports the change, and
  // each batch of values; returned is passed through.
  ConnectionEvents events(std::function<void(MixerConnection&)> returned = nullptr) const {
    ConnectionEvents events;
    events.status = [record = record_](const MixerConnection& connection) {
      ConsoleStatus status = connection.status();
      std::lock_guard lock(record->mutex);
      record->statuses.push_back(std::move(status));
    };
    events.values = [record = record_](const Json& values) {
      std::lock_guard lock(record->mutex);
      record->values.push_back(values);
    };
    events.returned = std::move(returned);
    return events;
  }

  std::vector<ConsoleStatus> statuses() const {
    std::lock_guard lock(record_->mutex);
    return record_->statuses;
  }

  std::vector<Json> value_batches() const {
    std::lock_guard lock(record_->mutex);
    return record_->values;
  }

  // Every "values" payload merged into one object, keys sorted.
  nlohmann::json merged_values() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& payload : value_batches()) {
      for (const auto& [path, value] : payload.items()) out[path] = value;
    }
    return out;
  }

 private:
  struct Record {
    std::mutex mutex;
    std::vector<ConsoleStatus> statuses;
    std::vector<Json> values;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace veldrin::test
