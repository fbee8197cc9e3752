/*
 * Converts OSC messages to datagram bytes and back, and single arguments to JSON, text or numbers.
 * Encoding writes the address, a tag string starting with a comma, then the values, each padded to
 * four bytes. Decoding walks the same layout with one Reader, whose position carries over from
 * field to field, so values must be read in tag order. Numbers or blobs cut short reject the whole
 * message, while missing or unknown tags keep what was read so far.
 */
#include "osc/osc.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/utf8.h"

namespace veldrin {
namespace {

constexpr std::size_t kInitialBufferSize = 64;

// Pads the whole buffer, not just the last field; this aligns the field because everything written
// before it already ends on a multiple of four.
void pad_to_four(OscBytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

void put_string(OscBytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  pad_to_four(out);
}

void put_u32(OscBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The letters are picked by variant index, so their order must match the order of OscArg's
// alternatives.
constexpr char tag_of(const OscArg& arg) {
  constexpr char tags[] = {'i', 'f', 's', 'b'};
  return tags[arg.index()];
}

// Reads datagrams front to back; positions may run past the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool at_end() const { return pos_ >= bytes_.size(); }
  // The position may lie past the end, where a plain subtraction would wrap to a huge unsigned
  // count.
  std::size_t remaining() const { return at_end() ? 0 : bytes_.size() - pos_; }

  // Raw bytes up to the next zero byte (or the end); moves to the multiple
  // of four after the zero byte, or past the end when there is none.
  std::string_view raw_string() {
    if (at_end()) {
      pos_ = bytes_.size() + 1;
      return {};
    }
    const auto* begin = bytes_.data() + pos_;
    const void* zero = std::memchr(begin, 0, bytes_.size() - pos_);
    if (zero == nullptr) {
      std::string_view text(reinterpret_cast<const char*>(begin), bytes_.size() - pos_);
      pos_ = bytes_.size() + 1;
      return text;
    }
    std::size_t zero_pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes_.data());
    std::string_view text(reinterpret_cast<const char*>(begin), zero_pos - pos_);
    // A zero byte at 5 continues at 8, one at 3 at 4, and one at 4 at 8, since the terminator
    // itself takes up a place.
    pos_ = (zero_pos / 4 + 1) * 4;
    return text;
  }

  std::string text() { return platform::to_utf8_lossy(raw_string()); }

  // The caller has checked that four bytes remain.
  std::uint32_t u32() {
    const auto* p = bytes_.data() + pos_;
    pos_ += 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  }

  OscBytes take(std::size_t count, std::size_t advance) {
    OscBytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
    pos_ += advance;
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

OscBytes encode_osc(std::string_view address, std::span<const OscArg> args) {
  OscBytes out;
  out.reserve(kInitialBufferSize);
  put_string(out, address);
  std::string tags = ",";
  for (const auto& arg : args) tags.push_back(tag_of(arg));
  put_string(out, tags);
  for (const auto& arg : args) {
    if (const auto* i = std::get_if<std::int32_t>(&arg)) {
      put_u32(out, static_cast<std::uint32_t>(*i));
    } else if (const auto* f = std::get_if<float>(&arg)) {
      put_u32(out, std::bit_cast<std::uint32_t>(*f));
    } else if (const auto* s = std::get_if<std::string>(&arg)) {
      put_string(out, *s);
    } else {
      const auto& blob = std::get<OscBytes>(arg);
      put_u32(out, static_cast<std::uint32_t>(blob.size()));
      out.insert(out.end(), blob.begin(), blob.end());
      pad_to_four(out);
    }
  }
  return out;
}

std::optional<OscMessage> decode_osc(std::span<const std::uint8_t> datagram) {
  if (datagram.empty()) return std::nullopt;
  Reader in(datagram);
  OscMessage msg{in.text(), {}};
  if (in.at_end()) return msg;
  std::string_view tags = in.raw_string();
  if (tags.empty() || tags.front() != ',') return msg;
  for (char tag : tags.substr(1)) {
    switch (tag) {
      case 'i':
        if (in.remaining() < 4) return std::nullopt;
        msg.args.emplace_back(static_cast<std::int32_t>(in.u32()));
        break;
      case 'f':
        if (in.remaining() < 4) return std::nullopt;
        msg.args.emplace_back(std::bit_cast<float>(in.u32()));
        break;
      case 's':
        msg.args.emplace_back(in.text());
        break;
      case 'b': {
        if (in.remaining() < 4) return std::nullopt;
        std::uint32_t length = in.u32();
        // A length with the top bit set is negative as a signed OSC integer; like zero it yields
        // an empty blob, and decoding goes on right after the length.
        if (length == 0 || (length & 0x80000000u) != 0) {
          msg.args.emplace_back(OscBytes{});
          break;
        }
        if (in.remaining() < length) return std::nullopt;
        // A blob of 5 bytes copies 5 and advances 8. Only the 5 must be present, so a final blob
        // without its padding is still accepted.
        msg.args.emplace_back(in.take(length, (std::size_t{length} + 3) / 4 * 4));
        break;
      }
      default:
        // The size of an unknown type's value is not known, so later arguments cannot be located;
        // those already decoded are returned.
        return msg;
    }
  }
  return msg;
}

Json osc_arg_to_json(const OscArg& arg) {
  if (const auto* i = std::get_if<std::int32_t>(&arg)) return *i;
  // JSON has no NaN or infinity, so these become null, as blobs do below.
  if (const auto* f = std::get_if<float>(&arg)) return std::isfinite(*f) ? Json(*f) : Json(nullptr);
  if (const auto* s = std::get_if<std::string>(&arg)) return *s;
  return nullptr;
}

std::string osc_arg_to_text(const OscArg& arg) {
  // Returned as it is, because dump would add quotes and escapes; the string 3 and the integer 3
  // give the same text.
  if (const auto* s = std::get_if<std::string>(&arg)) return *s;
  return osc_arg_to_json(arg).dump();
}

std::optional<double> osc_arg_to_number(const OscArg& arg) {
  if (const auto* i = std::get_if<std::int32_t>(&arg)) return *i;
  if (const auto* f = std::get_if<float>(&arg)) return *f;
  const auto* s = std::get_if<std::string>(&arg);
  if (s == nullptr) return std::nullopt;
  std::string_view text = trim(*s);
  double value = 0;
  // from_chars ignores the locale but skips no leading blanks, hence the trim. It also stops
  // quietly at the first character that does not fit, so the end is checked: " 0.5 " gives 0.5,
  // "0.5 dB" gives nothing.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace veldrin
