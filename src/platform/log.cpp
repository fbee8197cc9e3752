#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace veldrin::platform {
namespace {

void write_line(std::FILE* stream, std::string_view text) {
  static std::mutex lock;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::lock_guard hold(lock);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void log_line(std::string_view text) { write_line(stderr, text); }

void log_save_failed(std::string_view file, std::string_view error) {
  std::string text = "Nie można zapisać ";
  text.append(file).append(": ").append(error);
  write_line(stderr, text);
}

void log_output_line(std::string_view text) { write_line(stdout, text); }

}  // namespace veldrin::platform
