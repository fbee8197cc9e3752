#include "http/request_reader.h"

#include "http/form.h"
#include "http/text.h"
#include "platform/utf8.h"

namespace veldrin {
namespace {

// No reply: the connection just closes.
const ReadFailure kClose{};

struct Head {
  std::string request_line;
  HeaderList headers;
};

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

std::variant<Head, ReadFailure> read_head(BufferedReader& reader) {
  Head head;
  std::size_t count = 0;
  bool have_request_line = false;
  for (;;) {
    auto line = reader.read_line(kHeadLimit + 1 - count);
    if (!line || line->empty()) return kClose;
    count += line->size();
    if (count >= kHeadLimit + 1) return ReadFailure{431};
    if (!platform::is_valid_utf8(*line)) return kClose;
    std::string_view text = strip_line_end(*line);
    if (!have_request_line) {
      if (text.empty()) continue;
      head.request_line = text;
      have_request_line = true;
      continue;
    }
    if (text.empty()) return head;
    auto colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    head.headers.emplace_back(trim_unicode_space(text.substr(0, colon)),
                              trim_unicode_space(text.substr(colon + 1)));
  }
}

// Content-Length as a number; several headers must agree, or the body's end
// would be ambiguous.
std::variant<std::size_t, ReadFailure> content_length(const HeaderList& headers) {
  std::optional<unsigned long long> length;
  for (const auto& [name, value] : headers) {
    if (!ascii_iequals(name, "Content-Length")) continue;
    auto parsed = parse_unsigned(value, ~0ull);
    if (!parsed || (length && *length != *parsed)) return ReadFailure{400};
    length = parsed;
  }
  if (length && *length > kBodyLimit) return ReadFailure{413};
  return static_cast<std::size_t>(length.value_or(0));
}

}  // namespace

std::variant<ReadRequest, ReadFailure> read_request(BufferedReader& reader, const std::function<void()>& on_head_read) {
  auto head_read = read_head(reader);
  if (auto* failure = std::get_if<ReadFailure>(&head_read)) return *failure;
  Head& head = std::get<Head>(head_read);
  if (on_head_read) on_head_read();

  auto tokens = split_unicode_space(head.request_line);
  if (tokens.size() < 2) return ReadFailure{400};
  if (find_header(head.headers, "Transfer-Encoding")) return ReadFailure{400};

  auto length = content_length(head.headers);
  if (auto* failure = std::get_if<ReadFailure>(&length)) return *failure;
  auto body = reader.read_exact(std::get<std::size_t>(length));
  if (!body) return kClose;

  ReadRequest out;
  std::string_view version = tokens.size() >= 3 ? tokens[2] : "HTTP/1.0";
  auto connection = find_header(head.headers, "Connection");
  if (connection && ascii_iequals(*connection, "close")) {
    out.keep_alive = false;
  } else if (connection && ascii_iequals(*connection, "keep-alive")) {
    out.keep_alive = true;
  } else {
    out.keep_alive = version == "HTTP/1.1";
  }

  std::string_view target = tokens[1];
  auto question = target.find('?');
  Request& r = out.request;
  r.method = tokens[0];
  r.path = percent_decode_path(target.substr(0, question));
  if (question != std::string_view::npos) r.query = target.substr(question + 1);
  r.headers = std::move(head.headers);
  r.body = std::move(*body);
  out.is_head = r.method == "HEAD";
  return out;
}

}  // namespace veldrin
