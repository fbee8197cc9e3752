// The cost of the routing history.
//   1. POST /api/mixers/{id}/apply of two changes against the simulator, with
//      the history recording and with it switched off, alternating, so that
//      both see the same load; medians of `runs` applies each.
//   2. A console with a full history (5,000 entries): the first page by
//      GET /api/mixers/{id}/history right after a start (the file is read
//      then) and once read; medians of `runs`.
//   history_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "service_bench_support.h"
#include "services/app_state.h"
#include "server/start.h"
#include "sim/simulator.h"
#include "store/history_store.h"
#include "store/random.h"

namespace {

using namespace veldrin;
using namespace std::chrono_literals;

double ms_since(bench::Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A history file of `count` entries of three changes each.
void write_full_history(const std::filesystem::path& dir, const std::string& mixer_id, int count) {
  std::ofstream out(dir / history_file_name(mixer_id), std::ios::binary);
  for (int i = 0; i < count; ++i) {
    Json changes = Json::array();
    for (int c = 1; c <= 3; ++c) {
      char path[32];
      std::snprintf(path, sizeof path, "/ch/%02d/config/source", (i + c) % 32 + 1);
      changes.push_back({{"path", path}, {"before", i % 40}, {"after", (i + 1) % 40}, {"ok", true}});
    }
    Json by = i % 3 == 0 ? Json{{"role", "console"}} : Json{{"role", "admin"}};
    Json entry = {{"id", new_id()}, {"at", "2026-12-15T20:00:00.000Z"}, {"by", by}, {"preset", nullptr},
                  {"changes", changes}};
    out << entry.dump() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("veldrin-bench-" + new_id());
  std::filesystem::create_directories(dir);
  auto server = start_server({"127.0.0.1", 0, dir});
  if (!server) return 1;
  AppState& state = *server->state;
  std::uint16_t port = server->bound.port;
  std::string cookie = "vldr_sid=" + state.auth.sessions.new_session(std::nullopt, state.auth.now());

  SimulatorConfig config;
  config.console_activity = false;
  auto simulator = start_simulator(config);
  if (!simulator) return 1;
  auto added = bench::http(port, "POST", "/api/mixers", cookie,
                           R"({"ip":"127.0.0.1","port":)" + std::to_string(simulator->port) + "}");
  if (!added || added->status != 201) {
    std::fprintf(stderr, "could not add the console\n");
    return 1;
  }
  std::string id = Json::parse(added->body)["id"];
  std::string apply_path = "/api/mixers/" + id + "/apply";

  // 1. Applies, alternating with and without the history.
  auto history = state.history;
  std::vector<double> with, without;
  for (int i = 0; i < runs * 2; ++i) {
    bool recording = i % 2 == 0;
    state.history = recording ? history : nullptr;
    int v = i % 2 + 1;
    std::string body = R"({"changes":{"/outputs/main/09/src":)" + std::to_string(v) +
                       R"(,"/outputs/main/10/src":)" + std::to_string(v + 2) + "}}";
    auto start = bench::Clock::now();
    auto reply = bench::http(port, "POST", apply_path, cookie, body);
    double ms = ms_since(start);
    if (!reply || reply->status != 200) {
      std::fprintf(stderr, "apply failed\n");
      return 1;
    }
    (recording ? with : without).push_back(ms);
  }
  state.history = history;
  double m_with = median_of(with), m_without = median_of(without);
  std::printf("apply of 2 changes, %d each, alternating (ms)\n", runs);
  std::printf("  with history:    median %.2f\n", m_with);
  std::printf("  without history: median %.2f\n", m_without);
  std::printf("  ratio with/without: %.3f, difference %.2f ms\n", m_with / m_without, m_with - m_without);

  // 2. A full history of this console: the first GET after a start (the
  // file is read), then GET once it is read.
  write_full_history(dir, id, 5000);
  std::string history_path = "/api/mixers/" + id + "/history";
  std::vector<double> cold, warm;
  for (int i = 0; i < runs; ++i) {
    state.history = std::make_shared<HistoryStore>(dir);
    auto start = bench::Clock::now();
    auto first = bench::http(port, "GET", history_path, cookie);
    cold.push_back(ms_since(start));
    if (!first || first->status != 200 || Json::parse(first->body).size() != kHistoryPageSize) return 1;
    start = bench::Clock::now();
    auto again = bench::http(port, "GET", history_path, cookie);
    warm.push_back(ms_since(start));
    if (!again || again->status != 200) return 1;
  }
  std::printf("GET history, first page of 50 of 5000 entries (%ju bytes), %d runs (ms)\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(dir / history_file_name(id))), runs);
  std::printf("  first after a start (reads the file): median %.2f\n", median_of(cold));
  std::printf("  once read:                            median %.2f\n", median_of(warm));

  stop_simulator(*simulator);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::fflush(stdout);
  std::_Exit(0);
}
