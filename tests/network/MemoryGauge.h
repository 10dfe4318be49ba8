#pragma once
// How much heap this process holds, and how far that rises while a piece of
// work runs, as figures a test can compare under load.
//
// Both are live heap bytes, counted as blocks are taken and given back: what
// the allocator keeps for later, how its arenas are split among threads and
// what the sanitizer holds in its quarantine depend on timing and are no
// growth. Under the address sanitizer the count comes from its allocation
// hooks; elsewhere from this binary's own malloc and free, which hand each
// call on to the C library (MemoryGauge.cpp).
#include <cstddef>
#include <functional>

namespace MemoryGauge {

// Live heap bytes now, in KiB.
long nowKiB();

// How far live heap bytes rose above where they were while run ran, in KiB.
long peakGrowthKiB(const std::function<void()>& run);

}
