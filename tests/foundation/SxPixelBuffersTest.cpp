// Zeroed pixel buffers: large ones arrive with their pages present, small ones as the heap gives them.
#include "foundation/SxPixelBuffers.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageRgbaFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));

/** The pages wholly inside [buffer, buffer + bytes) that are in memory, and how many there are. */
std::pair<size_t, size_t> presentPages(const void* buffer, size_t bytes)
{
    const uintptr_t first = (reinterpret_cast<uintptr_t>(buffer) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(pageSize - 1);
    std::vector<unsigned char> resident((end - first) / pageSize);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
        return {0, resident.size()};
    return {size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; })),
            resident.size()};
}

/** Whether this kernel can make a mapping's pages present on request (5.14 and later). */
bool kernelPopulates()
{
    void* probe = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool populated = madvise(probe, pageSize, 23 /* MADV_POPULATE_WRITE */) == 0;
    munmap(probe, pageSize);
    return populated;
}
} // namespace

TEST(SxPixelBuffers, ALargeBufferIsZeroedWithEveryPagePresentAndASmallOneZeroed)
{
    if (!kernelPopulates())
        GTEST_SKIP() << "this kernel makes pages present only on first touch";
    for (size_t bytes : {size_t(24) << 20, (size_t(3) << 20) + 123})
    {
        auto* buffer = static_cast<unsigned char*>(sxAllocateZeroedPixels(bytes));
        ASSERT_NE(buffer, nullptr) << bytes;
        const auto [present, pages] = presentPages(buffer, bytes);
        EXPECT_EQ(present, pages) << bytes << " bytes: every page before the first touch";
        EXPECT_TRUE(std::all_of(buffer, buffer + bytes, [](unsigned char b) { return b == 0; })) << bytes;
        std::free(buffer);
    }
    auto* small = static_cast<unsigned char*>(sxAllocateZeroedPixels(3000));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(std::all_of(small, small + 3000, [](unsigned char b) { return b == 0; }));
    std::free(small);

    // The image classes take their pixels from it.
    SxImageRgbaBytes colour(2000, 1500);
    SxImageAlphaByte mask(4000, 3000);
    SxImageRgbaFloat wide(1000, 800);
    EXPECT_EQ(presentPages(colour.data, size_t(2000) * 1500 * 4).first,
              presentPages(colour.data, size_t(2000) * 1500 * 4).second);
    EXPECT_EQ(presentPages(mask.data, size_t(4000) * 3000).first, presentPages(mask.data, size_t(4000) * 3000).second);
    EXPECT_EQ(presentPages(wide.data, size_t(1000) * 800 * 16).first,
              presentPages(wide.data, size_t(1000) * 800 * 16).second);
}
