#pragma once
// A fresh directory under the system temp folder, removed with the object.
#include <filesystem>
#include <string>

#include "store/random.h"

namespace veldrin::test {

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("veldrin-test-" + new_id())) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace veldrin::test
