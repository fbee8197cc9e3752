#pragma once
// A private X display (Xvfb), a private session bus with a tray host on it,
// and the desktop executable started inside them, for tests of the real
// window and tray. Nothing here touches the machine's own display or bus.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace veldrin::test {

// A child process with its standard output and error in files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::filesystem::path& out,
        const std::filesystem::path& err);
  ~Child();  // kills it when still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once it ended within the limit (-1: ended by a signal).
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  bool running();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> code_;
};

struct CommandResult {
  int code = -1;
  std::string out;
};

class DesktopSession {
 public:
  // Starts Xvfb, the bus and the tray host (when with_tray). ok() tells
  // whether all of them came up; why() says what did not.
  explicit DesktopSession(bool with_tray = true);
  ~DesktopSession();

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::filesystem::path& dir() const { return root_.path(); }

  // The executable's environment: the private display, bus, home, runtime
  // and temporary folders, data directory, HOST 127.0.0.1, the port, the
  // language, remote debugging of the web view, and a fake xdg-open that
  // records its argument in dir()/"opened".
  std::vector<std::string> veldrin_env(const std::string& lang) const;
  std::uint16_t port() const { return port_; }
  std::uint16_t devtools_port() const { return devtools_port_; }

  // Starts the executable; its output goes to dir()/"<name>.out" and ".err".
  // A variable of extra_env replaces the one of veldrin_env.
  // wrap, when given, turns the command line into the one that is run.
  std::unique_ptr<Child> start_veldrin(
      const std::string& name, const std::string& lang, std::vector<std::string> extra_env = {},
      const std::function<std::vector<std::string>(std::vector<std::string>)>& wrap = nullptr) const;
  std::string read_file(const std::string& name) const;
  // For a failure's message: the display, whether its Xvfb still runs, and
  // what Xvfb wrote to its error output.
  std::string display_report();

  // Runs the desktop probe with one command (killed after 30 s).
  CommandResult probe(const std::vector<std::string>& args) const;

  // Polls until check gives true (every 100 ms, up to limit).
  static bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit);

 private:
  std::vector<std::string> base_env() const;

  TempDir root_;
  std::string why_;
  std::string display_;
  std::string bus_address_;
  std::uint16_t port_ = 0;
  std::uint16_t devtools_port_ = 0;
  std::unique_ptr<Child> xvfb_, bus_, tray_;
};

}  // namespace veldrin::test
