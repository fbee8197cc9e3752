#pragma once
// The desktop mode: the server in the background, the panel in a window and
// a tray menu with the panel's network addresses.
#include "server/start.h"

namespace veldrin {

// Runs until "Quit" in the tray menu (0) or until the error window is
// closed (1); a second start hands over to the running instance (0). Without
// a display: "error while starting Veldrin: " and the reason on standard
// error, exit code 1. The process ends inside: it does not return.
[[noreturn]] void run_desktop(const ServerConfig& config);

}  // namespace veldrin
