#pragma once
// The desktop mode: the server in the background, the panel in a window and
// a tray menu with the panel's network addresses. The module's one entry.
#include "server/start.h"

// Runs until "Quit" in the tray menu (0) or until the error window is
// closed (1); a second start hands over to the running instance (0). The
// process ends inside: it does not return.
extern "C" __attribute__((visibility("default"))) int veldrin_run_desktop(const veldrin::ServerConfig* config);
