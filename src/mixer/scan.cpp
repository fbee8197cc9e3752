/*
 * Asks for every schema path in rounds, each round repeating only the paths the previous one left
 * unanswered, and hands the remainder to the connection as its missing list. Zero rounds would
 * report every path missing.
 */
#include "mixer/scan.h"

#include <chrono>

#include "mixer/read_batch.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

constexpr std::size_t kQueriesInFlight = 10;

// Every schema path, in schema order.
const std::vector<std::string>& schema_paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const auto& param : schema_params()) out.push_back(param.path);
    return out;
  }();
  return paths;
}

}  // namespace

std::vector<std::string> scan_console(MixerConnection& connection, const ScanTiming& timing) {
  // Another scan was running: its result is ours.
  if (!connection.begin_scan()) return connection.missing();
  std::vector<std::string> missing = schema_paths();
  for (int round = 0; round < timing.rounds && !missing.empty(); ++round) {
    auto unanswered = read_all(connection.link(), missing, kQueriesInFlight, timing.query_timeout, timing.retries);
    // If 12 paths were asked and 5 stay unanswered, those 5 get another round; 12 out of 12 ends
    // the scan.
    bool answered_some = unanswered.size() < missing.size();
    missing = std::move(unanswered);
    if (!answered_some) break;
  }
  connection.finish_scan(missing);
  return missing;
}

}  // namespace veldrin
