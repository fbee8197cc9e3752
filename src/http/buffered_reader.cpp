#include "http/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace veldrin {

bool BufferedReader::fill() {
  begin_ = end_ = 0;
  auto n = source_(buffer_, kBufferSize);
  if (!n) failed_ = true;
  if (!n || *n == 0) return false;
  end_ = *n;
  return true;
}

std::optional<std::string> BufferedReader::read_line(std::size_t max) {
  std::string line;
  while (line.size() < max) {
    if (begin_ == end_ && !fill()) {
      if (failed_) return std::nullopt;
      return line;
    }
    std::size_t want = std::min(end_ - begin_, max - line.size());
    const char* start = buffer_ + begin_;
    const void* lf = std::memchr(start, '\n', want);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : want;
    line.append(start, take);
    begin_ += take;
    if (lf) break;
  }
  return line;
}

bool BufferedReader::wait_for_input() { return begin_ != end_ || fill(); }

std::optional<std::string> BufferedReader::read_exact(std::size_t n) {
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    if (begin_ == end_ && !fill()) return std::nullopt;
    std::size_t take = std::min(end_ - begin_, n - out.size());
    out.append(buffer_ + begin_, take);
    begin_ += take;
  }
  return out;
}

}  // namespace veldrin
