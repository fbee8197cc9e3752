#include "desktop_model/desktop_module.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

TEST(DesktopModule, LookedForBesideTheExecutableThenInTheLibraryFolder) {
  auto candidates = desktop_module_candidates(std::filesystem::path("/opt/veldrin/bin/veldrin"));
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/opt/veldrin/bin/veldrin-desktop.so");
  EXPECT_TRUE(candidates[1].string().starts_with("/opt/veldrin/lib")) << candidates[1];
  EXPECT_TRUE(candidates[1].string().ends_with("/veldrin/veldrin-desktop.so")) << candidates[1];
  EXPECT_EQ(candidates[1].string().find(".."), std::string::npos) << candidates[1];
  EXPECT_TRUE(desktop_module_candidates(std::nullopt).empty());
}

}  // namespace
}  // namespace veldrin
