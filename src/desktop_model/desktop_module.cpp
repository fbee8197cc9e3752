#include "desktop_model/desktop_module.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

#include "desktop_model/launch.h"
#include "platform/environment.h"

#ifndef VELDRIN_INSTALLED_MODULE_DIR
#define VELDRIN_INSTALLED_MODULE_DIR "../lib/veldrin"
#endif

namespace veldrin {
namespace {

int fail(const std::string& why) {
  std::fputs(("error while starting Veldrin: " + why + "\n").c_str(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace

std::vector<std::filesystem::path> desktop_module_candidates(const std::optional<std::filesystem::path>& executable) {
  if (!executable) return {};
  std::filesystem::path folder = executable->parent_path();
  return {folder / kDesktopModuleFile, (folder / VELDRIN_INSTALLED_MODULE_DIR / kDesktopModuleFile).lexically_normal()};
}

int run_desktop(const ServerConfig& config) {
  if (auto why = missing_display(platform::get_env)) return fail(*why);
  auto candidates = desktop_module_candidates(platform::executable_path());
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return fail(dlerror());
    auto entry = reinterpret_cast<DesktopEntry>(dlsym(module, kDesktopEntry));
    if (entry == nullptr) return fail(path.string() + " has no " + kDesktopEntry);
    return entry(&config);
  }
  std::string looked;
  for (const auto& path : candidates) looked += (looked.empty() ? "" : ", ") + path.string();
  return fail("the desktop module is missing (looked for " + looked + ")");
}

}  // namespace veldrin
