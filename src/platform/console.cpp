#include "platform/console.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace veldrin::platform {

std::string read_stdin_line() {
  // Byte by byte, so that nothing past the line is taken from the stream.
  std::string line;
  for (;;) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line;
    line.push_back(c);
    if (c == '\n') return line;
  }
}

HiddenTyping::HiddenTyping() {
  termios settings{};
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_flags_ = settings.c_lflag;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  restore_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings) == 0;
}

HiddenTyping::~HiddenTyping() {
  termios settings{};
  if (!restore_ || ::tcgetattr(STDIN_FILENO, &settings) != 0) return;
  settings.c_lflag = static_cast<tcflag_t>(saved_flags_);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings);
}

}  // namespace veldrin::platform
