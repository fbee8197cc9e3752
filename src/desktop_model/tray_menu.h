#pragma once
// The tray menu as data: what it lists and what a click on an item does.
#include <string>
#include <string_view>
#include <vector>

namespace veldrin {

struct TrayMenuEntry {
  bool separator = false;
  std::string id;    // empty for a separator
  std::string text;  // already translated
  bool enabled = false;
};

// "Open panel", a separator, the heading, one item per address (or the
// disabled no-network line when there is none), a separator, "Quit Veldrin".
std::vector<TrayMenuEntry> tray_menu(std::string_view lang, const std::vector<std::string>& lan_urls);

struct TrayAction {
  enum class Kind { show_window, quit, open_address, nothing };
  Kind kind = Kind::nothing;
  std::string address;  // for open_address
};

// What the item with this id does when it is clicked.
TrayAction tray_action(std::string_view id);

}  // namespace veldrin
