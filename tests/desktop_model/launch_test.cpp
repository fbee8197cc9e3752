#include "desktop_model/launch.h"

#include <gtest/gtest.h>

#include <map>

namespace veldrin {
namespace {

EnvReader env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DesktopLaunch, PanelUrlIsTheLocalAddressWithASlash) {
  EXPECT_EQ(panel_url({"0.0.0.0", 8032, false}), "http://127.0.0.1:8032/");
  EXPECT_EQ(panel_url({"::", 9000, true}), "http://127.0.0.1:9000/");
  EXPECT_EQ(panel_url({"192.168.1.20", 8032, false}), "http://192.168.1.20:8032/");
  EXPECT_EQ(panel_url({"::1", 8032, true}), "http://[::1]:8032/");
}

TEST(DesktopLaunch, MissingDisplayOnlyWhenNothingNamesOne) {
  EXPECT_TRUE(missing_display(env_of({})).has_value());
  EXPECT_TRUE(missing_display(env_of({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}})).has_value());
  EXPECT_FALSE(missing_display(env_of({{"DISPLAY", ":0"}})).has_value());
  EXPECT_FALSE(missing_display(env_of({{"WAYLAND_DISPLAY", "wayland-0"}})).has_value());
  EXPECT_FALSE(missing_display(env_of({{"QT_QPA_PLATFORM", "offscreen"}})).has_value());
}

TEST(DesktopLaunch, InstanceGuardIsPerUser) {
  EXPECT_EQ(instance_guard_name(env_of({{"XDG_RUNTIME_DIR", "/run/user/1000"}}), 1000),
            "/run/user/1000/app.veldrin.instance");
  EXPECT_EQ(instance_guard_name(env_of({}), 1000), "app.veldrin-1000");
  EXPECT_NE(instance_guard_name(env_of({}), 1000), instance_guard_name(env_of({}), 1001));
}

}  // namespace
}  // namespace veldrin
