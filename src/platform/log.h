#pragma once
// The program's few fixed log lines. Each call writes the text and a line end
// in one piece, so that lines of different threads never run into each other.
#include <string_view>

namespace veldrin::platform {

// A line on standard error: failures the program carries on after.
void log_line(std::string_view text);

// "Nie można zapisać {file}: {error}": a data file that could not be written.
void log_save_failed(std::string_view file, std::string_view error);

// A line on standard output: a record of what was done (an apply, a write to
// the simulator).
void log_output_line(std::string_view text);

}  // namespace veldrin::platform
