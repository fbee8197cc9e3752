#pragma once
// Opening an address in the user's default browser.
#include <string>
#include <string_view>
#include <vector>

#include "core/system_error.h"

namespace veldrin {

// The command that opens url in the default browser: {"xdg-open", url}.
std::vector<std::string> browser_command(std::string_view url);

// Starts command without a shell. When it cannot be started, the error is
// the line for standard error ("Nie można otworzyć przeglądarki: " and the
// system's text).
SystemResult<void> start_browser(const std::vector<std::string>& command);

}  // namespace veldrin
