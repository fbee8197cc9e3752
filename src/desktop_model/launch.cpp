#include "desktop_model/launch.h"

#include "server/addresses.h"

namespace veldrin {

std::string panel_url(const platform::SocketAddress& bound, bool https) { return local_url(bound, https) + "/"; }

std::optional<std::string> missing_display(const EnvReader& env) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    auto value = env(name);
    if (value && !value->empty()) return std::nullopt;
  }
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (start it with --headless for the server alone)";
}

std::string instance_guard_name(const EnvReader& env, unsigned user_id) {
  auto runtime_dir = env("XDG_RUNTIME_DIR");
  if (runtime_dir && !runtime_dir->empty()) return *runtime_dir + "/app.veldrin.instance";
  return "app.veldrin-" + std::to_string(user_id);
}

}  // namespace veldrin
