#include "sim/drop_rule.h"

namespace veldrin {
namespace {

// A well-mixed 64-bit value from a 64-bit input (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

}  // namespace

bool DropRule::drops(std::span<const std::uint8_t> bytes, const std::atomic<double>& loss) {
  double fraction = loss.load();
  if (fraction <= 0) return false;
  std::uint64_t nth = passed_[std::string(bytes.begin(), bytes.end())]++;
  std::uint64_t draw = mix(mix(seed_ ^ hash_bytes(bytes)) + nth);
  return static_cast<double>(draw >> 11) * 0x1.0p-53 < fraction;
}

}  // namespace veldrin
