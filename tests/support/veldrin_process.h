#pragma once
// Runs the built executable as a child process, for tests of the command line.
#include <string>
#include <vector>

namespace veldrin::test {

struct ProcessResult {
  int code = -1;  // exit code; -1 when it had to be killed
  std::string out, err;
};

// Runs the executable with input on standard input and the given variables
// ("NAME=value") on top of the environment, from which the program's own
// variables (APP_PASSWORD, VELDRIN_LANG, the locale ones, HOST, PORT,
// DATA_DIR) are removed. Stops it after 20 s, or settle_ms after its standard
// output contains stop_at.
ProcessResult run_veldrin(const std::vector<std::string>& args, const std::string& input, std::vector<std::string> env,
                          const std::string& stop_at = "", int settle_ms = 300);
// The same for another executable of the build (veldrin-desktop).
ProcessResult run_executable(const char* binary, const std::vector<std::string>& args, const std::string& input,
                             std::vector<std::string> env, const std::string& stop_at = "", int settle_ms = 300);

// The executable serving in the background ("--headless", port 0 on
// 127.0.0.1, the given data directory), killed when the object ends. With
// fd_soft_limit it starts with that soft limit on open descriptors.
class RunningVeldrin {
 public:
  explicit RunningVeldrin(const std::string& data_dir, long fd_soft_limit = 0);
  ~RunningVeldrin();
  RunningVeldrin(const RunningVeldrin&) = delete;
  RunningVeldrin& operator=(const RunningVeldrin&) = delete;

  int pid() const { return pid_; }
  // 0 when it did not come up within 20 s.
  unsigned short port() const { return port_; }

 private:
  int pid_ = -1;
  unsigned short port_ = 0;
};

}  // namespace veldrin::test
