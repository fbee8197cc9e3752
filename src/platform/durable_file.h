#pragma once
// Writing a file so that a crash leaves the old or the new content, never a
// mix: the bytes go to a temporary file that is flushed to the device and
// then renamed over the target in one step.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/system_error.h"

namespace veldrin::platform {

// Creates or truncates tmp, writes bytes, flushes them durably, closes it and
// renames it to target. owner_only makes the file readable and writable by
// its owner alone (mode 0600). Returns the OS error text on failure, after
// removing the temporary file it created.
SystemResult<void> replace_file_durably(const std::filesystem::path& tmp,
                                                      const std::filesystem::path& target,
                                                      std::string_view bytes, bool owner_only = false);

// Appends bytes to target (created when missing) in one write and flushes
// them durably: a crash keeps every earlier byte and loses at most part of
// these. Returns the OS error text on failure.
SystemResult<void> append_file_durably(const std::filesystem::path& target, std::string_view bytes);

}  // namespace veldrin::platform
