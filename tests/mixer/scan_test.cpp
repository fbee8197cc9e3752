#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

#include "mixer/event_log.h"
#include "mixer/fake_console.h"
#include "mixer/scan.h"
#include "schema/schema.h"
#include "sim/simulator.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::EventLog;
using test::FakeConsole;

TEST(Scan, ReadsEveryParameterOfTheSimulator) {
  SimulatorConfig config;
  config.console_activity = false;
  auto sim = start_simulator(config);
  ASSERT_TRUE(sim) << sim.error();
  EventLog log;
  {
    auto connection = new_connection("demo", sim->ip, sim->port, "Demo", log.events());
    ASSERT_TRUE(connection->start_connection());

    EXPECT_EQ(scan_console(*connection), std::vector<std::string>{});

    Json values = connection->current_values();
    ASSERT_EQ(values.size(), schema_params().size());
    std::size_t texts = 0;
    for (const auto& param : schema_params()) {
      const Json& value = values[param.path];
      EXPECT_TRUE(param.is_string() ? value.is_string() : value.is_number_integer()) << param.path;
      texts += value.is_string();
    }
    EXPECT_EQ(texts, 62u);
    EXPECT_EQ(values["/config/routing/IN/17-24"], 4);
    EXPECT_EQ(values["/outputs/main/05/src"], 6);
    EXPECT_EQ(values["/ch/01/config/name"], "Kick");

    ConsoleStatus status = connection->status();
    EXPECT_FALSE(status.scanning);
    EXPECT_EQ(status.missing, std::vector<std::string>{});
    ASSERT_TRUE(status.last_scan);
    EXPECT_EQ(status.last_scan->size(), 24u);

    auto statuses = log.statuses();
    auto first_scanning = std::find_if(statuses.begin(), statuses.end(), [](const ConsoleStatus& s) { return s.scanning; });
    ASSERT_NE(first_scanning, statuses.end());
    EXPECT_FALSE(first_scanning->last_scan);
    EXPECT_FALSE(statuses.back().scanning);
    const nlohmann::json sorted_values = values;
    EXPECT_TRUE(FakeConsole::eventually([&] { return log.merged_values() == sorted_values; }));
    EXPECT_LT(log.value_batches().size(), 40u);  // batched
  }
  stop_simulator(*sim);
}

TEST(Scan, ReportsTheUnansweredPathAndSharesOneRunWithASecondCaller) {
  FakeConsole console;
  console.set_handler([&](const OscMessage& msg) {
    if (msg.address == "/-stat/xcardtype") return std::vector<OscMessage>{};
    return console.console_replies(msg);
  });
  EventLog log;
  auto connection = new_connection("m", "127.0.0.1", console.port(), "", log.events());
  ASSERT_TRUE(connection->start_connection());

  auto first = std::async(std::launch::async, [&] { return scan_console(*connection); });
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->status().scanning; }));
  auto second = std::async(std::launch::async, [&] { return scan_console(*connection); });

  const std::vector<std::string> expected = {"/-stat/xcardtype"};
  EXPECT_EQ(first.get(), expected);
  EXPECT_EQ(second.get(), expected);
  EXPECT_EQ(connection->missing(), expected);
  // Three attempts in the first round; the round over the unanswered path
  // got no answer at all, so there was no third.
  for (const auto& param : schema_params()) {
    EXPECT_EQ(console.count(param.path), param.path == "/-stat/xcardtype" ? 6u : 1u) << param.path;
  }
  EXPECT_EQ(connection->current_values().size(), schema_params().size() - 1);
}


TEST(Scan, KeepsTenQueriesInFlightInSchemaOrder) {
  // The console answers nothing by itself; the test answers each round once
  // ten queries (or all that are left) wait and no further one has come.
  struct Record {
    std::mutex mutex;
    std::vector<std::string> asked;
    std::vector<std::string> waiting;
  };
  auto record = std::make_shared<Record>();
  auto waiting = [record] {
    std::lock_guard lock(record->mutex);
    return record->waiting.size();
  };
  FakeConsole console;
  console.set_handler([record](const OscMessage& msg) {
    if (param_by_path(msg.address) != nullptr) {
      std::lock_guard lock(record->mutex);
      record->asked.push_back(msg.address);
      record->waiting.push_back(msg.address);
    }
    return std::vector<OscMessage>{};
  });
  EventLog log;
  auto connection = new_connection("m", "127.0.0.1", console.port(), "", log.events());
  ASSERT_TRUE(connection->start_connection());
  auto scan = std::async(std::launch::async, [&] { return scan_console(*connection); });

  const std::size_t total = schema_params().size();
  for (std::size_t answered = 0; answered < total;) {
    const std::size_t round = std::min<std::size_t>(10, total - answered);
    ASSERT_TRUE(FakeConsole::eventually([&] { return waiting() >= round; }, 2000ms)) << answered;
    std::this_thread::sleep_for(20ms);
    std::vector<std::string> paths;
    {
      std::lock_guard lock(record->mutex);
      paths.swap(record->waiting);
    }
    ASSERT_EQ(paths.size(), round) << "queries in flight after " << answered << " answers";
    for (const auto& path : paths) console.push(path, {std::int32_t{1}});
    answered += round;
  }

  EXPECT_EQ(scan.get(), std::vector<std::string>{});
  std::vector<std::string> schema_order;
  for (const auto& param : schema_params()) schema_order.push_back(param.path);
  std::lock_guard lock(record->mutex);
  EXPECT_EQ(record->asked, schema_order);
}

TEST(Scan, AsksAgainWhenAQueryGoesUnanswered) {
  const std::set<std::string> slow = {"/config/routing/IN/1-8", "/outputs/main/05/src", "/-stat/xcardtype"};
  auto seen = std::make_shared<std::set<std::string>>();
  FakeConsole console;
  // The first query of each slow path is dropped; the second is answered.
  console.set_handler([&console, slow, seen](const OscMessage& msg) {
    if (slow.contains(msg.address) && seen->insert(msg.address).second) return std::vector<OscMessage>{};
    return console.console_replies(msg);
  });
  EventLog log;
  auto connection = new_connection("m", "127.0.0.1", console.port(), "", log.events());
  ASSERT_TRUE(connection->start_connection());

  EXPECT_EQ(scan_console(*connection), std::vector<std::string>{});
  for (const auto& path : slow) EXPECT_EQ(console.count(path), 2u) << path;
  EXPECT_EQ(connection->current_values().size(), schema_params().size());
}

}  // namespace
}  // namespace veldrin
