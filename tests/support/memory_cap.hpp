// Runs part of a test in a child process with its address space capped, so that a reader that
// keeps many times what it reads fails there (out of memory) rather than passing unnoticed.
#pragma once
#include <cstddef>
#include <functional>

namespace pitamaru::test {

// True when `fn` returns normally in a child process allowed `headroom` bytes of address space
// beyond what the test program maps already; false when it throws, crashes or runs out of memory.
// Where no cap can be set (sanitizers reserve address space of their own), `fn` runs in place.
bool runs_within(std::size_t headroom, const std::function<void()>& fn);

}  // namespace pitamaru::test
