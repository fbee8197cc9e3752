// Load run against the built executable: 200 open event streams plus 50
// concurrent API clients against a demo console. Reports failed requests,
// whether every stream saw every "values" event, the server's thread count
// before, during and after, and the memory of an open event stream.
//   service_load VELDRIN_BINARY [SECONDS] [STREAMS] [CLIENTS]
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "core/json.h"
#include "platform/tcp.h"
#include "service_bench_support.h"
#include "store/random.h"

using namespace std::chrono_literals;
using bench::Clock;
using veldrin::Json;

namespace {

// Starts the service as a child process, logs in, adds a demo console and takes idle readings of
// threads and memory. It then opens the streams, takes the readings again, and lets the client
// threads send requests until a common end time while the main thread samples the thread count.
// Stream callbacks collect the "values" messages per stream, and these lists are compared once the
// clients have finished. The order matters: each reading is the baseline for a later one, and the
// child is killed only after its threads have been counted a last time.
const char* const kPassword = "load-run-password";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: service_load VELDRIN_BINARY [SECONDS] [STREAMS] [CLIENTS]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int streams = argc > 3 ? std::atoi(argv[3]) : 200;
  const int clients = argc > 4 ? std::atoi(argv[4]) : 50;

  auto run = bench::start_service_run(argv[1], "veldrin-load-", kPassword);
  if (!run) return 1;
  const std::filesystem::path dir = run->dir;
  const std::uint16_t port = run->port;
  const pid_t pid = run->pid;
  std::string spid = std::to_string(pid);

  std::string cookie = bench::login_when_up(port, kPassword);
  auto demo = bench::http(port, "POST", "/api/demo", cookie);
  // One check covers both steps: an empty cookie means the login failed, and the demo console must
  // have been created.
  if (cookie.empty() || !demo || demo->status != 201) {
    std::fprintf(stderr, "server did not come up\n");
    kill(pid, SIGKILL);
    return 1;
  }
  std::string mixer = "/api/mixers/" + Json::parse(demo->body)["id"].get<std::string>();
  std::this_thread::sleep_for(1s);
  const std::size_t threads_idle = bench::thread_count(spid);
  const long rss_idle = bench::rss_kib(spid);

