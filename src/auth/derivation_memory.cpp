#include "auth/derivation_memory.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

namespace veldrin {
namespace {

// Smaller blocks are OpenSSL's ordinary objects.
constexpr std::size_t kLentFrom = 1024 * 1024;

// Trivially destructible: read by allocation calls at any point of a
// thread's life.
struct Kept {
  void* block = nullptr;
  std::size_t size = 0;
  bool lending = false;
  bool lent = false;
};
thread_local Kept t_kept;

void* lend_or_allocate(std::size_t size, const char*, int) {
  Kept& kept = t_kept;
  if (!kept.lending || kept.lent || size < kLentFrom) return std::malloc(size);
  if (kept.size < size) {
    std::free(kept.block);
    kept.block = std::malloc(size);
    kept.size = kept.block != nullptr ? size : 0;
    if (kept.block == nullptr) return nullptr;
  }
  kept.lent = true;
  return kept.block;
}

void* reallocate(void* block, std::size_t size, const char*, int) {
  Kept& kept = t_kept;
  if (block == nullptr || block != kept.block || !kept.lent) return std::realloc(block, size);
  if (size <= kept.size) return block;
  void* moved = std::malloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, kept.size);
  kept.lent = false;
  return moved;
}

void give_back_or_free(void* block, const char*, int) {
  Kept& kept = t_kept;
  if (block != nullptr && block == kept.block && kept.lent) {
    kept.lent = false;  // OpenSSL has cleared it before freeing
    return;
  }
  std::free(block);
}

const bool installed = CRYPTO_set_mem_functions(lend_or_allocate, reallocate, give_back_or_free) == 1;

}  // namespace

bool derivation_memory_installed() { return installed; }

Lending::Lending() { t_kept.lending = true; }
Lending::~Lending() { t_kept.lending = false; }

std::size_t kept_derivation_bytes() { return t_kept.size; }

void release_derivation_memory() {
  Kept& kept = t_kept;
  if (kept.lent) return;
  std::free(kept.block);
  kept.block = nullptr;
  kept.size = 0;
}

}  // namespace veldrin
