/*
 * Drives a server from outside over plain sockets: single HTTP requests, a crowd of long-lived
 * event streams, a forked server process, and readings of a process from /proc. For a load run,
 * start_service_run picks a port and forks the server, and login_when_up then polls until a login
 * gives a cookie. That cookie goes into later http calls and into StreamCrowd, whose callback runs
 * on its own reader thread. Whoever starts a run owns the process and the directory, as nothing
 * here ends the one or removes the other.
 */
#pragma once
// Loopback HTTP and event-stream clients for the service benchmarks and the
// load run. Every address is 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp.h"
#include "store/random.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor the caller must close, or -1 when nothing accepts on the port.
inline int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Small requests leave at once instead of waiting for earlier data to be acknowledged, which
  // would distort the measured times.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Bounds a blocking recv to 30 s, so a silent server cannot hang http. StreamCrowd reads with
  // MSG_DONTWAIT and is not affected.
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

struct HttpReply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request with "Connection: close"; the reply read to the end.
inline std::optional<HttpReply> http(std::uint16_t port, const std::string& method, const std::string& path,
                                     const std::string& cookie = "", const std::string& body = "") {
  int fd = connect_loopback(port);
  if (fd < 0) return std::nullopt;
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n";
  if (!cookie.empty()) req += "Cookie: " + cookie + "\r\n";
  if (method != "GET") req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE would
  // end the benchmark.
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return std::nullopt;
  }
  std::string all;
  char buf[65536];
  // The server closing the connection marks the end of the reply, so no length is parsed. An error
  // or the receive timeout ends the loop too, with whatever has arrived.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  auto end = all.find("\r\n\r\n");
  if (all.size() < 12 || end == std::string::npos) return std::nullopt;
  // In "HTTP/1.1 200 OK" the status code starts at index 9 and is three digits long, hence the
  // minimum of 12 characters above.
  return HttpReply{std::stoi(all.substr(9, 3)), all.substr(0, end), all.substr(end + 4)};
}

