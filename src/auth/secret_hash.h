#pragma once
// Salted scrypt hashes of passwords and recovery codes, SHA-256, and the
// constant-time comparison every secret goes through.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldrin {

// Derivations running at once in the whole process: they run on a pool of
// this many threads, further ones wait in its queue. Each needs 16 MiB, so
// this bounds the memory that password checks can take however many arrive.
inline constexpr std::size_t kMaxConcurrentDerivations = 4;

struct ScryptParams {
  std::uint64_t n = 16384;
  std::uint64_t r = 8;
  std::uint64_t p = 1;
  std::size_t key_length = 64;
};

// scrypt (RFC 7914) on one of the derivation threads; the caller waits.
// Nothing when the derivation cannot run (out of memory, no thread).
std::optional<std::string> scrypt_derive(std::string_view password, std::string_view salt,
                                         const ScryptParams& params = {});

std::string sha256(std::string_view bytes);

// Equal lengths and equal bytes; the time does not depend on where they differ.
bool constant_time_equal(std::string_view a, std::string_view b);


// A stored secret: "salt" is 32 lowercase hex digits (16 random bytes) and
// "hash" the 128 hex digits of scrypt(secret, the salt text itself).
struct SaltedHash {
  std::string salt;
  std::string hash;
};

// A fresh salt and the hash of secret under it; nothing when scrypt fails.
std::optional<SaltedHash> hash_secret(std::string_view secret);

// Whether secret derives the stored hash under the salt text. A hash that is
// not valid hexadecimal never matches.
bool secret_matches(std::string_view secret, std::string_view salt, std::string_view hash_hex);

}  // namespace veldrin
