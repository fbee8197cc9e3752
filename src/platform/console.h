#pragma once
// Reading a line typed at the terminal.
#include <string>

namespace veldrin::platform {

// Bytes from standard input up to and including the next line feed; at end
// of input or on a read error, what was read so far (possibly nothing).
std::string read_stdin_line();

// While it lives, what is typed at a terminal on standard input is not
// echoed. Does nothing when standard input is not a terminal.
class HiddenTyping {
 public:
  HiddenTyping();
  ~HiddenTyping();
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;

 private:
  bool restore_ = false;
  unsigned long saved_flags_ = 0;
};

}  // namespace veldrin::platform
