#include "foundation/SxPixelBuffers.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
// Below this a buffer comes from the heap, mostly from pages already there.
constexpr size_t manyPages = size_t(1) << 20;

#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void makePagesPresent(void* buffer, size_t bytes)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(buffer) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(page - 1);
    // A kernel without the request (before 5.14) refuses it: the pages then come on first touch.
    if (end > first)
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}
#else
void makePagesPresent(void*, size_t)
{
}
#endif
} // namespace

void* sxAllocateZeroedPixels(size_t bytes)
{
    void* buffer = std::calloc(bytes, 1);
    if (buffer != nullptr && bytes >= manyPages)
        makePagesPresent(buffer, bytes);
    return buffer;
}
