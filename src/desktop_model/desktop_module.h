#pragma once
// The desktop window lives in a module of its own ("veldrin-desktop.so"),
// loaded only when the window is wanted: the headless server never maps the
// window system's libraries.
#include <filesystem>
#include <optional>
#include <vector>

#include "server/start.h"

namespace veldrin {

inline constexpr const char* kDesktopModuleFile = "veldrin-desktop.so";
// extern "C" int veldrin_run_desktop(const veldrin::ServerConfig*)
inline constexpr const char* kDesktopEntry = "veldrin_run_desktop";
using DesktopEntry = int (*)(const ServerConfig*);

// Where the module is looked for, in order: beside the executable (a build
// or a portable copy), then in the installed library folder.
std::vector<std::filesystem::path> desktop_module_candidates(const std::optional<std::filesystem::path>& executable);

// Loads the module and runs the desktop mode; its exit code. When there is
// no display or the module cannot be loaded: "error while starting Veldrin: "
// and the reason on standard error, exit code 1.
int run_desktop(const ServerConfig& config);

}  // namespace veldrin
