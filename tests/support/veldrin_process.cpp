#include "support/veldrin_process.h"

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veldrin::test {
namespace {

// The environment without the program's own variables, plus extra.
std::vector<std::string> scrubbed_environment(std::vector<std::string> extra) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    bool scrubbed = false;
    for (const char* name : {"APP_PASSWORD=", "VELDRIN_LANG=", "LC_ALL=", "LC_MESSAGES=", "LANG=", "HOST=", "PORT=",
                             "DATA_DIR=", "TLS=", "TLS_CERT=", "TLS_KEY="}) {
      scrubbed = scrubbed || var.starts_with(name);
    }
    if (!scrubbed) extra.push_back(var);
  }
  return extra;
}

}  // namespace

RunningVeldrin::RunningVeldrin(const std::string& data_dir, long fd_soft_limit) {
  std::vector<std::string> env = scrubbed_environment({"VELDRIN_LANG=en"});
  std::vector<std::string> args = {VELDRIN_BINARY, "--headless", "--host", "127.0.0.1", "--port", "0", "--data-dir",
                                   data_dir};
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out_pipe[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (fd_soft_limit > 0) {
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(fd_soft_limit);
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(VELDRIN_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  std::string out;
  const std::string marker = "http://127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd p{out_pipe[0], POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    auto at = out.find(marker);
    if (at != std::string::npos) {
      auto end = out.find_first_not_of("0123456789", at + marker.size());
      if (end != std::string::npos) {
        port_ = static_cast<unsigned short>(std::stoi(out.substr(at + marker.size(), end - at - marker.size())));
        break;
      }
    }
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[1024];
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  // What it prints later is not read; a closed pipe only makes those writes fail.
  close(out_pipe[0]);
}

RunningVeldrin::~RunningVeldrin() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

ProcessResult run_veldrin(const std::vector<std::string>& args, const std::string& input, std::vector<std::string> env,
                          const std::string& stop_at, int settle_ms) {
  return run_executable(VELDRIN_BINARY, args, input, std::move(env), stop_at, settle_ms);
}

ProcessResult run_executable(const char* binary, const std::vector<std::string>& args, const std::string& input,
                             std::vector<std::string> env, const std::string& stop_at, int settle_ms) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    bool scrubbed = false;
    for (const char* name : {"APP_PASSWORD=", "VELDRIN_LANG=", "LC_ALL=", "LC_MESSAGES=", "LANG=", "HOST=", "PORT=",
                             "DATA_DIR=", "TLS=", "TLS_CERT=", "TLS_KEY="}) {
      scrubbed = scrubbed || var.starts_with(name);
    }
    if (!scrubbed) env.push_back(var);
  }
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(binary)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(binary, argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(in_pipe[1], input.data(), input.size());
  close(in_pipe[1]);

  ProcessResult run;
  std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool stopping = false;
  int open_streams = 2;
  while (open_streams > 0 && std::chrono::steady_clock::now() < deadline) {
    if (!stopping && !stop_at.empty() && run.out.find(stop_at) != std::string::npos) {
      stopping = true;
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settle_ms);
    }
    if (poll(fds.data(), 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        fds[i].fd = -1;
        --open_streams;
      } else {
        (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  // Both streams closed: the process is ending; give it a moment to be reaped.
  int status = 0;
  pid_t ended = 0;
  auto reap_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(open_streams == 0 ? 5 : 0);
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < reap_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    run.code = WEXITSTATUS(status);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return run;
}

}  // namespace veldrin::test