  // Open the streams and let them settle.
  std::mutex mutex;
  // Sized before the streams open, so each callback can index its own list and the outer vector
  // never grows.
  std::vector<std::vector<std::string>> values(static_cast<std::size_t>(streams));
  std::atomic<int> hellos{0};
  bench::StreamCrowd crowd(port, cookie, streams, [&](std::size_t i, const std::string& msg, Clock::time_point) {
    if (msg == R"(data: {"type":"hello"})") ++hellos;
    if (!msg.starts_with(R"(data: {"type":"values")")) return;
    std::lock_guard lock(mutex);
    values[i].push_back(msg);
  });
  // Waits at most 400 x 50 ms = 20 s for the hellos, then goes on with whatever has opened.
  for (int i = 0; i < 400 && hellos < streams; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(1s);
  // Read before the clients start, so that their requests do not count towards the memory per
  // stream.
  const long rss_streams = bench::rss_kib(spid);
  const std::size_t threads_streams = bench::thread_count(spid);

  // The clients.
  std::atomic<int> requests{0}, failures{0};
  std::vector<double> latencies;
  std::size_t threads_peak = threads_streams;
  std::vector<std::thread> workers;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  for (int c = 0; c < clients; ++c) {
    workers.emplace_back([&, c] {
      char path[32];
      // Channels run from 01 to 32: client 0 writes channel 01, client 31 channel 32, and client
      // 32 shares channel 01 again.
      std::snprintf(path, sizeof path, "/ch/%02d/config/source", c % 32 + 1);
      // Kept per thread and merged once at the end, so that timing a request involves no lock.
      std::vector<double> mine;
      for (int i = 0; Clock::now() < until; ++i) {
        auto start = Clock::now();
        std::optional<bench::HttpReply> r;
        switch (i % 4) {
          case 0: r = bench::http(port, "GET", "/api/mixers", cookie); break;
          case 1: r = bench::http(port, "GET", "/api/presets", cookie); break;
          case 2:
            // The value moves on with each apply of a client: client 5 sends 6 at i = 2 and 7 at i
            // = 6, wrapping from 60 to 1.
            r = bench::http(port, "POST", mixer + "/apply", cookie,
                            Json{{"changes", {{path, 1 + (i / 4 + c) % 60}}}}.dump());
            break;
          default:
            // The fourth request depends on the client. Client 0 scans; client 1 saves a preset at
            // i = 3, 43, 83 and so on, every tenth time it gets here, and reads the schema
            // otherwise, as the other clients do. The substr(12) below cuts "/api/mixers/" off to
            // leave the bare id.
            if (c == 0) r = bench::http(port, "POST", mixer + "/scan", cookie);
            else if (c == 1 && i % 40 == 3)
              r = bench::http(port, "POST", "/api/presets", cookie,
                              Json{{"name", "Load"}, {"mixerIds", {mixer.substr(12)}}, {"sections", {"channels"}}}.dump());
            else r = bench::http(port, "GET", "/api/schema", cookie);
        }
        // Taken before the status is checked, so failed requests count in the percentiles too.
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++requests;
        if (!r || r->status < 200 || r->status > 299) ++failures;
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  while (Clock::now() < until) {
    threads_peak = std::max(threads_peak, bench::thread_count(spid));
    std::this_thread::sleep_for(250ms);
  }
  // After the joins no worker touches latencies, which is why the report can read it without the
  // lock.
  for (auto& t : workers) t.join();
  std::this_thread::sleep_for(2s);  // the last gathered values go out

  std::size_t complete = 0, events = 0;
  {
    std::lock_guard lock(mutex);
    for (const auto& seen : values) events = std::max(events, seen.size());
    // A stream is complete when its list is as long as the longest and equals the first stream's
    // in content and order. With 40, 40 and 39 messages, events is 40 and complete is 2.
    for (const auto& seen : values) complete += seen.size() == events && seen == values.front() ? 1 : 0;
  }
  // Read before close(), so that the streams this run closes itself cannot count as ended early.
  const int ended = crowd.ended();
  crowd.close();

  // Closed streams end at their next write: publish until the threads are back.
  auto leave_start = Clock::now();
  std::size_t threads_after = bench::thread_count(spid);
  // Gives up after 30 s; the count then still lies above idle and fails the run.
  while (threads_after > threads_idle && Clock::now() - leave_start < 30s) {
    bench::http(port, "PATCH", mixer, cookie, "{}");
    std::this_thread::sleep_for(250ms);
    threads_after = bench::thread_count(spid);
  }
  double leave_s = std::chrono::duration<double>(Clock::now() - leave_start).count();
  kill(pid, SIGKILL);
  // Reaps the child, so it is gone before its data directory is removed.
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);

  std::printf("load run: %d s, %d event streams, %d API clients, one demo console\n", seconds, streams, clients);
  std::printf("  requests: %d, failed: %d, latency p50 %.1f ms, p99 %.1f ms\n", requests.load(), failures.load(),
              bench::percentile(latencies, 0.5), bench::percentile(latencies, 0.99));
  std::printf("  \"values\" events: %zu; streams that saw every one of them: %zu of %d; streams ended early: %d\n",
              events, complete, streams, ended);
  std::printf("  server threads: idle %zu, with streams %zu, peak %zu, after the clients left %zu (%.1f s)\n",
              threads_idle, threads_streams, threads_peak, threads_after, leave_s);
  // Growth divided by streams: from 20000 to 28000 KiB with 200 streams is 40.0 KiB each.
  std::printf("  memory: idle %ld KiB RSS, with %d open streams %ld KiB -> %.1f KiB per stream\n", rss_idle, streams,
              rss_streams, static_cast<double>(rss_streams - rss_idle) / streams);
  // Latency and memory are reported only; they do not decide the result or the exit code.
  bool ok = failures == 0 && complete == static_cast<std::size_t>(streams) && ended == 0 && threads_after <= threads_idle;
  std::printf("  %s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
