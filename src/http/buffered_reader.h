#pragma once
// Line and byte reads over a byte source, through an 8192-byte buffer.
#include <functional>
#include <optional>
#include <string>

namespace veldrin {

class BufferedReader {
 public:
  // Reads up to len bytes into buf: the count, 0 at end of input, nothing
  // on a failure.
  using Source = std::function<std::optional<std::size_t>(char* buf, std::size_t len)>;
  static constexpr std::size_t kBufferSize = 8192;

  explicit BufferedReader(Source source) : source_(std::move(source)) {}

  // Bytes up to and including the next line feed, but at most max bytes.
  // Empty at end of input; nothing on a read error.
  std::optional<std::string> read_line(std::size_t max);

  // Waits until at least one unread byte is buffered; false at end of input
  // or on error.
  bool wait_for_input();

  // Exactly n bytes; nothing when the input ends or fails first.
  std::optional<std::string> read_exact(std::size_t n);

 private:
  bool fill();  // false at end of input or on error

  Source source_;
  char buffer_[kBufferSize];
  std::size_t begin_ = 0, end_ = 0;
  bool failed_ = false;
};

}  // namespace veldrin
