// Entry point: launch options, data directory, then help, the terminal
// password flow, the headless server or the desktop window.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "auth/admin_password.h"
#include "auth/terminal_password.h"
#include "cli.h"
#include "i18n/translate.h"
#include "platform/allocator.h"
#include "platform/environment.h"
#include "server/addresses.h"
#include "server/start.h"

#ifdef VELDRIN_DESKTOP
#include "desktop/desktop_app.h"
#endif

namespace {

using namespace veldrin;

// The C library would give each core eight arenas, and every connection
// thread one of its own up to that: the memory a crowd of clients leaves
// behind would grow with the machine. This bound holds on any machine.
constexpr int kAllocatorArenas = 2;

void print_line(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
  std::fflush(stream);
}

int run_headless(const ServerConfig& config) {
  auto server = start_server(config);
  if (!server) {
    print_line(stderr, error_message(current_language(), server.error().code, server.error().params));
    return 1;
  }
  bool https = !server->tls_fingerprint.empty();
  std::string url = local_url(server->bound, https);
  print_line(stdout, translate("cli.running", {{"url", url}}));
  for (const auto& lan : lan_urls(server->bound, https)) {
    print_line(stdout, "  " + translate("cli.lan", {{"url", lan}}));
  }
  print_line(stdout, translate("cli.data", {{"dir", config.data_dir.string()}}));
  if (https) print_line(stdout, translate("cli.tlsFingerprint", {{"fp", server->tls_fingerprint}}));
  if (!admin_configured(server->state->auth)) {
    print_line(stdout, "");
    print_line(stdout, translate("cli.noPassword", {{"url", url}}));
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace

int main(int argc, char** argv) {
  platform::bound_allocator_arenas(kAllocatorArenas);  // before any thread starts
  std::vector<std::string> args(argv, argv + argc);
  auto parsed = parse_launch_options(args, platform::get_env);
  if (auto* exit = std::get_if<CliExit>(&parsed)) {
    print_line(exit->to_stdout ? stdout : stderr, exit->text);
    return exit->code;
  }
  const LaunchOptions& options = std::get<LaunchOptions>(parsed);
  ServerConfig config{options.host, options.port,
                      resolve_data_dir(options.data_dir, platform::get_env, platform::executable_path(),
                                       platform::user_data_folder())};
  config.discovery.default_targets = discovery_target_source(platform::get_env);
  config.tls = {options.tls, options.tls_cert, options.tls_key};
  std::error_code ec;
  // A directory made here holds password hashes: it is the user's alone.
  if (std::filesystem::create_directories(config.data_dir, ec)) {
    std::filesystem::permissions(config.data_dir, std::filesystem::perms::owner_all, ec);
  }
  if (ec) {
    print_line(stderr, translate("cli.dataDirFailed", {{"dir", config.data_dir.string()}, {"e", ec.message()}}));
    return 1;
  }
  if (options.set_password) return set_password_from_terminal(config.data_dir);
  if (options.headless) return run_headless(config);
#ifdef VELDRIN_DESKTOP
  run_desktop(config);
#else
  print_line(stderr, "This build has no desktop window (built without Qt 6); start it with --headless, "
                     "or start veldrin-desktop for the window.");
  return 1;
#endif
}
