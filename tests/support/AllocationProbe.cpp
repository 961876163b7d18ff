#include "AllocationProbe.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define TAMSOR_ALLOCATION_HOOKS 1
#endif

namespace
{
std::atomic<bool> probing{false};
std::atomic<size_t> largestSeen{0};

#if TAMSOR_ALLOCATION_HOOKS
void onAllocation(const volatile void*, size_t size)
{
    if (!probing.load(std::memory_order_relaxed))
        return;
    size_t seen = largestSeen.load(std::memory_order_relaxed);
    while (size > seen && !largestSeen.compare_exchange_weak(seen, size, std::memory_order_relaxed))
    {
    }
}

void onRelease(const volatile void*)
{
}

// The sanitizer keeps a handful of hook slots and cannot remove one: install once per process.
bool installHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    return installed;
}
#else
bool installHooks()
{
    return false;
}
#endif
} // namespace

LargestAllocationProbe::LargestAllocationProbe()
{
    installHooks();
    largestSeen.store(0);
    probing.store(true);
}

LargestAllocationProbe::~LargestAllocationProbe()
{
    probing.store(false);
}

size_t LargestAllocationProbe::largest() const
{
    return largestSeen.load();
}

bool LargestAllocationProbe::isAvailable()
{
    return installHooks();
}
