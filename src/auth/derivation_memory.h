#pragma once
// The working memory of password derivations, kept by the thread that
// derives from one derivation to the next. OpenSSL's scrypt asks for its
// 16 MiB in one block and frees it at its end; a fresh block costs thousands
// of page faults each time, a kept one none. OpenSSL's allocations go through
// the functions installed here: on a thread inside a Lending scope, the
// first large block it asks for is the thread's kept one; everything else is
// plain malloc and free.
#include <cstddef>

namespace veldrin {

// Installs the allocation functions; must come before OpenSSL allocates
// anything, so it runs during static initialisation. Whether that worked
// (without it derivations simply get fresh blocks).
bool derivation_memory_installed();

// While one exists, this thread's large OpenSSL block is its kept one.
class Lending {
 public:
  Lending();
  ~Lending();
  Lending(const Lending&) = delete;
  Lending& operator=(const Lending&) = delete;
};

// The bytes this thread keeps (0 when none).
std::size_t kept_derivation_bytes();

// Gives this thread's kept block back to the system (when its logins have
// stopped coming for a while).
void release_derivation_memory();

}  // namespace veldrin
