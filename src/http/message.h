#pragma once
// One parsed HTTP request and the reply to it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veldrin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first header of that name, names compared ASCII-case-insensitively.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

bool ascii_iequals(std::string_view a, std::string_view b);

struct Request {
  std::string method;   // as sent, case kept
  std::string path;     // target up to the first "?", percent-decoded
  std::string query;    // after the first "?", not decoded
  HeaderList headers;   // arrival order, trimmed
  std::string body;
  std::string peer;     // client IP address as text ("127.0.0.1", "::ffff:10.0.0.2", "::1")

  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

// Writes bytes to the client of an event stream; false once the client is gone
// or the write timed out.
using StreamWrite = std::function<bool(std::string_view bytes)>;
// Writes an event stream until it ends; runs on the connection's own thread.
using StreamHandover = std::function<void(const StreamWrite& write)>;

struct Response {
  std::uint16_t status = 200;
  HeaderList headers;
  std::string body;
  StreamHandover stream;  // set for an event-stream hand-over (status is then 200)

  bool is_stream() const { return static_cast<bool>(stream); }
};

using RequestHandler = std::function<Response(Request)>;

}  // namespace veldrin
