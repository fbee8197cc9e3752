// Starting a window where none can open: clear messages and exit code 1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop/desktop_session.h"

#include "support/temp_dir.h"
#include "support/veldrin_process.h"

namespace veldrin {
namespace {

const std::vector<std::string> kNoDisplay = {"VELDRIN_LANG=en", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                             "HOST=127.0.0.1", "PORT=0"};

#ifdef VELDRIN_HAS_DESKTOP
TEST(DesktopStart, WithoutADisplayItSaysSoAndEndsWithOne) {
  test::TempDir dir;
  auto env = kNoDisplay;
  env.push_back("DATA_DIR=" + dir.path().string());
  test::ProcessResult r = test::run_executable(VELDRIN_DESKTOP_BINARY, {}, "", env);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "error while starting Veldrin: no display: neither DISPLAY nor WAYLAND_DISPLAY is set (start it with "
            "--headless for the server alone)\n");
  // Nothing was started: the data directory holds no state file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
#endif

// The server executable has no window to open.
TEST(DesktopStart, TheServerExecutablePointsToTheDesktopOne) {
  test::TempDir dir;
  auto env = kNoDisplay;
  env.push_back("DATA_DIR=" + dir.path().string());
  test::ProcessResult r = test::run_veldrin({}, "", env);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "This build has no desktop window (built without Qt 6); start it with --headless, or start "
            "veldrin-desktop for the window.\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}


}  // namespace
}  // namespace veldrin
