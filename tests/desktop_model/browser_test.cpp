#include "desktop_model/browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.h"

namespace veldrin {
namespace {

std::string wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().ends_with("end\n")) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

TEST(Browser, OpensWithXdgOpen) {
  EXPECT_EQ(browser_command("http://192.168.1.20:8032"),
            (std::vector<std::string>{"xdg-open", "http://192.168.1.20:8032"}));
}

TEST(Browser, ArgumentsReachTheProgramUnchangedAndNoShellSeesThem) {
  test::TempDir dir;
  auto script = dir.path() / "fake-browser";
  auto record = dir.path() / "record";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "if [ -e /proc/$$/fd/$2 ]; then fd=inherited; else fd=closed; fi\n"
        << "printf '%s\\n' \"$1\" \"$fd\" end > '" << record.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // A descriptor of ours without close-on-exec must not reach the browser.
  int ours = open(script.c_str(), O_RDONLY);
  ASSERT_GE(ours, 3);

  std::string url = "http://10.0.0.5:8032/;touch '" + (dir.path() / "pwned").string() + "' $(id)";
  EXPECT_TRUE(start_browser({script.string(), url, std::to_string(ours)}).has_value());
  close(ours);
  EXPECT_EQ(wait_for_file(record), url + "\nclosed\nend\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(Browser, AProgramThatCannotStartGivesTheLogLine) {
  EXPECT_EQ(start_browser({"/nonexistent/veldrin-no-browser", "http://10.0.0.5:8032"}).error(),
            "Nie można otworzyć przeglądarki: No such file or directory");
  EXPECT_EQ(start_browser({"veldrin-no-such-program-on-path", "http://10.0.0.5:8032"}).error(),
            "Nie można otworzyć przeglądarki: No such file or directory");
}

}  // namespace
}  // namespace veldrin
