// The data files' parser: any bytes either parse within the depth limit or
// are refused with a message; a parsed value survives a dump/parse round trip
// in the file form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/json_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = veldrin::parse_json_text(text);
  if (!parsed.value) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  auto file_form = parsed.value->dump(2, ' ', false, veldrin::Json::error_handler_t::replace);
  auto again = veldrin::parse_json_text(file_form);
  if (!again.value || *again.value != *parsed.value) std::abort();
  return 0;
}
