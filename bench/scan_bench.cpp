// A full scan of the simulator over loopback against a plain loop that sends
// the same queries with ten in flight over the same kind of socket and waits
// for the replies. A third loop has the shape scans once had (ten threads that
// each block on their own request, one receiver thread handing each reply
// over) and shows what a wake-up per reply costs. Runs all three in turn and
// prints the medians and their ratios.
//   scan_bench [runs]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mixer/connection.h"
#include "mixer/scan.h"
#include "osc/osc.h"
#include "platform/udp_socket.h"
#include "schema/schema.h"
#include "sim/simulator.h"

namespace {

using namespace veldrin;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kInFlight = 10;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds for one scan through a fresh connection; nothing may be missing.
double time_scan(const SimulatorHandle& sim) {
  std::atomic<int> events{0};
  ConnectionEvents counted;
  counted.status = [&](const MixerConnection&) { ++events; };
  counted.values = [&](const Json&) { ++events; };
  auto connection = new_connection("bench", sim.ip, sim.port, "", counted);
  if (!connection->start_connection()) std::abort();
  auto start = Clock::now();
  auto missing = scan_console(*connection);
  double ms = elapsed_ms(start);
  if (!missing.empty()) {
    std::fprintf(stderr, "scan missed %zu paths\n", missing.size());
    std::exit(1);
  }
  return ms;
}

// Milliseconds for the same queries sent from one socket, ten in flight, each
// reply releasing the next query. Lost queries are sent again after the
// receive timeout.
double time_plain_loop(const SimulatorHandle& sim) {
  auto local = platform::resolve_udp("0.0.0.0", 0, platform::AddressFamily::ipv4).value().front();
  auto socket = platform::UdpSocket::bind(local).value();
  if (!socket.set_receive_timeout(std::chrono::milliseconds(250))) std::abort();
  const auto to = platform::resolve_udp(sim.ip, sim.port, platform::AddressFamily::ipv4).value().front();
  const auto& params = schema_params();
  std::vector<std::uint8_t> buffer(65536);

  auto start = Clock::now();
  std::set<std::string> waiting;
  std::size_t next = 0, answered = 0;
  auto send_next = [&] {
    const std::string& path = params[next++].path;
    waiting.insert(path);
    (void)socket.send_to(to, encode_osc(path));
  };
  while (next < kInFlight) send_next();
  while (answered < params.size()) {
    auto got = socket.receive(buffer);
    if (got.status != platform::ReceiveStatus::datagram) {
      for (const auto& path : waiting) (void)socket.send_to(to, encode_osc(path));
      continue;
    }
    auto msg = decode_osc(std::span(buffer.data(), got.size));
    if (!msg || waiting.erase(msg->address) == 0) continue;
    ++answered;
    if (next < params.size()) send_next();
  }
  return elapsed_ms(start);
}

// Ten requester threads, each sending one query and sleeping until the
// receiver thread hands it the reply with the same address.
double time_handover_loop(const SimulatorHandle& sim) {
  auto local = platform::resolve_udp("0.0.0.0", 0, platform::AddressFamily::ipv4).value().front();
  auto socket = platform::UdpSocket::bind(local).value();
  if (!socket.set_receive_timeout(std::chrono::milliseconds(250))) std::abort();
  const auto to = platform::resolve_udp(sim.ip, sim.port, platform::AddressFamily::ipv4).value().front();
  const auto& params = schema_params();

  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    bool answered = false;
  };
  std::mutex waiters_lock;
  std::map<std::string, Slot*> waiters;
  std::atomic<std::size_t> next{0}, answered{0};
  std::atomic<bool> done{false};

  auto start = Clock::now();
  std::thread receiver([&] {
    std::vector<std::uint8_t> buffer(65536);
    while (!done) {
      auto got = socket.receive(buffer);
      if (got.status != platform::ReceiveStatus::datagram) continue;
      auto msg = decode_osc(std::span(buffer.data(), got.size));
      if (!msg) continue;
      Slot* slot = nullptr;
      {
        std::lock_guard lock(waiters_lock);
        if (auto it = waiters.find(msg->address); it != waiters.end()) {
          slot = it->second;
          waiters.erase(it);
        }
      }
      if (slot == nullptr) continue;
      {
        std::lock_guard lock(slot->mutex);
        slot->answered = true;
      }
      slot->ready.notify_one();
    }
  });
  std::vector<std::thread> requesters;
  for (std::size_t i = 0; i < kInFlight; ++i) {
    requesters.emplace_back([&] {
      for (std::size_t n; (n = next++) < params.size();) {
        const std::string& path = params[n].path;
        Slot slot;
        {
          std::lock_guard lock(waiters_lock);
          waiters[path] = &slot;
        }
        (void)socket.send_to(to, encode_osc(path));
        std::unique_lock lock(slot.mutex);
        if (!slot.ready.wait_for(lock, std::chrono::seconds(1), [&] { return slot.answered; })) std::abort();
        ++answered;
      }
    });
  }
  for (auto& t : requesters) t.join();
  double ms = elapsed_ms(start);
  done = true;
  receiver.join();
  return ms;
}

void print_line(const char* name, const std::vector<double>& times) {
  std::printf("%-38s median %.2f ms  (min %.2f, max %.2f)\n", name, median(times),
              *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  SimulatorConfig config;
  config.console_activity = false;
  auto sim = start_simulator(config);
  if (!sim) {
    std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
    return 1;
  }
  time_scan(*sim);  // warm-up: schema built, sockets and threads exercised
  time_plain_loop(*sim);
  time_handover_loop(*sim);
  std::vector<double> scans, loops, handovers;
  for (int i = 0; i < runs; ++i) {
    scans.push_back(time_scan(*sim));
    loops.push_back(time_plain_loop(*sim));
    handovers.push_back(time_handover_loop(*sim));
  }
  std::printf("queries per run: %zu, runs: %d\n", schema_params().size(), runs);
  print_line("scan_console (10 in flight)", scans);
  print_line("plain loop (10 in flight)", loops);
  print_line("hand-over loop (10 blocking threads)", handovers);
  std::printf("ratio scan / plain loop               %.2f\n", median(scans) / median(loops));
  std::printf("ratio hand-over loop / plain loop     %.2f\n", median(handovers) / median(loops));
  std::printf("ratio scan / hand-over loop           %.2f\n", median(scans) / median(handovers));
  stop_simulator(*sim);
  return 0;
}
