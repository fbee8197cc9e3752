// The executable itself: exit codes, streams and the headless start-up lines.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tcp.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

struct ProcessRun {
  int code = -1;
  std::string out, err;
};

// Runs the executable with args and extra environment; kills it after the
// timeout (headless mode never ends by itself), reading what it printed.
ProcessRun run_veldrin(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                int timeout_ms = 5000, const std::function<bool(const std::string&)>& done = nullptr) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(VELDRIN_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELDRIN_BINARY, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessRun run;
  std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int open_streams = 2;
  while (open_streams > 0 && std::chrono::steady_clock::now() < deadline) {
    if (done && done(run.out)) break;
    if (poll(fds.data(), 2, 100) <= 0) continue;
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
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && open_streams == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (ended == pid && WIFEXITED(status)) {
    run.code = WEXITSTATUS(status);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return run;
}

const std::vector<std::string> kEnglish = {"VELDRIN_LANG=en"};

TEST(Executable, HelpAndOptionErrors) {
  ProcessRun help = run_veldrin({"--help", "--nonsense"}, kEnglish);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_TRUE(help.err.starts_with("Veldrin – routing panel for Behringer X32 mixers\n\n  veldrin   "));
  EXPECT_TRUE(help.err.ends_with("selects the language of the terminal and the menu.\n"));

  ProcessRun unknown = run_veldrin({"--port=9000"}, kEnglish);
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err, "Unknown option: --port=9000\n\n" + help.err);

  ProcessRun polish = run_veldrin({"--data-dir"}, {"VELDRIN_LANG=pl"});
  EXPECT_EQ(polish.code, 2);
  EXPECT_EQ(polish.err, "Brak wartości dla --data-dir\n");
}

TEST(Executable, DataDirectoryThatCannotBeCreated) {
  test::TempDir dir;
  std::FILE* f = std::fopen((dir.path() / "file").c_str(), "w");
  std::fclose(f);
  std::string blocked = (dir.path() / "file" / "sub").string();
  ProcessRun r = run_veldrin({"--headless", "--data-dir", blocked}, kEnglish);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("Cannot create the data directory " + blocked + ": ")) << r.err;
}

TEST(Executable, HeadlessPrintsItsAddressesAndASecondInstanceFails) {
  test::TempDir dir;
  auto probe = platform::listen_tcp("127.0.0.1", 0, 1);  // find a free port
  ASSERT_TRUE(probe);
  std::string port = std::to_string(probe->bound.port);
  platform::close_socket(probe->handle);

  std::vector<std::string> env = {"VELDRIN_LANG=en", "HOST=127.0.0.1", "PORT=" + port,
                                  "DATA_DIR=" + dir.path().string()};
  pid_t first = fork();
  if (first == 0) {
    // The first instance keeps the port while the second one tries.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(VELDRIN_BINARY, VELDRIN_BINARY, "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until it serves.
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto again = platform::listen_tcp("127.0.0.1", probe->bound.port, 1);
    if (!again) up = true;
    else platform::close_socket(again->handle);
  }
  ASSERT_TRUE(up);
  ProcessRun second = run_veldrin({"--headless"}, env);
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "Port " + port + " is in use (is Veldrin or another program already running?).\n");

  ProcessRun alone = run_veldrin({"--headless"}, env, 5000, [](const std::string& out) { return out.find("Data: ") != std::string::npos; });
  std::string url = "http://127.0.0.1:" + port;
  EXPECT_TRUE(alone.out.starts_with("Veldrin is running: " + url + "\n  on the network: " + url + "\nData: " +
                                    dir.path().string() + "\n"))
      << alone.out;
}

}  // namespace
}  // namespace veldrin
