#pragma once
// X32 OSC: one message per UDP datagram. Encoding to and decoding from the
// bytes of a datagram, and the conversions of an argument used elsewhere.
// Bundles are neither produced nor understood.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/json.h"

namespace veldrin {

using OscBytes = std::vector<std::uint8_t>;

// Int ("i"), Float ("f"), Str ("s") or Blob ("b"), in this variant order.
using OscArg = std::variant<std::int32_t, float, std::string, OscBytes>;

struct OscMessage {
  std::string address;
  std::vector<OscArg> args;

  bool operator==(const OscMessage&) const = default;
};

// The datagram for one message. Never fails.
OscBytes encode_osc(std::string_view address, std::span<const OscArg> args = {});

// The message in a datagram, or nothing when the datagram is empty or too
// short for a numeric or blob argument its type tags announce. Text is never
// rejected: invalid UTF-8 becomes U+FFFD. An unknown type tag ends the
// arguments; a missing type tag string means no arguments.
std::optional<OscMessage> decode_osc(std::span<const std::uint8_t> datagram);

// Int: integer; Float: number, null when not finite; Str: string; Blob: null.
Json osc_arg_to_json(const OscArg& arg);

// A Str as it is; any other kind as the JSON text of osc_arg_to_json.
std::string osc_arg_to_text(const OscArg& arg);

// Int and Float: their value; Str: the trimmed text parsed as a decimal
// floating-point number; Blob, or a Str that does not parse: nothing.
std::optional<double> osc_arg_to_number(const OscArg& arg);

}  // namespace veldrin
