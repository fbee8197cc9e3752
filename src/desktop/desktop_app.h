#pragma once
// The desktop mode: the server in the background, the panel in a window and
// a tray menu with the panel's network addresses.
#include "server/start.h"

namespace veldrin {

// Runs until "Quit" in the tray menu (0) or until the error window is
// closed (1). A second start hands over to the running instance (0).
int run_desktop(const ServerConfig& config);

}  // namespace veldrin
