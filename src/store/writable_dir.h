#pragma once
// Whether the program can keep its files in a directory: checked once at
// start, so that a directory it may read but not write is found before
// anything is served rather than at the first save.
#include <filesystem>

#include "core/system_error.h"

namespace veldrin {

// Creates a new, uniquely named file in dir, writes a byte to it and removes
// it. The operating system's error text when any step fails.
SystemResult<void> check_writable_dir(const std::filesystem::path& dir);

}  // namespace veldrin
