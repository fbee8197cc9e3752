#pragma once
// Start-up decisions of the desktop mode that need no window system.
#include <optional>
#include <string>

#include "i18n/language.h"
#include "platform/tcp.h"

namespace veldrin {

// The address the window loads: the server's own local address and "/".
std::string panel_url(const platform::SocketAddress& bound, bool https = false);

// Why no window can be opened, when that is plain from the environment (no
// X11 or Wayland display named and no Qt platform chosen); nothing otherwise.
std::optional<std::string> missing_display(const EnvReader& env);

// Where the single-instance guard of this user listens: a socket in
// XDG_RUNTIME_DIR when that is set, else a name for the temporary folder
// that carries the user id.
std::string instance_guard_name(const EnvReader& env, unsigned user_id);

}  // namespace veldrin
