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

}  // namespace veldrin::test
