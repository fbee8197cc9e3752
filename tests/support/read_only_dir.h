#pragma once
// An existing directory that a program the test starts cannot write to.
// Permission bits do not stop root, so for root the directory is made
// read-only by a bind mount that only the started program sees (it runs in
// a mount namespace of its own); for other users its mode is 0500.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace veldrin::test {

class ReadOnlyDir {
 public:
  ReadOnlyDir() {
    std::filesystem::create_directory(path());
    if (!as_root()) std::filesystem::permissions(path(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
  }
  ~ReadOnlyDir() {
    std::error_code ec;
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all, ec);
  }

  std::filesystem::path path() const { return root_.path() / "data"; }

  // The command line that runs argv (argv[0] an absolute path) with the
  // directory read-only.
  std::vector<std::string> wrap(std::vector<std::string> argv) const {
    if (!as_root()) return argv;
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                        "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", path().string()};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

 private:
  static bool as_root() { return geteuid() == 0; }

  TempDir root_;
};

}  // namespace veldrin::test
