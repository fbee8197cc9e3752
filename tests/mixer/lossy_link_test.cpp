// Scans, applies and the keep-alive over a link that drops datagrams: the
// simulator drops a seeded share of them in each direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "mixer/apply.h"
#include "mixer/event_log.h"
#include "mixer/scan.h"
#include "schema/schema.h"
#include "services/mixer_json.h"
#include "services/mixer_registry.h"
#include "sim/simulator.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::EventLog;

class LossyLink : public testing::Test {
 protected:
  void start(double loss, std::uint64_t seed) {
    SimulatorConfig config;
    config.console_activity = false;
    config.loss = loss_ = loss;
    config.loss_seed = seed;
    auto started = start_simulator(config);
    ASSERT_TRUE(started) << started.error();
    sim = *started;
    connection = new_connection("lossy", sim.ip, sim.port, "", log.events());
    ASSERT_TRUE(connection->start_connection());
  }
  void TearDown() override {
    connection.reset();
    stop_simulator(sim);
  }

  // The sources of forty strips (32 channels, 8 aux inputs), each moved on
  // from where the console or the previous try left it: no change is written
  // with the value it has, so a lost write cannot pass for a confirmed one.
  static std::vector<Change> moved_sources(int try_number) {
    std::vector<Change> changes;
    for (int k = 0; k < 40; ++k) {
      char path[32];
      if (k < 32) {
        std::snprintf(path, sizeof path, "/ch/%02d/config/source", k + 1);
      } else {
        std::snprintf(path, sizeof path, "/auxin/%02d/config/source", k - 31);
      }
      changes.push_back({path, (k + try_number + 1) % 40 + 1});
    }
    return changes;
  }

  // Checks the result against the console's own values, read over a clean
  // link: a confirmed change is there, a failure's "actual" is what the
  // console answered.
  void expect_true_to_the_console(const std::vector<Change>& changes, const ApplyResult& result) {
    set_simulator_loss(sim, 0);
    struct LossBack {
      SimulatorHandle& sim;
      double loss;
      ~LossBack() { set_simulator_loss(sim, loss); }
    } loss_back{sim, loss_};
    ASSERT_EQ(result.confirmed + result.failures.size(), changes.size());
    for (const auto& change : changes) {
      auto reply = connection->osc_request(change.path, {}, change.path, 1000ms, 1);
      ASSERT_TRUE(reply && !reply->args.empty()) << change.path;
      double actual = osc_arg_to_number(reply->args[0]).value();
      auto failure = std::find_if(result.failures.begin(), result.failures.end(),
                                  [&](const ApplyFailure& f) { return f.path == change.path; });
      if (failure == result.failures.end()) {
        EXPECT_EQ(actual, change.value) << change.path << " confirmed but not on the console";
      } else if (failure->actual) {
        EXPECT_EQ(osc_arg_to_number(*failure->actual), actual) << change.path;
      }
    }
  }

  // Short attempts (a loopback simulator answers at once) so that many
  // applies fit into a test.
  static constexpr ApplyTiming kQuick{.pause_after_write = 1ms, .pause_before_read_back = 20ms,
                                      .read_back_timeout = 150ms};

  SimulatorHandle sim;
  double loss_ = 0;
  EventLog log;
  std::shared_ptr<MixerConnection> connection;
};

TEST_F(LossyLink, AtTenPercentScansAreCompleteAppliesTellTheTruthAndTheConsoleStaysOnline) {
  start(0.10, 7);
  ASSERT_NO_FATAL_FAILURE();
  for (int scan = 0; scan < 3; ++scan) {
    EXPECT_EQ(scan_console(*connection), std::vector<std::string>{}) << "scan " << scan;
  }
  EXPECT_EQ(connection->current_values().size(), schema_params().size());

  // One round alone does lose writes here: the seed tests something.
  ApplyTiming one_round = kQuick;
  one_round.rounds = 1;
  auto changes = moved_sources(0);
  ApplyResult once = apply_changes(*connection, changes, one_round);
  EXPECT_FALSE(once.failures.empty()) << "no write was lost: the seed tests nothing";
  expect_true_to_the_console(changes, once);

  for (int attempt = 1; attempt <= 20; ++attempt) {
    changes = moved_sources(attempt);
    ApplyResult result = apply_changes(*connection, changes, kQuick);
    EXPECT_EQ(result.confirmed, changes.size()) << "try " << attempt << ": " << apply_failures_json(result.failures);
    expect_true_to_the_console(changes, result);
  }

  // Offline only before the first answer.
  auto statuses = log.statuses();
  auto online = std::find_if(statuses.begin(), statuses.end(), [](const ConsoleStatus& s) { return s.online; });
  ASSERT_NE(online, statuses.end());
  EXPECT_EQ(std::count_if(online, statuses.end(), [](const ConsoleStatus& s) { return !s.online; }), 0);
}

TEST_F(LossyLink, AtFiftyPercentScansReportWhatIsMissingAndNothingHangs) {
  start(0.50, 11);
  ASSERT_NO_FATAL_FAILURE();
  // Shorter attempts than a console gets, to keep the test short.
  const ScanTiming timing{40ms, 2, 3};
  auto scan = std::async(std::launch::async, [&] { return scan_console(*connection, timing); });
  ASSERT_EQ(scan.wait_for(30s), std::future_status::ready);
  std::vector<std::string> missing = scan.get();

  // Every path reported read has a value; every path without one is reported.
  const std::set<std::string> reported(missing.begin(), missing.end());
  EXPECT_EQ(reported.size(), missing.size());
  EXPECT_FALSE(missing.empty());
  Json values = connection->current_values();
  for (const auto& param : schema_params()) {
    if (!values.contains(param.path)) {
      EXPECT_TRUE(reported.contains(param.path)) << param.path;
    }
  }
  EXPECT_LT(missing.size(), schema_params().size() / 2);
  ConsoleStatus status = connection->status();
  EXPECT_EQ(status.missing, missing);
  EXPECT_TRUE(status.last_scan);
  EXPECT_FALSE(status.scanning);

  std::vector<Change> changes = moved_sources(0);
  changes.resize(20);
  auto applied = std::async(std::launch::async, [&] { return apply_changes(*connection, changes, kQuick); });
  ASSERT_EQ(applied.wait_for(120s), std::future_status::ready);
  ApplyResult result = applied.get();
  EXPECT_FALSE(result.failures.empty());
  EXPECT_GT(result.confirmed, 0u);
  expect_true_to_the_console(changes, result);
}

}  // namespace
}  // namespace veldrin
