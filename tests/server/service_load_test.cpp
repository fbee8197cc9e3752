// A short load run: 200 open event streams and 50 API clients against a demo
// console. No request may fail, every stream must see every "values" event,
// and the thread count must come back once the clients are gone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "mixer/fake_console.h"
#include "service_support.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kStreams = 200;
constexpr int kClients = 50;
constexpr auto kLoadTime = 6s;

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Many event streams read by one thread with poll; keeps each stream's
// "values" messages in arrival order.
class StreamCrowd {
 public:
  StreamCrowd(std::uint16_t port, const std::string& token, int count) : buffers_(count), values_(count) {
    std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vldr_sid=" + token + "\r\n\r\n";
    for (int i = 0; i < count; ++i) {
      int fd = connect_loopback(port);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
      fds_.push_back({fd, POLLIN, 0});
    }
    reader_ = std::thread([this] { read_loop(); });
  }
  ~StreamCrowd() { close(); }

  void close() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    for (auto& p : fds_) ::close(p.fd);
    fds_.clear();
  }

  int hellos() const { return hellos_; }
  int closed() const { return closed_; }
  std::vector<std::vector<std::string>> values() {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  void read_loop() {
    char buf[65536];
    while (!stop_) {
      if (::poll(fds_.data(), fds_.size(), 50) <= 0) continue;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if ((fds_[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t got = ::recv(fds_[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got <= 0) {
          if (got == 0 || errno != EAGAIN) {
            ++closed_;
            fds_[i].events = 0;
          }
          continue;
        }
        buffers_[i].append(buf, static_cast<std::size_t>(got));
        take_messages(i);
      }
    }
  }

  void take_messages(std::size_t i) {
    std::string& b = buffers_[i];
    if (b.starts_with("HTTP/")) {
      auto end = b.find("\r\n\r\n");
      if (end == std::string::npos) return;
      b.erase(0, end + 4);
    }
    for (auto end = b.find("\n\n"); end != std::string::npos; end = b.find("\n\n")) {
      std::string message = b.substr(0, end);
      b.erase(0, end + 2);
      if (message == R"(data: {"type":"hello"})") ++hellos_;
      if (message.starts_with(R"(data: {"type":"values")")) {
        std::lock_guard lock(mutex_);
        values_[i].push_back(message.substr(6));
      }
    }
  }

  std::vector<pollfd> fds_;
  std::vector<std::string> buffers_;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> values_;
  std::atomic<int> hellos_{0};
  std::atomic<int> closed_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

TEST(ServiceLoad, StreamsAndClientsAgainstADemoConsole) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  auto demo = server.call("POST", "/api/demo");
  ASSERT_EQ(demo.status, 201);
  std::string mixer = "/api/mixers/" + demo.body["id"].get<std::string>();
  std::this_thread::sleep_for(300ms);  // the scan's last values go out
  const std::size_t baseline = thread_count();

  StreamCrowd crowd(server.port(), server.admin, kStreams);
  ASSERT_TRUE(test::FakeConsole::eventually([&] { return crowd.hellos() == kStreams; }, 20000ms));
  // Sees every event broadcast from now on, in order.
  auto reference = server.state().events->add_subscriber();

  std::atomic<int> failures{0}, requests{0};
  std::vector<std::thread> clients;
  const auto until = Clock::now() + kLoadTime;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      char path[32];
      std::snprintf(path, sizeof path, "/ch/%02d/config/source", c % 32 + 1);
      for (int i = 0; Clock::now() < until; ++i) {
        test::Reply r;
        switch (i % 4) {
          case 0: r = server.call("GET", "/api/mixers"); break;
          case 1: r = server.call("GET", "/api/presets"); break;
          case 2: r = server.call("POST", mixer + "/apply", Json{{"changes", {{path, 1 + (i / 4 + c) % 60}}}}); break;
          default: r = c == 0 ? server.call("POST", mixer + "/scan") : server.call("GET", "/api/schema"); break;
        }
        ++requests;
        if (r.status < 200 || r.status > 299) ++failures;
      }
    });
  }
  for (auto& t : clients) t.join();
  std::this_thread::sleep_for(1500ms);  // the last gathered values go out and arrive

  std::vector<std::string> expected;
  std::string text;
  while (reference->receive(text, 0ms) == EventChannel::Wait::text) {
    if (text.starts_with(R"({"type":"values")")) expected.push_back(text);
  }
  reference->close_receiving();
  RecordProperty("requests", requests.load());
  RecordProperty("values_events", static_cast<int>(expected.size()));
  EXPECT_EQ(failures, 0) << "of " << requests;
  EXPECT_GT(expected.size(), 10u);
  auto seen = crowd.values();
  int complete = 0;
  for (const auto& stream : seen) complete += stream == expected ? 1 : 0;
  EXPECT_EQ(complete, kStreams) << expected.size() << " values events";
  EXPECT_EQ(crowd.closed(), 0);

  crowd.close();
  // A stream's thread ends at its next write; the hub forgets the stream at
  // the broadcast after that.
  bool back = test::FakeConsole::eventually([&] {
    broadcast_event(*server.state().events, {{"type", "mixers"}});
    return thread_count() <= baseline && server.state().events->subscriber_count() == 0;
  }, 10000ms);
  EXPECT_TRUE(back) << thread_count() << " threads, " << baseline << " before";
  RecordProperty("threads_before", static_cast<int>(baseline));
  RecordProperty("threads_after", static_cast<int>(thread_count()));
  EXPECT_EQ(server.state().events->subscriber_count(), 0u);
}

}  // namespace
}  // namespace veldrin
