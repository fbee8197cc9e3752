#include "desktop/desktop_session.h"

#ifdef VELDRIN_HAS_DESKTOP

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/tcp.h"

extern char** environ;

namespace veldrin::test {
namespace {

using namespace std::chrono_literals;

std::uint16_t free_port() {
  auto probe = platform::listen_tcp("127.0.0.1", 0, 1);
  if (!probe) return 0;
  std::uint16_t port = probe->bound.port;
  platform::close_socket(probe->handle);
  return port;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first line of the file once it is complete, within the limit.
std::optional<std::string> first_line(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  std::optional<std::string> line;
  DesktopSession::eventually(
      [&] {
        std::string text = slurp(path);
        auto end = text.find('\n');
        if (end == std::string::npos) return false;
        line = text.substr(0, end);
        return true;
      },
      limit);
  return line;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& out, const std::filesystem::path& err) {
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);  // its own group, so that its helpers end with it
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execvpe(args[0], args.data(), vars.data());
    _exit(127);
  }
}

Child::~Child() {
  if (pid_ <= 0) return;
  if (!code_) {
    // A moment to clean up (Xvfb removes its socket), then for good.
    kill(-pid_, SIGTERM);
    if (!wait_exit(2s)) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  kill(-pid_, SIGKILL);  // helpers it may have left behind
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds limit) {
  if (code_) return code_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return code_;
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool Child::running() { return !wait_exit(0ms).has_value(); }

std::string DesktopSession::display_report() {
  std::string state = !xvfb_ ? "not started" : xvfb_->running() ? "running" : "ended";
  return "display " + display_ + ", Xvfb " + state + "; its errors:\n" + read_file("xvfb.err");
}

bool DesktopSession::eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
}

DesktopSession::DesktopSession(bool with_tray) {
  for (const char* sub : {"home", "run", "tmp", "data", "bin"}) std::filesystem::create_directories(dir() / sub);
  chmod((dir() / "run").c_str(), 0700);
  {
    std::ofstream fake(dir() / "bin" / "xdg-open");
    fake << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (dir() / "opened").string() << "'\n";
  }
  std::filesystem::permissions(dir() / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  port_ = free_port();
  devtools_port_ = free_port();

  xvfb_ = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
      base_env(), dir() / "xvfb.out", dir() / "xvfb.err");
  auto display = first_line(dir() / "xvfb.out", 20s);
  if (!display) {
    why_ = "Xvfb did not start: " + slurp(dir() / "xvfb.err");
    return;
  }
  display_ = ":" + *display;

  bus_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
      base_env(), dir() / "bus.out", dir() / "bus.err");
  auto address = first_line(dir() / "bus.out", 20s);
  if (!address) {
    why_ = "dbus-daemon did not start: " + slurp(dir() / "bus.err");
    return;
  }
  bus_address_ = *address;

  if (!with_tray) return;
  tray_ = std::make_unique<Child>(std::vector<std::string>{VELDRIN_DESKTOP_PROBE, "tray-watcher"}, base_env(),
                                  dir() / "tray.out", dir() / "tray.err");
  if (first_line(dir() / "tray.out", 20s) != "ready") why_ = "the tray host did not start: " + slurp(dir() / "tray.out");
}

DesktopSession::~DesktopSession() = default;

std::vector<std::string> DesktopSession::base_env() const {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    bool dropped = false;
    for (const char* prefix : {"APP_PASSWORD=", "VELDRIN_LANG=", "LC_ALL=", "LC_MESSAGES=", "LANG=", "HOST=", "PORT=",
                               "DATA_DIR=", "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_", "HOME=",
                               "TMPDIR=", "QT_", "QTWEBENGINE_", "XAUTHORITY=", "PATH="}) {
      dropped = dropped || var.starts_with(prefix);
    }
    if (!dropped) env.push_back(var);
  }
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  env.push_back("PATH=" + (dir() / "bin").string() + ":" + path);
  env.push_back("HOME=" + (dir() / "home").string());
  env.push_back("XDG_RUNTIME_DIR=" + (dir() / "run").string());
  env.push_back("TMPDIR=" + (dir() / "tmp").string());
  if (!display_.empty()) env.push_back("DISPLAY=" + display_);
  if (!bus_address_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  return env;
}

std::vector<std::string> DesktopSession::veldrin_env(const std::string& lang) const {
  std::vector<std::string> env = base_env();
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("DATA_DIR=" + (dir() / "data").string());
  env.push_back("HOST=127.0.0.1");
  env.push_back("PORT=" + std::to_string(port_));
  env.push_back("VELDRIN_LANG=" + lang);
  // Root cannot use Chromium's sandbox; the page is the server's own.
  env.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
  env.push_back(
      "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-first-run --disable-background-networking "
      "--disable-component-update");
  env.push_back("QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:" + std::to_string(devtools_port_));
  return env;
}

std::unique_ptr<Child> DesktopSession::start_veldrin(
    const std::string& name, const std::string& lang, std::vector<std::string> extra_env,
    const std::function<std::vector<std::string>(std::vector<std::string>)>& wrap) const {
  std::vector<std::string> env = veldrin_env(lang);
  for (const auto& extra : extra_env) {
    std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& var) { return var.starts_with(name); });
    env.push_back(extra);
  }
  std::vector<std::string> argv{VELDRIN_DESKTOP_BINARY};
  if (wrap) argv = wrap(argv);
  return std::make_unique<Child>(argv, env, dir() / (name + ".out"), dir() / (name + ".err"));
}

std::string DesktopSession::read_file(const std::string& name) const { return slurp(dir() / name); }

CommandResult DesktopSession::probe(const std::vector<std::string>& args) const {
  static int counter = 0;
  std::string name = "probe-" + std::to_string(++counter);
  std::vector<std::string> argv{VELDRIN_DESKTOP_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  Child child(argv, base_env(), dir() / (name + ".out"), dir() / (name + ".err"));
  auto code = child.wait_exit(30s);
  return {code.value_or(-1), slurp(dir() / (name + ".out"))};
}

}  // namespace veldrin::test

#endif  // VELDRIN_HAS_DESKTOP
