#include "MemoryGauge.h"

#include <atomic>
#include <cerrno>

#include <malloc.h>

namespace {

// Live heap bytes since the process started (or since the hooks were
// installed), and their peak while a measurement runs.
std::atomic<long long> g_live { 0 };
std::atomic<long long> g_peak { 0 };
std::atomic<bool> g_measuring { false };

void added(long long size)
{
    const long long now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    if (!g_measuring.load(std::memory_order_relaxed))
        return;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void removed(long long size)
{
    g_live.fetch_sub(size, std::memory_order_relaxed);
}

}

#if defined(__SANITIZE_ADDRESS__)

extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}

namespace {

void onMalloc(const volatile void*, size_t size)
{
    added(static_cast<long long>(size));
}

void onFree(const volatile void* p)
{
    if (p)
        removed(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

// Counts from the first measurement on; what was taken before and is given
// back after only lowers the count, never the growth a measurement sees.
void install()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    (void)installed;
}

}

#else

// The C library's own allocator under its exported names; every block this
// binary's malloc family hands out comes from it, so its malloc_usable_size
// measures each one.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

void* counted(void* p)
{
    if (p)
        added(static_cast<long long>(::malloc_usable_size(p)));
    return p;
}

void install() {}

}

extern "C" {

void* malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void free(void* p)
{
    if (p)
        removed(static_cast<long long>(::malloc_usable_size(p)));
    __libc_free(p);
}

void* calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* p, size_t size)
{
    const long long before = p ? static_cast<long long>(::malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, size);
    if (q) {
        removed(before);
        added(static_cast<long long>(::malloc_usable_size(q)));
    } else if (p && size == 0) {
        removed(before); // realloc(p, 0) frees p
    }
    return q;
}

void* reallocarray(void* p, size_t count, size_t size)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, total);
}

void* memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* p = counted(__libc_memalign(alignment, size));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size)
{
    return counted(__libc_valloc(size));
}

void* pvalloc(size_t size)
{
    return counted(__libc_pvalloc(size));
}

}

#endif

namespace MemoryGauge {

long nowKiB()
{
    install();
    return static_cast<long>(g_live.load() / 1024);
}

long peakGrowthKiB(const std::function<void()>& run)
{
    install();
    const long long start = g_live.load();
    g_peak = start;
    g_measuring = true;
    run();
    g_measuring = false;
    return static_cast<long>((g_peak.load() - start) / 1024);
}

}
