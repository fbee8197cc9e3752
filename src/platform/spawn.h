#pragma once
// Starting another program without a shell and without waiting for it.
#include <string>
#include <vector>

#include "core/system_error.h"

namespace veldrin::platform {

// Runs command[0] (looked up in PATH) with the rest as its arguments, passed
// as they are. The child gets no descriptor of ours beyond the standard
// three and is reaped in the background. The system's error text when the
// program cannot be started.
SystemResult<void> start_detached(const std::vector<std::string>& command);

}  // namespace veldrin::platform