// The name must match in case. The four extra characters skipped are the leading line break and
// the ": ", so for "Set-Cookie" the value starts 14 past the match. The last header has no line
// break after it in head, and substr then runs to the end.
inline std::string header_value(const std::string& head, const std::string& name) {
  auto at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

// Open event streams read by one thread with poll; calls on_message(stream
// index, message text without its blank line, arrival time) for each one.
class StreamCrowd {
 public:
  using OnMessage = std::function<void(std::size_t, const std::string&, Clock::time_point)>;

  StreamCrowd(std::uint16_t port, const std::string& cookie, int count, OnMessage on_message)
      : buffers_(count), on_message_(std::move(on_message)) {
    std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
    for (int i = 0; i < count; ++i) {
      int fd = connect_loopback(port);
      if (fd < 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) ++failed_;
      // A failed connection is stored too, so that index i means the same stream in fds_ and
      // buffers_. poll ignores negative descriptors.
      fds_.push_back({fd, POLLIN, 0});
    }
    // Started only once fds_ is complete, because the reader uses the vector without a lock.
    reader_ = std::thread([this] { read_loop(); });
  }
  ~StreamCrowd() { close(); }

  // The reader is joined before descriptors are closed and the vector cleared, as it uses both. A
  // second call finds nothing left to do, so the destructor may follow an explicit close. It must
  // not be called from on_message, which runs on the thread being joined.
  void close() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    for (auto& p : fds_) {
      if (p.fd >= 0) ::close(p.fd);
    }
    fds_.clear();
  }
  int failed() const { return failed_; }
  int ended() const { return ended_; }

 private:
  void read_loop() {
    char buf[65536];
    while (!stop_) {
      // The 20 ms timeout lets a quiet crowd notice stop_.
      if (::poll(fds_.data(), fds_.size(), 20) <= 0) continue;
      // Taken once per poll round, before any recv, so messages read in the same round share one
      // arrival time.
      auto now = Clock::now();
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if ((fds_[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t got = ::recv(fds_[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got <= 0) {
          // EAGAIN means only that nothing is there right now, so the stream stays open.
          if (got == 0 || errno != EAGAIN) {
            ++ended_;
            fds_[i].events = 0;
          }
          continue;
        }
        std::string& b = buffers_[i];
        b.append(buf, static_cast<std::size_t>(got));
        if (b.starts_with("HTTP/")) {
          auto end = b.find("\r\n\r\n");
          // The response head may arrive in pieces; it stays buffered until its blank line is in.
          if (end == std::string::npos) continue;
          b.erase(0, end + 4);
        }
        // One recv can bring several messages or part of one. Complete ones are delivered in
        // order, and the rest waits in the buffer for the next read.
        for (auto end = b.find("\n\n"); end != std::string::npos; end = b.find("\n\n")) {
          on_message_(i, b.substr(0, end), now);
          b.erase(0, end + 2);
        }
      }
    }
  }

  std::vector<pollfd> fds_;
  std::vector<std::string> buffers_;
  OnMessage on_message_;
  std::atomic<int> failed_{0};
  std::atomic<int> ended_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// Starts the executable headless on 127.0.0.1:port with its data in dir and
// the administrator password given; its output goes nowhere.
inline pid_t start_veldrin(const char* binary, const std::filesystem::path& dir, std::uint16_t port,
                           const char* password) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // Set in the child only, so the benchmark's own environment keeps its value.
    setenv("APP_PASSWORD", password, 1);
    std::string port_text = std::to_string(port);
    execl(binary, binary, "--headless", "--host", "127.0.0.1", "--port", port_text.c_str(), "--data-dir",
          dir.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed; _exit skips the exit handlers and stream flushes inherited
    // from the parent.
    _exit(127);
  }
  return pid;
}

// A server started for a load run: its data in a fresh temporary directory,
// listening on a loopback port the system handed out.
struct ServiceRun {
  std::filesystem::path dir;
  std::uint16_t port = 0;
  pid_t pid = -1;
};

inline std::optional<ServiceRun> start_service_run(const char* binary, const std::string& dir_prefix,
                                                   const char* password) {
  ServiceRun run;
  run.dir = std::filesystem::temp_directory_path() / (dir_prefix + veldrin::new_id());
  std::filesystem::create_directories(run.dir);
  auto probe = veldrin::platform::listen_tcp("127.0.0.1", 0, 1);
  if (!probe) return std::nullopt;
  run.port = probe->bound.port;
  // Released before the fork so that the server can bind the same port number.
  veldrin::platform::close_socket(probe->handle);
  run.pid = start_veldrin(binary, run.dir, run.port, password);
  return run;
}

// The session cookie ("vldr_sid=...") of a login, or "" when it failed.
inline std::string login(std::uint16_t port, const std::string& password) {
  auto r = http(port, "POST", "/api/login", "", R"({"password":")" + password + "\"}");
  if (!r || r->status != 200) return "";
  std::string cookie = header_value(r->head, "Set-Cookie");
  // Keeps the name and value and drops the attributes: "vldr_sid=ab; Path=/" becomes
  // "vldr_sid=ab". A missing header gives "", the same as a refused login.
  return cookie.substr(0, cookie.find(';'));
}

// Logs in, retrying for up to 5 s while the server starts.
inline std::string login_when_up(std::uint16_t port, const std::string& password) {
  std::string cookie;
  for (int i = 0; i < 100 && cookie.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cookie = login(port, password);
  }
  return cookie;
}

// Gives 0 when the directory cannot be opened, for instance because the process is gone. For
// "self" the count includes the descriptor the iteration itself holds.
inline std::size_t open_descriptors(const std::string& pid) {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + pid + "/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

inline std::size_t thread_count(const std::string& pid = "self") {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + pid + "/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Resident memory from the VmRSS line, where stol skips the padding and stops before the unit; -1
// when the line cannot be found.
inline long rss_kib(const std::string& pid = "self") {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// The value at the given fraction (0..1) of the sorted samples.
inline double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Adding 0.5 rounds to the nearest rank: for 10 samples at 0.95, 8.55 + 0.5 is cut to index 9,
  // the largest.
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}

// An even count gives the upper of the two middle values, not their mean: 3 for 1, 2, 3, 4.
inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

}  // namespace bench
