// The executable's --set-password flow with standard input piped, and the
// headless start-up's no-password hint.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "auth/secret_hash.h"
#include "auth/terminal_password.h"
#include "core/json.h"
#include "support/temp_dir.h"

extern char** environ;

namespace veldrin {
namespace {

struct ProcessResult {
  int code = -1;
  std::string out, err;
};

// Runs the executable with input on standard input and the given variables
// on top of a scrubbed environment. Stops it after timeout, or settle_ms
// after stdout contains stop_at.
ProcessResult run_veldrin(const std::vector<std::string>& args, const std::string& input, std::vector<std::string> env,
                const std::string& stop_at = "", int settle_ms = 300) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    bool scrubbed = false;
    for (const char* name : {"APP_PASSWORD=", "VELDRIN_LANG=", "LC_ALL=", "LC_MESSAGES=", "LANG=", "HOST=", "PORT=",
                             "DATA_DIR="}) {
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
    std::vector<char*> argv{const_cast<char*>(VELDRIN_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(VELDRIN_BINARY, argv.data(), envp.data());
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

const std::string kPrompts = "New password (min. 8 characters): \nRepeat the password: \n";

TEST(TerminalPassword, ConsoleLinesLoseOnlyTrailingLineEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"secret\n", "secret"},       {"secret\r\n", "secret"},   {"secret\n\r\r\n", "secret"},
      {"secret \t\r\n", "secret \t"}, {" a\rb\n", " a\rb"},       {"", ""},
      {"\xff\xfesecret\n", ""},     {"żółw\n", "żółw"},
  };
  for (const auto& [raw, line] : cases) EXPECT_EQ(clean_console_line(raw), line) << raw;
}

TEST(TerminalPassword, RefusedEntriesWriteNothing) {
  struct Case {
    std::string input;
    std::vector<std::string> env;
    std::string err;
  };
  const Case cases[] = {
      {"password1\npassword2\n", {"VELDRIN_LANG=en"}, "The passwords do not match.\n"},
      {"password1\npassword2\n", {"VELDRIN_LANG=pl"}, "Hasła się różnią.\n"},
      {"short77\nshort77\n", {"VELDRIN_LANG=en"}, "The password must be at least 8 characters long.\n"},
      {"", {"VELDRIN_LANG=en"}, "The password must be at least 8 characters long.\n"},
      {"\xff\xfepassword1\n\xff\xfepassword1\n", {"VELDRIN_LANG=en"},
       "The password must be at least 8 characters long.\n"},
      {"password1\n", {"VELDRIN_LANG=en"}, "The passwords do not match.\n"},  // second line at end of input
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    ProcessResult run = run_veldrin({"--set-password", "--data-dir", dir.path().string()}, c.input, c.env);
    EXPECT_EQ(run.code, 1) << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
    if (c.env[0] == "VELDRIN_LANG=en") {
      EXPECT_EQ(run.out, kPrompts);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "auth.json"));
  }
}

TEST(TerminalPassword, SavesTheLineWithoutItsLineEnd) {
  test::TempDir dir;
  // Takes precedence over --headless, and works while APP_PASSWORD is set.
  ProcessResult run = run_veldrin({"--headless", "--set-password", "--data-dir", dir.path().string()},
                        "secret pass \r\nsecret pass \n", {"VELDRIN_LANG=en", "APP_PASSWORD=from-env"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string path = (dir.path() / "auth.json").string();
  EXPECT_EQ(run.out, kPrompts + "Password saved in " + path + "\n");

  std::ifstream in(path);
  Json file = Json::parse(in);
  std::string salt = file["salt"], hash = file["hash"];
  EXPECT_TRUE(secret_matches("secret pass ", salt, hash));
  EXPECT_FALSE(secret_matches("secret pass", salt, hash));
  EXPECT_EQ(file.begin().key(), "salt");
}

TEST(TerminalPassword, ViewerPasswordsAreRefused) {
  test::TempDir dir;
  auto viewer = hash_secret("stage-pass");
  std::ofstream(dir.path() / "viewers.json")
      << Json::array({{{"id", "v1"}, {"name", "Stage"}, {"salt", viewer->salt}, {"hash", viewer->hash},
                       {"allowPresets", false}}})
             .dump();
  ProcessResult run = run_veldrin({"--set-password", "--data-dir", dir.path().string()}, "stage-pass\nstage-pass\n",
                        {"VELDRIN_LANG=en"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "This password is already used as a read-only password.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "auth.json"));
}

TEST(TerminalPassword, HeadlessHintsOnlyWithoutAPassword) {
  const std::string hint = "No password. Set it with `veldrin --set-password`";
  test::TempDir dir;
  std::vector<std::string> args = {"--headless", "--host", "127.0.0.1", "--port", "0", "--data-dir",
                                   dir.path().string()};
  ProcessResult bare = run_veldrin(args, "", {"VELDRIN_LANG=en"}, "on this computer.\n", 0);
  EXPECT_NE(bare.out.find("\n\n" + hint), std::string::npos) << bare.out;

  ProcessResult with_env = run_veldrin(args, "", {"VELDRIN_LANG=en", "APP_PASSWORD=from-env"}, "Data: ");
  EXPECT_NE(with_env.out.find("Data: "), std::string::npos) << with_env.out;
  EXPECT_EQ(with_env.out.find(hint), std::string::npos) << with_env.out;

  std::ofstream(dir.path() / "auth.json") << R"({"salt": "x", "hash": "y"})";
  ProcessResult with_file = run_veldrin(args, "", {"VELDRIN_LANG=en"}, "Data: ");
  EXPECT_NE(with_file.out.find("Data: "), std::string::npos) << with_file.out;
  EXPECT_EQ(with_file.out.find(hint), std::string::npos) << with_file.out;
}

}  // namespace
}  // namespace veldrin
