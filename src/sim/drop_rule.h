#pragma once
// Which datagrams a simulated lossy link drops. The fate of a datagram
// depends only on the seed, its bytes and how many identical datagrams passed
// before it, so a run with the same traffic loses the same datagrams however
// other traffic (a keep-alive, say) interleaves with it.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

namespace veldrin {

class DropRule {
 public:
  explicit DropRule(std::uint64_t seed) : seed_(seed) {}

  // Whether this datagram is dropped, for a loss fraction from 0 to 1. Not
  // thread-safe: one rule per direction, used by one thread at a time.
  bool drops(std::span<const std::uint8_t> bytes, const std::atomic<double>& loss);

 private:
  const std::uint64_t seed_;
  std::unordered_map<std::string, std::uint64_t> passed_;  // per datagram's bytes
};

}  // namespace veldrin
