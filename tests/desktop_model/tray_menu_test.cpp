#include "desktop_model/tray_menu.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

std::string describe(const std::vector<TrayMenuEntry>& menu) {
  std::string text;
  for (const auto& e : menu) {
    text += e.separator ? std::string("---") : e.id + "|" + e.text + "|" + (e.enabled ? "on" : "off");
    text += "\n";
  }
  return text;
}

TEST(TrayMenu, ListsEveryAddressInOrderBetweenHeadingAndQuit) {
  auto menu = tray_menu("en", {"http://10.0.0.5:8032", "http://192.168.1.20:8032"});
  EXPECT_EQ(describe(menu),
            "open|Open panel|on\n"
            "---\n"
            "hdr|Access from other computers:|off\n"
            "url:http://10.0.0.5:8032|  http://10.0.0.5:8032|on\n"
            "url:http://192.168.1.20:8032|  http://192.168.1.20:8032|on\n"
            "---\n"
            "quit|Quit Veldrin|on\n");
}

TEST(TrayMenu, WithoutAddressesShowsTheDisabledNoNetworkLineInTheLanguage) {
  EXPECT_EQ(describe(tray_menu("pl", {})),
            "open|Otwórz panel|on\n"
            "---\n"
            "hdr|Dostęp z innych komputerów:|off\n"
            "nonet|  (brak połączenia z siecią)|off\n"
            "---\n"
            "quit|Zakończ Veldrin|on\n");
}

TEST(TrayMenu, ActionOfEachItem) {
  struct Case {
    std::string id;
    TrayAction::Kind kind;
    std::string address;
  };
  const Case cases[] = {
      {"open", TrayAction::Kind::show_window, ""},
      {"quit", TrayAction::Kind::quit, ""},
      {"url:http://192.168.1.20:8032", TrayAction::Kind::open_address, "http://192.168.1.20:8032"},
      {"hdr", TrayAction::Kind::nothing, ""},
      {"nonet", TrayAction::Kind::nothing, ""},
      {"url", TrayAction::Kind::nothing, ""},
      {"Open", TrayAction::Kind::nothing, ""},
      {"", TrayAction::Kind::nothing, ""},
  };
  for (const auto& c : cases) {
    TrayAction action = tray_action(c.id);
    EXPECT_EQ(action.kind, c.kind) << c.id;
    EXPECT_EQ(action.address, c.address) << c.id;
  }
}

TEST(TrayMenu, EveryClickableAddressOpensItsOwnAddress) {
  std::vector<std::string> urls = {"http://10.0.0.5:8032", "http://[fd00::1]:9000"};
  std::vector<std::string> opened;
  for (const auto& entry : tray_menu("en", urls)) {
    TrayAction action = tray_action(entry.id);
    if (action.kind == TrayAction::Kind::open_address) opened.push_back(action.address);
  }
  EXPECT_EQ(opened, urls);
}

}  // namespace
}  // namespace veldrin
