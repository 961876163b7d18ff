/*
 * Holds one process-wide hook in an atomic pointer, which render steps on several threads load and
 * call.
 */
#include "foundation/SxFaultSeam.h"

#include <atomic>

namespace
{
std::atomic<SxFaultHook> faultHook{nullptr};
} // namespace

void sxSetFaultHook(SxFaultHook hook) noexcept
{
    faultHook.store(hook);
}

void sxFaultPoint(const char* step)
{
    if (SxFaultHook hook = faultHook.load(std::memory_order_relaxed))
        hook(step);
}
