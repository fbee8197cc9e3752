#pragma once
// Reads one request (head and body) from a connection under fixed limits.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "http/buffered_reader.h"
#include "http/message.h"

namespace veldrin {

inline constexpr std::size_t kHeadLimit = 16384;       // 16385 bytes or more are refused
inline constexpr std::size_t kBodyLimit = 2097152;     // largest accepted Content-Length

struct ReadRequest {
  Request request;  // peer not filled in
  bool keep_alive = false;
  bool is_head = false;
};

// Why no request came. The connection closes either way: at once when the
// input ended, failed or was no text, after a plain error reply when the
// request broke a rule.
struct ReadFailure {
  std::optional<std::uint16_t> reply_status;
};

// on_head_read, when given, runs once the head is complete, before the body
// is read. (A variant rather than std::expected: the fuzzing build's compiler
// has no std::expected.)
std::variant<ReadRequest, ReadFailure> read_request(BufferedReader& reader,
                                                   const std::function<void()>& on_head_read = nullptr);

}  // namespace veldrin
