#pragma once
// Reading every routing parameter of one console. The replies' values are
// stored by the connection's receiver; the scan only decides which
// parameters did not answer.
#include <chrono>
#include <string>
#include <vector>

#include "mixer/connection.h"

namespace veldrin {

struct ScanTiming {
  std::chrono::milliseconds query_timeout{300};
  int retries = 2;  // attempts per query and round: retries + 1
  // Rounds over the paths left unanswered; a round that gets no answer at
  // all ends the scan early (a silent console costs one round).
  int rounds = 3;
};

// Queries all schema paths, ten at a time in schema order, and returns the
// paths that got no reply (in the order the failures happened). On a lossy
// link a few paths go unanswered after all their attempts; while a round
// still gets answers, those are asked again in a further round. Sets
// "scanning" during the scan, and "missing" and "lastScan" at its end, with a
// "status" event at the start and at the end. A second caller during a scan
// waits for it and returns its missing list without scanning again.
std::vector<std::string> scan_console(MixerConnection& connection, const ScanTiming& timing = {});

}  // namespace veldrin
