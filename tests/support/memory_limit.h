#pragma once
// Runs code with little memory to spare, to show that a failed allocation leaves things whole.
#include <cstddef>
#include <functional>

namespace qavtest {

// Runs body with the address space limited to what the process uses now plus headroom bytes, then
// lifts the limit; true when body ran out of memory (std::bad_alloc).
bool runsOutOfMemory(std::size_t headroom, const std::function<void()>& body);

}  // namespace qavtest
