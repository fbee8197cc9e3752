// Latency from a value pushed by a console to its "values" event at the
// event-stream clients, with 1 and with 100 open streams, side by side in
// one run. The connection gathers changes for 60 ms before it publishes, so
// 60 ms is the floor.
//   service_events [ROUNDS] [PUSHES_PER_ROUND]
#include <cstdlib>
#include <map>

#include "osc/osc.h"
#include "platform/udp_socket.h"
#include "schema/schema.h"
#include "server/start.h"
#include "service_bench_support.h"
#include "store/random.h"

using namespace veldrin;
using namespace std::chrono_literals;
using bench::Clock;

namespace {

// Runs the server inside this process, adds a loopback UDP console to it over HTTP, and in each
// round measures first one stream, then 100. A push leaves through the console's own socket,
// passes through the server and comes back in the stream callbacks, which file arrival times under
// the pushed value. measure() turns these into millisecond samples, and main() reduces them to
// percentiles per round and medians over the rounds. The server must have spoken to the console
// before the first push, because the console only knows its target from received datagrams.
constexpr const char* kPushPath = "/ch/01/config/source";

// Answers like a console: identification, reads (0 or an empty name),
// writes stored silently; pushes to the client that spoke last.
class BenchConsole {
 public:
  BenchConsole()
      : socket_(platform::UdpSocket::bind(
                    platform::resolve_udp("127.0.0.1", 0, platform::AddressFamily::ipv4).value().front())
                    .value()) {
    (void)socket_.set_receive_timeout(50ms);
    // Started after the receive timeout is set: serve() then gets to look at stop_ again even when
    // no datagram comes, so the join in the destructor ends.
    thread_ = std::thread([this] { serve(); });
  }
  ~BenchConsole() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return socket_.local_address().value().port(); }

  void push(const std::string& path, std::int32_t value) {
    std::optional<platform::UdpAddress> to;
    {
      std::lock_guard lock(mutex_);
      to = client_;
    }
    // Until a decodable message has arrived there is no target, and the push is dropped silently.
    if (!to) return;
    OscArg arg = value;
    auto bytes = encode_osc(path, std::span(&arg, 1));
    (void)socket_.send_to(*to, bytes);
  }

 private:
  void serve() {
    std::vector<std::uint8_t> buf(65536);
    while (!stop_) {
      auto got = socket_.receive(buf);
      if (got.status != platform::ReceiveStatus::datagram) continue;
      auto msg = decode_osc(std::span(buf.data(), got.size));
      if (!msg) continue;
      {
        std::lock_guard lock(mutex_);
        // Noted before the message is examined, so a write that gets no answer also makes its
        // sender the target of later pushes.
        client_ = got.from;
      }
      std::vector<OscArg> args;
      if (msg->address == "/xinfo") {
        args = {std::string("127.0.0.1"), std::string("BENCH"), std::string("X32"), std::string("4.06")};
      } else if (const SchemaParam* p = param_by_path(msg->address); p != nullptr && msg->args.empty()) {
        args = {p->is_string() ? OscArg(std::string()) : OscArg(std::int32_t{0})};
      } else {
        continue;
      }
      auto bytes = encode_osc(msg->address, args);
      (void)socket_.send_to(got.from, bytes);
    }
  }

