// Full scans over lossy links: the simulator drops 0 %, 10 % and 30 % of the
// datagrams in each direction, with another seed in every run. Prints the
// median, minimum and maximum scan time per loss and how many parameters the
// scans left missing in all, for the scan as it is and for a scan of one
// round (no second asking of the unanswered paths), side by side.
//   lossy_scan_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mixer/connection.h"
#include "mixer/scan.h"
#include "lossy_link_support.h"
#include "sim/simulator.h"

namespace {

using namespace veldrin;
using Clock = std::chrono::steady_clock;

struct Run {
  double ms = 0;
  std::size_t missing = 0;
};

Run scan_once(double loss, std::uint64_t seed, const ScanTiming& timing) {
  auto sim = bench::start_lossy_simulator(loss, seed);
  Run run;
  {
    auto connection = bench::started_connection(sim);
    auto start = Clock::now();
    run.missing = scan_console(*connection, timing).size();
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  stop_simulator(sim);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 11;
  std::printf("scans per loss: %d\n", runs);
  ScanTiming one_round;
  one_round.rounds = 1;
  for (double loss : {0.0, 0.1, 0.3}) {
    for (const auto& [name, timing] : {std::pair{"scan", ScanTiming{}}, std::pair{"one round", one_round}}) {
      std::vector<double> times;
      std::size_t missing = 0, incomplete = 0;
      for (int i = 0; i < runs; ++i) {
        Run run = scan_once(loss, static_cast<std::uint64_t>(i) + 1, timing);
        times.push_back(run.ms);
        missing += run.missing;
        incomplete += run.missing > 0;
      }
      std::sort(times.begin(), times.end());
      std::printf("loss %2.0f %%, %-9s: median %8.1f ms  (min %.1f, max %.1f)  missing %zu in all, "
                  "incomplete scans %zu\n",
                  loss * 100, name, times[times.size() / 2], times.front(), times.back(), missing, incomplete);
    }
  }
  return 0;
}
