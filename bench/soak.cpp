// Soak run against the built executable: event streams and API clients
// (logins, console lists, scans, applies, preset saves and restores, viewer
// changes) against two demo consoles, at whose desks a channel name changes
// every 100 ms. Reports the requests and errors, the latency of the desk's
// changes to the streams, the server's memory and open descriptors, and
// whether every preset saved is on disk after the server is killed with
// SIGKILL at the end.
// With --no-saves the clients save no presets, so that the data the server
// keeps does not grow: its memory after the clients have left must then be
// within 10 MiB of the start.
//   soak VELDRIN_BINARY [SECONDS] [STREAMS] [CLIENTS] [--no-saves]
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>

#include "core/json.h"
#include "osc/osc.h"
#include "platform/tcp.h"
#include "platform/udp_socket.h"
#include "service_bench_support.h"
#include "store/random.h"

using namespace std::chrono_literals;
using bench::Clock;
using veldrin::Json;

namespace {

const char* const kPassword = "soak-run-password";
const char* const kViewerPassword = "soak-viewer-password";
// Changed "at the desk" of each console; nothing else writes it.
const char* const kDeskPath = "/ch/32/config/name";
constexpr auto kDeskInterval = 100ms;

struct Console {
  std::string id;
  std::uint16_t port = 0;
};

// Requests and errors of all clients; the first few errors are kept to show.
struct Tally {
  std::atomic<long> requests{0};
  std::atomic<long> errors{0};
  std::mutex mutex;
  std::vector<std::string> first_errors;

  std::optional<bench::HttpReply> call(std::uint16_t port, const std::string& method, const std::string& path,
                                       const std::string& cookie, const std::string& body = "") {
    auto reply = bench::http(port, method, path, cookie, body);
    ++requests;
    if (reply && reply->status >= 200 && reply->status <= 299) return reply;
    ++errors;
    std::lock_guard lock(mutex);
    if (first_errors.size() < 8) {
      first_errors.push_back(method + " " + path + " -> " +
                             (reply ? std::to_string(reply->status) + " " + reply->body.substr(0, 200) : "no reply"));
    }
    return std::nullopt;
  }
};

// Sends the name changes "at the desk": the simulator passes a write from
// this socket on to the server's connection as its own change.
class Desk {
 public:
  explicit Desk(const std::vector<Console>& consoles) {
    auto local = veldrin::platform::resolve_udp("127.0.0.1", 0, veldrin::platform::AddressFamily::ipv4);
    socket_.emplace(veldrin::platform::UdpSocket::bind(local.value().front()).value());
    for (const auto& c : consoles) {
      to_.push_back(veldrin::platform::resolve_udp("127.0.0.1", c.port, veldrin::platform::AddressFamily::ipv4)
                        .value()
                        .front());
    }
  }

  // The names of one change on every console.
  std::vector<std::string> names(long serial) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < to_.size(); ++i) out.push_back("s" + std::to_string(i) + "-" + std::to_string(serial));
    return out;
  }
  void send(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < to_.size(); ++i) {
      veldrin::OscArg arg = names[i];
      (void)socket_->send_to(to_[i], veldrin::encode_osc(kDeskPath, std::span(&arg, 1)));
    }
  }

 private:
  std::optional<veldrin::platform::UdpSocket> socket_;
  std::vector<veldrin::platform::UdpAddress> to_;
};

// The desk's changes by name with the time sent while measuring, and their
// arrivals. The connection gathers changes for 60 ms and publishes a path's
// latest value, so a change followed within that time by the next one (the
// desk's thread woken late on a loaded machine) is never published: each
// change counts as delivered when any stream got it.
struct DeskLatency {
  std::atomic<bool> measuring{false};
  std::mutex mutex;
  std::map<std::string, Clock::time_point> sent;
  std::set<std::string> delivered;
  std::vector<double> samples;
  long events = 0;

  void note_sent(const std::vector<std::string>& names, Clock::time_point at) {
    if (!measuring) return;
    std::lock_guard lock(mutex);
    for (const auto& name : names) sent[name] = at;
  }
  void note_event(const std::string& message, Clock::time_point at) {
    if (!message.starts_with(R"(data: {"type":"values")")) return;
    Json event = Json::parse(message.substr(6), nullptr, false);
    if (!event.is_object() || !event["values"].contains(kDeskPath)) return;
    const Json& name = event["values"][kDeskPath];
    if (!name.is_string()) return;
    std::lock_guard lock(mutex);
    auto it = sent.find(name.get<std::string>());
    if (it == sent.end()) return;
    samples.push_back(std::chrono::duration<double, std::milli>(at - it->second).count());
    delivered.insert(it->first);
    ++events;
  }
};

// The differences between a preset part's values and a console's current
// values, as the panel's restore sends them.
Json differences(const Json& part_values, const Json& current) {
  Json changes = Json::object();
  for (const auto& [path, value] : part_values.items()) {
    if (!value.is_number_integer()) continue;
    if (!current.contains(path) || current[path] != value) changes[path] = value;
  }
  return changes;
}

