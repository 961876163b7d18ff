#pragma once
// Zeroed pixel buffers for the image classes.
#include <cstddef>
#include <cstdint>

/** A zeroed buffer of `bytes` from calloc (the caller frees it with std::free), or null. A large
    buffer gets its pages at once: a picture is written whole, and page by page on first touch each
    of its thousands of pages would cost a fault of its own, which on some machines is most of the
    time a render spends in the system. */
void* sxAllocateZeroedPixels(size_t bytes);
