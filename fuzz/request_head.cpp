// Feeds arbitrary bytes, in arbitrary read sizes, to the request reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 64;  // the first byte picks the read size
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t pos = 0;
  veldrin::BufferedReader reader([&](char* buf, std::size_t len) -> std::optional<std::size_t> {
    std::size_t n = std::min({len, piece, bytes.size() - pos});
    bytes.copy(buf, n, pos);
    pos += n;
    return n;
  });
  for (int i = 0; i < 8; ++i) {  // pipelined requests until the input runs out
    auto result = veldrin::read_request(reader);
    if (std::holds_alternative<veldrin::ReadFailure>(result)) break;
  }
  return 0;
}