  platform::UdpSocket socket_;
  std::mutex mutex_;
  std::optional<platform::UdpAddress> client_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Latencies {
  std::vector<double> p50, p99, max;
};

// Pushes one value at a time and waits until every stream has its event.
std::vector<double> measure(std::uint16_t port, const std::string& cookie, BenchConsole& console, int streams,
                            int pushes, std::int32_t& next_value) {
  // Declared before the crowd, whose callback refers to both, so they are destroyed after it.
  std::mutex mutex;
  std::map<std::int32_t, std::vector<Clock::time_point>> arrivals;
  bench::StreamCrowd crowd(port, cookie, streams, [&](std::size_t, const std::string& msg, Clock::time_point at) {
    if (!msg.starts_with(R"(data: {"type":"values")")) return;
    // Skips the six characters of "data: ". Parsing without exceptions gives a discarded value on
    // bad input, which the is_object() test turns away.
    Json event = Json::parse(msg.substr(6), nullptr, false);
    if (!event.is_object() || !event["values"].contains(kPushPath)) return;
    std::lock_guard lock(mutex);
    arrivals[event["values"][kPushPath].get<std::int32_t>()].push_back(at);
  });
  std::this_thread::sleep_for(500ms);  // every stream open and past its hello
  std::vector<double> samples;
  for (int i = 0; i < pushes; ++i) {
    std::int32_t value = next_value;
    // Runs from 1 to 64 and round again: 63 gives 64, and 64 gives 1. Consecutive pushes therefore
    // always differ, and being a reference it carries on across calls, so a new crowd's first push
    // differs from the last one too.
    next_value = next_value % 64 + 1;
    auto sent = Clock::now();
    console.push(kPushPath, value);
    auto deadline = sent + 2s;
    for (;;) {
      std::this_thread::sleep_for(1ms);
      std::lock_guard lock(mutex);
      // The lock lasts for one look only, leaving the callbacks free during the sleep. Polling
      // does not blur the samples, since the arrival time comes from the callback. After 2 s the
      // events that did arrive are taken, and main() counts the rest as missing.
      if (arrivals[value].size() >= static_cast<std::size_t>(streams) || Clock::now() > deadline) {
        for (auto at : arrivals[value]) samples.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
        // The value comes round again after 64 pushes and must then start with no arrivals.
        arrivals.erase(value);
        break;
      }
    }
    std::this_thread::sleep_for(40ms);
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  int pushes = argc > 2 ? std::atoi(argv[2]) : 100;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("veldrin-bench-" + new_id());
  std::filesystem::create_directories(dir);
  auto server = start_server({"127.0.0.1", 0, dir});
  if (!server) return 1;
  std::uint16_t port = server->bound.port;
  std::string cookie = "vldr_sid=" + server->state->auth.sessions.new_session(std::nullopt, server->state->auth.now());

  BenchConsole console;
  auto added = bench::http(port, "POST", "/api/mixers", cookie,
                           R"({"ip":"127.0.0.1","port":)" + std::to_string(console.port()) + "}");
  if (!added || added->status != 201) {
    std::fprintf(stderr, "could not add the console\n");
    return 1;
  }
  // Leaves the server time to contact the console, without which push() has no address.
  std::this_thread::sleep_for(300ms);

  std::int32_t next_value = 1;
  std::map<int, Latencies> results;
  std::map<int, std::size_t> missing;
  for (int r = 0; r < rounds; ++r) {
    for (int streams : {1, 100}) {
      auto samples = measure(port, cookie, console, streams, pushes, next_value);
      // With 100 streams and 100 pushes 10000 samples are due; 9990 samples add 10 to the missing
      // events.
      missing[streams] += static_cast<std::size_t>(streams * pushes) - samples.size();
      results[streams].p50.push_back(bench::percentile(samples, 0.5));
      results[streams].p99.push_back(bench::percentile(samples, 0.99));
      results[streams].max.push_back(bench::percentile(samples, 1.0));
    }
  }
  std::printf("push -> \"values\" event, %d rounds x %d pushes (medians of the per-round figures, ms)\n", rounds, pushes);
  for (auto& [streams, l] : results) {
    std::printf("  %3d stream(s): p50 %.1f  p99 %.1f  max %.1f  (p99 - 60 ms floor: %.1f)  missing events: %zu\n",
                streams, bench::median(l.p50), bench::median(l.p99), bench::median(l.max),
                bench::median(l.p99) - 60.0, missing[streams]);
  }
  std::printf("  ratio p99 100/1: %.2f\n", bench::median(results[100].p99) / bench::median(results[1].p99));
  std::filesystem::remove_all(dir);
  // _Exit flushes no stdio buffers and runs no destructors, so the output is flushed and the
  // directory removed beforehand.
  std::fflush(stdout);
  std::_Exit(0);  // the server's threads run for ever
}
