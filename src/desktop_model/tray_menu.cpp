#include "desktop_model/tray_menu.h"

#include "i18n/translate.h"

namespace veldrin {
namespace {
constexpr std::string_view kAddressPrefix = "url:";
constexpr const char* kIndent = "  ";
}  // namespace

std::vector<TrayMenuEntry> tray_menu(std::string_view lang, const std::vector<std::string>& lan_urls) {
  std::vector<TrayMenuEntry> menu;
  menu.push_back({false, "open", translate_in(lang, "tray.open"), true});
  menu.push_back({true, "", "", false});
  menu.push_back({false, "hdr", translate_in(lang, "tray.access"), false});
  for (const auto& url : lan_urls) menu.push_back({false, std::string(kAddressPrefix) + url, kIndent + url, true});
  if (lan_urls.empty()) menu.push_back({false, "nonet", kIndent + translate_in(lang, "tray.noNetwork"), false});
  menu.push_back({true, "", "", false});
  menu.push_back({false, "quit", translate_in(lang, "tray.quit"), true});
  return menu;
}

TrayAction tray_action(std::string_view id) {
  if (id == "open") return {TrayAction::Kind::show_window, ""};
  if (id == "quit") return {TrayAction::Kind::quit, ""};
  if (id.starts_with(kAddressPrefix)) return {TrayAction::Kind::open_address, std::string(id.substr(kAddressPrefix.size()))};
  return {};
}

}  // namespace veldrin
