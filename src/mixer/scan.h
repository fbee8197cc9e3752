#pragma once
// Reading every routing parameter of one console. The replies' values are
// stored by the connection's receiver; the scan only decides which
// parameters did not answer.
#include <string>
#include <vector>

#include "mixer/connection.h"

namespace veldrin {

// Queries all schema paths, ten at a time in schema order, and returns the
// paths that got no reply (in the order the failures happened). Sets
// "scanning" during the scan, and "missing" and "lastScan" at its end, with a
// "status" event at the start and at the end. A second caller during a scan
// waits for it and returns its missing list without scanning again.
std::vector<std::string> scan_console(MixerConnection& connection);

}  // namespace veldrin
