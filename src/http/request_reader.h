#pragma once
// Reads one request (head and body) from a connection under fixed limits.
#include <functional>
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

// Why no request came: status 0 means close without a reply, otherwise the
// plain error to send before closing.
struct ReadFailure {
  int status = 0;
};

// on_head_read, when given, runs once the head is complete, before the body
// is read.
std::variant<ReadRequest, ReadFailure> read_request(BufferedReader& reader,
                                                   const std::function<void()>& on_head_read = nullptr);

}  // namespace veldrin
