// The OSC decoder: any bytes either give nothing or a message, and a decoded
// message survives an encode/decode round trip byte for byte. The argument
// conversions accept whatever the decoder produces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "osc/osc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto msg = veldrin::decode_osc(std::span(data, size));
  if (!msg) return 0;
  for (const auto& arg : msg->args) {
    (void)veldrin::osc_arg_to_text(arg);
    (void)veldrin::osc_arg_to_number(arg);
  }
  veldrin::OscBytes bytes = veldrin::encode_osc(msg->address, msg->args);
  auto again = veldrin::decode_osc(bytes);
  if (!again || veldrin::encode_osc(again->address, again->args) != bytes) std::abort();
  return 0;
}
