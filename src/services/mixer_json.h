#pragma once
// A console and an apply's failures as the API and the events send them.
#include <vector>

#include "core/json.h"
#include "mixer/apply.h"
#include "mixer/connection.h"
#include "services/mixer_registry.h"

namespace veldrin {

// {"id", "ip", "port", "label", "info", "io", "online", "scanning", "lastScan", "missing"};
// "io" holds the sockets of the model "info" names (console_io_json).
Json mixer_status_json(const MixerConnection& connection);
Json mixer_status_json(const MixerEntry& entry);
// The "failed" list of an apply's reply: {"path", "expected", "actual"?} per
// failure, "actual" only when the console answered the read-back.
Json apply_failures_json(const std::vector<ApplyFailure>& failures);

}  // namespace veldrin
