// Applies of 40 changes over lossy links: the simulator drops 0 %, 10 %, 30 %
// and 50 % of the datagrams in each direction, with another seed in every
// try. For the apply as it is (changes the read-back did not confirm are
// written again, in up to three further rounds) and for one round (each
// change written once, as before), side by side: how many tries confirmed all 40, the
// changes left unconfirmed, the changes confirmed that the console does not
// hold (read back over a clean link afterwards), and the time per apply.
//   lossy_apply_bench [TRIES] [--quick]
// --quick uses 60 ms read-back attempts instead of 300 ms, for many tries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mixer/apply.h"
#include "mixer/connection.h"
#include "lossy_link_support.h"
#include "sim/simulator.h"

namespace {

using namespace veldrin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Forty strips' sources, none written with the value the sample scene has.
std::vector<Change> moved_sources() {
  std::vector<Change> changes;
  for (int k = 0; k < 40; ++k) {
    char path[32];
    if (k < 32) {
      std::snprintf(path, sizeof path, "/ch/%02d/config/source", k + 1);
    } else {
      std::snprintf(path, sizeof path, "/auxin/%02d/config/source", k - 31);
    }
    changes.push_back({path, (k + 1) % 40 + 1});
  }
  return changes;
}

struct Try {
  double ms = 0;
  std::size_t unconfirmed = 0;
  std::size_t falsely_confirmed = 0;
};

Try apply_once(double loss, std::uint64_t seed, const ApplyTiming& timing) {
  auto sim = bench::start_lossy_simulator(loss, seed);
  Try result;
  {
    auto connection = bench::started_connection(sim);
    const auto changes = moved_sources();
    auto start = Clock::now();
    ApplyResult applied = apply_changes(*connection, changes, timing);
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.unconfirmed = applied.failures.size();
    set_simulator_loss(sim, 0);
    for (const auto& change : changes) {
      bool reported = std::any_of(applied.failures.begin(), applied.failures.end(),
                                  [&](const ApplyFailure& f) { return f.path == change.path; });
      if (reported) continue;
      auto reply = connection->osc_request(change.path, {}, change.path, 1000ms, 2);
      bool holds = reply && !reply->args.empty() && osc_arg_to_number(reply->args[0]) == change.value;
      result.falsely_confirmed += holds ? 0 : 1;
    }
  }
  stop_simulator(sim);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int tries = argc > 1 ? std::atoi(argv[1]) : 10;
  bool quick = argc > 2 && std::string(argv[2]) == "--quick";
  ApplyTiming rounds;
  if (quick) rounds.read_back_timeout = 60ms;
  ApplyTiming one_round = rounds;
  one_round.rounds = 1;
  std::printf("applies of 40 changes per line: %d%s\n", tries, quick ? " (60 ms read-back attempts)" : "");
  for (double loss : {0.0, 0.1, 0.3, 0.5}) {
    for (const auto& [name, timing] : {std::pair{"four rounds", rounds}, std::pair{"one round", one_round}}) {
      std::vector<double> times;
      std::size_t all_confirmed = 0, unconfirmed = 0, falsely = 0;
      for (int i = 0; i < tries; ++i) {
        Try t = apply_once(loss, static_cast<std::uint64_t>(i) + 1, timing);
        times.push_back(t.ms);
        all_confirmed += t.unconfirmed == 0;
        unconfirmed += t.unconfirmed;
        falsely += t.falsely_confirmed;
      }
      std::sort(times.begin(), times.end());
      std::printf("loss %2.0f %%, %-12s: all 40 confirmed in %2zu of %d, unconfirmed %3zu in all, falsely confirmed "
                  "%zu; median %8.1f ms (min %.1f, max %.1f)\n",
                  loss * 100, name, all_confirmed, tries, unconfirmed, falsely, times[times.size() / 2],
                  times.front(), times.back());
      std::fflush(stdout);
    }
  }
  return 0;
}
