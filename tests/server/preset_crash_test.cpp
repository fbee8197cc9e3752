// The executable killed with SIGKILL in the middle of a run of preset saves
// always leaves a "presets.json" that parses, holding every save it confirmed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/tcp.h"
#include "store/json_file.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

// Every round uses a new directory and a new server process, so the number only sets how many kill
// moments are tried.
constexpr int kRounds = 5;
const std::string kPassword = "crash-test-password";

pid_t start_headless(const std::filesystem::path& data_dir, std::uint16_t port) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    // Server output goes to /dev/null so that it does not mix with the test's own.
    dup2(null, 1);
    dup2(null, 2);
    setenv("APP_PASSWORD", kPassword.c_str(), 1);
    setenv("VELDRIN_LANG", "en", 1);
    std::string port_text = std::to_string(port);
    execl(VELDRIN_BINARY, VELDRIN_BINARY, "--headless", "--host", "127.0.0.1", "--port", port_text.c_str(),
          "--data-dir", data_dir.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process; the parent then sees login() run out of tries.
    _exit(127);
  }
  return pid;
}

std::optional<std::string> login(std::uint16_t port) {
  // The server needs time before it answers, so failed tries are repeated: 100 pauses of 50 ms
  // give it at least 5 seconds.
  for (int i = 0; i < 100; ++i) {
    auto r = test::HttpClient::request(port, "POST", "/api/login", {{"Content-Type", "application/json"}},
                                       R"({"password":")" + kPassword + R"("})");
    if (r && r->status == 200) {
      auto cookie = std::string(r->header("Set-Cookie").value_or(""));
      // Keeps only the name=value pair, without the attributes after the first semicolon, as a
      // Cookie header needs it.
      return cookie.substr(0, cookie.find(';'));
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// A preset of some size, so that each save takes a while.
std::string sample_preset() {
  // 32 paths in each of 8 parts make 256 values per preset.
  Json values = Json::object();
  for (int ch = 1; ch <= 32; ++ch) {
    char path[32];
    std::snprintf(path, sizeof path, "/ch/%02d/config/source", ch);
    values[path] = ch;
  }
  Json parts = Json::array();
  for (int i = 0; i < 8; ++i) parts.push_back({{"sections", {"channels"}}, {"values", values}});
  return Json{{"name", "Crash"}, {"parts", parts}}.dump();
}

TEST(PresetCrash, KillDuringSavesLeavesAFileThatParses) {
  std::mt19937 random(20240611);
  const std::string preset = sample_preset();
  for (int round = 0; round < kRounds; ++round) {
    test::TempDir dir;
    // Port 0 lets the system pick a free port. The listener is closed again because the server
    // must bind that port itself.
    auto probe = platform::listen_tcp("127.0.0.1", 0, 1);
    ASSERT_TRUE(probe);
    std::uint16_t port = probe->bound.port;
    platform::close_socket(probe->handle);

    pid_t pid = start_headless(dir.path(), port);
    auto cookie = login(port);
    ASSERT_TRUE(cookie) << "round " << round;

    std::atomic<bool> stop{false};
    std::atomic<int> confirmed{0};
    std::thread saver([&] {
      while (!stop) {
        auto r = test::HttpClient::request(port, "POST", "/api/presets/import",
                                           {{"Content-Type", "application/json"}, {"Cookie", *cookie}}, preset);
        if (!r) return;  // the server is gone
        // Counted only once the reply has arrived. A save that was written but not yet answered at
        // the kill is the one extra allowed below.
        if (r->status == 201) ++confirmed;
      }
    });
    // The kill comes 300 to 899 ms after the saver starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 600));
    kill(pid, SIGKILL);
    // Waiting for the process to end means that nothing can write to the file while it is read
    // below.
    waitpid(pid, nullptr, 0);
    stop = true;
    saver.join();

    RecordProperty("saves_round_" + std::to_string(round), confirmed.load());
    // Without a confirmed save the lower bound below would hold for an empty list too.
    ASSERT_GT(confirmed, 0) << "round " << round;
    auto file = read_json_file(dir.path(), "presets.json");
    ASSERT_TRUE(file && file->is_array()) << "round " << round;
    // Every confirmed save is there; at most the one in flight is extra.
    EXPECT_GE(static_cast<int>(file->size()), confirmed.load()) << "round " << round;
    EXPECT_LE(static_cast<int>(file->size()), confirmed.load() + 1) << "round " << round;
  }
}

}  // namespace
}  // namespace veldrin
