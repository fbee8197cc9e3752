#include "mixer/scan.h"

#include <chrono>

#include "mixer/read_batch.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kQueriesInFlight = 10;
constexpr auto kQueryTimeout = 300ms;
constexpr int kQueryRetries = 2;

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

std::vector<std::string> scan_console(MixerConnection& connection) {
  // Another scan was running: its result is ours.
  if (!connection.begin_scan()) return connection.missing();
  std::vector<std::string> missing =
      read_all(connection.link(), schema_paths(), kQueriesInFlight, kQueryTimeout, kQueryRetries);
  connection.finish_scan(missing);
  return missing;
}

}  // namespace veldrin
