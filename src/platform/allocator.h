#pragma once
// The C library's allocator: how many arenas its threads may spread over,
// and giving the memory it holds free back to the system. Where the library
// offers neither (not glibc), both do nothing.
namespace veldrin::platform {

// At most `arenas` arenas for all threads, unless MALLOC_ARENA_MAX in the
// environment sets the bound. Takes effect for arenas created afterwards, so
// it belongs at the very start of the process.
void bound_allocator_arenas(int arenas);

// Returns the free memory of every arena to the system, as far as whole
// pages are free.
void return_free_memory();

}  // namespace veldrin::platform