// One API client: logs in, then goes round its list of requests until the
// end, on the console given.
void run_client(int index, std::uint16_t port, const Console& console, const std::string& viewer_id,
                Clock::time_point until, bool save_presets, Tally& tally, std::mutex& saved_mutex,
                std::set<std::string>& saved) {
  std::string cookie = bench::login(port, kPassword);
  ++tally.requests;
  if (cookie.empty()) {
    ++tally.errors;
    return;
  }
  const std::string mixer = "/api/mixers/" + console.id;
  char source[32];
  std::snprintf(source, sizeof source, "/ch/%02d/config/source", index % 31 + 1);
  Json current = Json::object();
  Json presets = Json::array();
  for (long round = 0; Clock::now() < until; ++round) {
    if (auto r = tally.call(port, "GET", "/api/mixers", cookie)) {
      Json list = Json::parse(r->body, nullptr, false);
      if (list.is_array()) {
        for (const auto& m : list) {
          if (m.value("id", "") == console.id) current = m["values"];
        }
      }
    }
    tally.call(port, "POST", mixer + "/apply", cookie,
               Json{{"changes", {{source, 1 + (round + index) % 32}}}}.dump());
    if (auto r = tally.call(port, "GET", "/api/presets", cookie)) presets = Json::parse(r->body, nullptr, false);
    if (round % 3 == 0) tally.call(port, "POST", mixer + "/scan", cookie);
    // Restore: a preset taken from this console, its differences applied.
    if (presets.is_array() && !presets.empty()) {
      const Json& preset = presets[static_cast<std::size_t>(round + index) % presets.size()];
      const Json& part = preset["parts"][0];
      Json changes = differences(part["values"], current);
      if (!changes.empty() && part["source"]["port"] == console.port) {
        tally.call(port, "POST", mixer + "/apply", cookie,
                   Json{{"changes", changes}, {"presetId", preset["id"]}, {"part", 0}}.dump());
      }
    }
    tally.call(port, "PATCH", "/api/auth/viewers/" + viewer_id, cookie,
               Json{{"allowPresets", (round + index) % 2 == 0}}.dump());
    if (save_presets && round % 10 == index % 10) {
      Json body = {{"name", "Soak " + std::to_string(index) + "/" + std::to_string(round)},
                   {"mixerIds", {console.id}},
                   {"sections", {"channels"}}};
      if (auto r = tally.call(port, "POST", "/api/presets", cookie, body.dump())) {
        Json created = Json::parse(r->body, nullptr, false);
        std::lock_guard lock(saved_mutex);
        if (created.is_object()) saved.insert(created.value("id", ""));
      }
    }
    if (round % 10 == 9) {
      tally.call(port, "POST", "/api/logout", cookie);
      cookie = bench::login(port, kPassword);
      ++tally.requests;
      if (cookie.empty()) {
        ++tally.errors;
        return;
      }
    }
  }
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// The resident memory that is not a file's pages (heap, stacks), in KiB.
long anonymous_kib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("RssAnon:")) return std::stol(line.substr(8));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool save_presets = true;
  if (argc > 1 && std::string(argv[argc - 1]) == "--no-saves") {
    save_presets = false;
    --argc;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: soak VELDRIN_BINARY [SECONDS] [STREAMS] [CLIENTS] [--no-saves]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int streams = argc > 3 ? std::atoi(argv[3]) : 200;
  const int clients = argc > 4 ? std::atoi(argv[4]) : 50;

  auto run = bench::start_service_run(argv[1], "veldrin-soak-", kPassword);
  if (!run) return 1;
  const std::filesystem::path dir = run->dir;
  const std::uint16_t port = run->port;
  const pid_t pid = run->pid;
  std::string spid = std::to_string(pid);
  auto fail = [&](const char* why) {
    std::fprintf(stderr, "%s\n", why);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  };

  std::string cookie = bench::login_when_up(port, kPassword);
  if (cookie.empty()) return fail("server did not come up");
  std::vector<Console> consoles;
  for (int i = 0; i < 2; ++i) {
    auto demo = bench::http(port, "POST", "/api/demo", cookie);
    if (!demo || demo->status != 201) return fail("no demo console");
    Json mixer = Json::parse(demo->body);
    consoles.push_back({mixer["id"], mixer["port"].get<std::uint16_t>()});
  }
  auto viewer = bench::http(port, "POST", "/api/auth/viewers", cookie,
                            Json{{"name", "Soak"}, {"password", kViewerPassword}}.dump());
  if (!viewer || viewer->status != 201) return fail("no viewer");
  const std::string viewer_id = Json::parse(viewer->body)["id"];
  // The login's derivation thread keeps its 16 MiB block for 2 s: the start
  // is measured once it has been given back.
  std::this_thread::sleep_for(3s);
  const long rss_start = bench::rss_kib(spid);
  const long anon_start = anonymous_kib(spid);
  const std::size_t fds_start = bench::open_descriptors(spid);

  // The desk changes until the end, also while the clients leave.
  DeskLatency latency;
  Desk desk(consoles);
  std::atomic<bool> desk_stop{false};
  std::thread desk_thread([&] {
    for (long serial = 0; !desk_stop; ++serial) {
      auto names = desk.names(serial);
      latency.note_sent(names, Clock::now());
      desk.send(names);
      std::this_thread::sleep_for(kDeskInterval);  // late wake-ups are not made up in a burst
    }
  });

  std::atomic<int> hellos{0};
  auto crowd = std::make_unique<bench::StreamCrowd>(
      port, cookie, streams, [&](std::size_t, const std::string& msg, Clock::time_point at) {
        if (msg == R"(data: {"type":"hello"})") ++hellos;
        latency.note_event(msg, at);
      });
  for (int i = 0; i < 400 && hellos < streams; ++i) std::this_thread::sleep_for(50ms);
  latency.measuring = true;

  Tally tally;
  std::mutex saved_mutex;
  std::set<std::string> saved;
  long rss_peak = bench::rss_kib(spid);
  std::size_t fds_peak = bench::open_descriptors(spid);
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> workers;
  for (int c = 0; c < clients; ++c) {
    workers.emplace_back([&, c] {
      run_client(c, port, consoles[static_cast<std::size_t>(c) % consoles.size()], viewer_id, until, save_presets,
                 tally, saved_mutex, saved);
    });
  }
  while (Clock::now() < until) {
    rss_peak = std::max(rss_peak, bench::rss_kib(spid));
    fds_peak = std::max(fds_peak, bench::open_descriptors(spid));
    std::this_thread::sleep_for(250ms);
  }
  for (auto& t : workers) t.join();
  latency.measuring = false;
  std::this_thread::sleep_for(1s);  // the last changes reach the streams
  const int ended = crowd->ended();
  crowd.reset();

  // Closed streams end at their next event, which the desk keeps coming.
  std::this_thread::sleep_for(5s);
  const long rss_end = bench::rss_kib(spid);
  const std::size_t fds_end = bench::open_descriptors(spid);
  std::this_thread::sleep_for(10s);
  const long rss_later = bench::rss_kib(spid);
  const long anon_later = anonymous_kib(spid);
  desk_stop = true;
  desk_thread.join();

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::set<std::string> on_disk;
  {
    std::ifstream in(dir / "presets.json");
    Json file = Json::parse(in, nullptr, false);
    if (file.is_array()) {
      for (const auto& p : file) on_disk.insert(p.value("id", ""));
    }
  }
  std::size_t lost = 0;
  for (const auto& id : saved) lost += on_disk.contains(id) ? 0 : 1;
  // The applies' history is data the server keeps even without saves.
  std::uintmax_t history_bytes = 0;
  long history_lines = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.path().filename().string().starts_with("history-")) continue;
    history_bytes += entry.file_size();
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) ++history_lines;
  }
  std::filesystem::remove_all(dir);

  long desk_changes = 0, delivered = 0;
  double p50 = 0, p99 = 0, worst = 0;
  {
    std::lock_guard lock(latency.mutex);
    desk_changes = static_cast<long>(latency.sent.size());
    delivered = static_cast<long>(latency.delivered.size());
    p50 = bench::percentile(latency.samples, 0.5);
    p99 = bench::percentile(latency.samples, 0.99);
    worst = bench::percentile(latency.samples, 1.0);
  }
  std::printf("soak: %d s, %d event streams, %d API clients%s, two demo consoles, a desk change every %lld ms each\n",
              seconds, streams, clients, save_presets ? "" : " (no preset saves)",
              static_cast<long long>(kDeskInterval.count()));
  std::printf("  requests: %ld, errors: %ld\n", tally.requests.load(), tally.errors.load());
  for (const auto& e : tally.first_errors) std::printf("    %s\n", e.c_str());
  const long expected = delivered * streams;
  std::printf("  desk changes: %ld, published: %ld (the rest replaced by the next within 60 ms)\n", desk_changes,
              delivered);
  std::printf("  their events at the streams: %ld of %ld; latency p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
              latency.events, expected, p50, p99, worst);
  std::printf("  streams ended early: %d\n", ended);
  std::printf("  RSS: start %.1f MiB, peak %.1f MiB, end %.1f MiB; clients gone 6 s: %+.1f MiB, 16 s: %+.1f MiB\n",
              mib(rss_start), mib(rss_peak), mib(rss_end), mib(rss_end - rss_start), mib(rss_later - rss_start));
  std::printf("  of it not a file's pages: start %.1f MiB, clients gone 16 s: %+.1f MiB\n", mib(anon_start),
              mib(anon_later - anon_start));
  std::printf("  history kept: %ld lines, %.1f MiB on disk\n", history_lines,
              static_cast<double>(history_bytes) / (1024.0 * 1024.0));
  std::printf("  open descriptors: start %zu, peak %zu, end %zu\n", fds_start, fds_peak, fds_end);
  std::printf("  presets saved: %zu, on disk after SIGKILL: %zu of them\n", saved.size(), saved.size() - lost);
  bool memory_back = save_presets || rss_later - rss_start <= 10 * 1024;
  bool ok = tally.errors == 0 && ended == 0 && latency.events == expected && fds_end <= fds_start && lost == 0 &&
            saved.empty() != save_presets && memory_back;
  std::printf("  %s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
