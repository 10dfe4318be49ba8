#pragma once
// How much memory this process holds, and how far that rises while a piece
// of work runs, as figures a test can compare under load.
//
// A normal build reads resident memory: now after the C library has given
// its free memory back (what the allocator keeps for later is no growth),
// the peak from the kernel's high-water mark. Under the address sanitizer,
// freed memory waits in its quarantine and stays resident for long after, so
// there both figures are the heap's live bytes instead: now from the
// sanitizer's allocator, the peak counted by its allocation hooks.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_GAUGE_LIVE_HEAP 1
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace MemoryGauge {

#if defined(MEMORY_GAUGE_LIVE_HEAP)

// Live heap bytes since the last reset, and their peak.
inline std::atomic<long long> g_change { 0 };
inline std::atomic<long long> g_peak { 0 };

inline void onMalloc(const volatile void*, size_t size)
{
    const long long now = g_change += static_cast<long long>(size);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

inline void onFree(const volatile void* p)
{
    if (p)
        g_change -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

inline long nowKiB()
{
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
}

inline long peakGrowthKiB(const std::function<void()>& run)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    (void)installed;
    g_change = 0;
    g_peak = 0;
    run();
    return static_cast<long>(g_peak.load() / 1024);
}

#else

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

inline long nowKiB()
{
    ::malloc_trim(0);
    return statusKiB("VmRSS");
}

inline long peakGrowthKiB(const std::function<void()>& run)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak starts again from the current size
    }
    const long before = statusKiB("VmRSS");
    run();
    return statusKiB("VmHWM") - before;
}

#endif

}
