#include "desktop_model/browser.h"

#include "platform/spawn.h"

namespace veldrin {

std::vector<std::string> browser_command(std::string_view url) { return {"xdg-open", std::string(url)}; }

SystemResult<void> start_browser(const std::vector<std::string>& command) {
  auto started = platform::start_detached(command);
  if (!started) return std::unexpected("Nie można otworzyć przeglądarki: " + started.error());
  return {};
}

}  // namespace veldrin
