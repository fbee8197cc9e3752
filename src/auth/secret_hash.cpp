#include "auth/secret_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "auth/derivation_memory.h"
#include "auth/derivation_pool.h"
#include "core/hex.h"
#include "store/random.h"

namespace veldrin {
namespace {

constexpr std::size_t kSaltBytes = 16;
// N=16384, r=8 needs 16 MiB; OpenSSL refuses above maxmem.
constexpr std::uint64_t kScryptMaxMemory = 64ull * 1024 * 1024;
// Blocks from this size on get mappings of their own, returned to the system
// when freed.
constexpr int kOwnMappingBytes = 1024 * 1024;

// A derivation thread keeps its 16 MiB while logins come, and gives it back
// after this long without one.
constexpr std::chrono::milliseconds kKeepDerivationMemory{2000};

// glibc maps large blocks on their own at first, but after the first such
// block is freed it raises that size to the block's and serves later ones
// from the thread's heap, which keeps the memory. A fixed size keeps every
// 16 MiB scrypt buffer a mapping of its own, unmapped when it is given back.
void return_large_blocks_when_freed() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

DerivationPool& derivation_pool() {
  // Never destroyed: connection threads may still derive while the process ends.
  static DerivationPool& pool = []() -> DerivationPool& {
    return_large_blocks_when_freed();
    return *new DerivationPool(kMaxConcurrentDerivations, kKeepDerivationMemory, release_derivation_memory);
  }();
  return pool;
}

}  // namespace

std::optional<std::string> scrypt_derive(std::string_view password, std::string_view salt,
                                         const ScryptParams& params) {
  // OpenSSL treats a null password as a parameter check, so never pass one.
  static const char kEmpty[] = "";
  const char* pass = password.empty() ? kEmpty : password.data();
  const char* salt_bytes = salt.empty() ? kEmpty : salt.data();
  std::string key(params.key_length, '\0');
  int ok = 0;
  bool ran = derivation_pool().run([&] {
    Lending lending;
    ok = EVP_PBE_scrypt(pass, password.size(), reinterpret_cast<const unsigned char*>(salt_bytes), salt.size(),
                        params.n, params.r, params.p, kScryptMaxMemory,
                        reinterpret_cast<unsigned char*>(key.data()), key.size());
  });
  if (!ran || ok != 1) return std::nullopt;
  return key;
}

std::string sha256(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<SaltedHash> hash_secret(std::string_view secret) {
  std::string salt = hex(random_bytes(kSaltBytes));
  auto key = scrypt_derive(secret, salt);
  if (!key) return std::nullopt;
  return SaltedHash{std::move(salt), hex(*key)};
}

bool secret_matches(std::string_view secret, std::string_view salt, std::string_view hash_hex) {
  auto stored = decode_hex(hash_hex);
  if (!stored) return false;
  auto derived = scrypt_derive(secret, salt);
  return derived && constant_time_equal(*derived, *stored);
}

}  // namespace veldrin
