/*
 * Wears the set regions of a mask down to thin lines by deleting border pixels from one side at a
 * time, in the repeating order north, south, west, east. A padded plane of 0/1 bytes holds the
 * working state, and a table indexed by the 3 x 3 neighbourhood says which pixels may go without
 * breaking a line. Each sub-pass first marks, then deletes, then builds the next list of
 * candidates, and the work ends when that list is empty. The mask only receives zeros: surviving
 * pixels, and those below the set threshold, keep their values.
 */
#include "imaging/SxMaskThinning.h"

#include "imaging/SxFilterSupport.h"

#include <array>
#include <cstddef>
#include <new>
#include <vector>

namespace
{
// Values from 200 up count as set; 199 does not.
constexpr uint8_t kSetThreshold = 200;

std::array<uint8_t, 512> makeDeletionTable()
{
    // The neighbours' bits in circular order: N, NE, E, SE, S, SW, W, NW.
    constexpr int ring[8] = {7, 6, 3, 0, 1, 2, 5, 8};
    // Bit positions must match those packed by codeAt, with the centre in bit 4; codes with a
    // clear centre stay 0.
    std::array<uint8_t, 512> table{};
    for (unsigned code = 0; code < 512; ++code)
    {
        if ((code & SxThinningBits::centre) == 0)
            continue;
        int clear[8], setCount = 0;
        for (int k = 0; k < 8; ++k)
        {
            const bool set = (code >> ring[k]) & 1u;
            clear[k] = set ? 0 : 1;
            setCount += set ? 1 : 0;
        }
        // Counts the separate set groups the centre joins, looking at each side neighbour and the
        // two places after it round the ring. With only N and S set, E and W each add 1, giving 2,
        // so the pixel is a bridge and stays. With only E, SE and S set the sum is 1 and it may
        // go.
        int connectivity = 0;
        for (int k = 0; k < 8; k += 2)
            connectivity += clear[k] - clear[k] * clear[(k + 1) % 8] * clear[(k + 2) % 8];
        // Needing two set neighbours keeps line ends and single pixels. A fully surrounded pixel
        // also gets 1 here (eight neighbours, sum 0), so the table must be used together with the
        // caller's direction test.
        table[code] = setCount >= 2 && connectivity <= 1 ? 1 : 0;
    }
    return table;
}

/** The code of the pixel at index i of a plane of 0/1 bytes padded by one pixel of 0 all round,
    rows `stride` apart. */
inline unsigned codeAt(const uint8_t* plane, size_t i, size_t stride) noexcept
{
    // The padding makes these reads valid for pixels on the mask's rim.
    const uint8_t* above = plane + i - stride;
    const uint8_t* level = plane + i;
    const uint8_t* below = plane + i + stride;
    return static_cast<unsigned>(below[1]) | static_cast<unsigned>(below[0]) << 1 |
           static_cast<unsigned>(below[-1]) << 2 | static_cast<unsigned>(level[1]) << 3 |
           static_cast<unsigned>(level[0]) << 4 | static_cast<unsigned>(level[-1]) << 5 |
           static_cast<unsigned>(above[1]) << 6 | static_cast<unsigned>(above[0]) << 7 |
           static_cast<unsigned>(above[-1]) << 8;
}
} // namespace

const uint8_t* thinningDeletionTable()
{
    // Built on the first call, once even if threads race, and valid until the program ends.
    static const std::array<uint8_t, 512> table = makeDeletionTable();
    return table.data();
}

void thinMask(SxImageAlphaByte& mask)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    const int w = mask.width, h = mask.height;
    const size_t stride = static_cast<size_t>(w) + 2;
    const uint8_t* table = thinningDeletionTable();
    try
    {
        // Only pixels with a side neighbour that is not set can ever be deleted. A pixel's fate in
        // a sub-pass depends only on its 3 x 3 neighbourhood, so once it has come through all four
        // directions with an unchanged neighbourhood it stays until a neighbour is deleted: the
        // work follows the moving border instead of rescanning the whole mask four times a pass.
        std::vector<uint8_t> plane(stride * (static_cast<size_t>(h) + 2), 0);
        for (int y = 0; y < h; ++y)
        {
            const uint8_t* row = mask.getLinePointer(y);
            // Pixel (x, y) sits at (y + 1) * stride + x + 1: for width 10 the stride is 12, and
            // (3, 2) is at 40.
            uint8_t* out = plane.data() + (static_cast<size_t>(y) + 1) * stride + 1;
            for (int x = 0; x < w; ++x)
                out[x] = row[x] >= kSetThreshold ? 1 : 0;
        }
        const ptrdiff_t s = static_cast<ptrdiff_t>(stride);
        const ptrdiff_t sides[4] = {-s, s, -1, 1};
        const ptrdiff_t around[8] = {-s - 1, -s, -s + 1, -1, 1, s - 1, s, s + 1};
        // Negative offsets wrap when cast to size_t, and the unsigned sum wraps back to the right
        // index.
        auto onBorder = [&](size_t i)
        {
            for (const ptrdiff_t side : sides)
                if (plane[i + static_cast<size_t>(side)] == 0)
                    return true;
            return false;
        };

        // listed: 0 not in the list, 1 listed, 2 listed and a neighbour was just deleted.
        std::vector<uint8_t> listed(plane.size(), 0);
        // quiet and doomed run parallel to border, entry by entry; quiet counts the sub-passes
        // survived with an unchanged neighbourhood.
        std::vector<size_t> border, next;
        std::vector<uint8_t> quiet, nextQuiet, doomed;
        for (size_t i = stride; i < plane.size() - stride; ++i)
            if (plane[i] != 0 && onBorder(i))
            {
                border.push_back(i);
                listed[i] = 1;
            }
        quiet.assign(border.size(), 0);

        const unsigned directions[4] = {SxThinningBits::north, SxThinningBits::south, SxThinningBits::west,
                                        SxThinningBits::east};
        // One side per sub-pass keeps a bar two pixels thick from losing both rows at once.
        for (int subPass = 0; !border.empty(); subPass = (subPass + 1) % 4)
        {
            const unsigned direction = directions[subPass];
            doomed.assign(border.size(), 0);
            // The plane is only read here, so every decision sees the same state and the result
            // does not depend on how the bands fall. Each thread writes its own bytes of doomed,
            // which a vector<bool> would not allow.
            runInBands(static_cast<int>(border.size()), 1 << 14,
                       [&](int b0, int b1)
                       {
                           for (int k = b0; k < b1; ++k)
                           {
                               const unsigned code = codeAt(plane.data(), border[static_cast<size_t>(k)], stride);
                               doomed[static_cast<size_t>(k)] = (code & direction) == 0 && table[code] != 0;
                           }
                       });
            for (size_t k = 0; k < border.size(); ++k)
                if (doomed[k])
                {
                    const size_t i = border[k];
                    plane[i] = 0;
                    listed[i] = 0;
                    // Undoes the padding: index 40 at stride 12 gives y = 40 / 12 - 1 = 2 and x =
                    // 40 % 12 - 1 = 3.
                    const size_t y = i / stride - 1, x = i % stride - 1;
                    mask.data[y * static_cast<size_t>(w) + x] = 0;
                }
            next.clear();
            nextQuiet.clear();
            for (size_t k = 0; k < border.size(); ++k)
                if (doomed[k])
                    for (const ptrdiff_t offset : around)
                    {
                        const size_t j = border[k] + static_cast<size_t>(offset);
                        // Runs after all deletions, so this also skips neighbours deleted in the
                        // same sub-pass.
                        if (plane[j] == 0)
                            continue;
                        // The mark keeps a pixel from being listed twice and tells the loop below
                        // to restart its count.
                        if (listed[j] != 0)
                            listed[j] = 2;
                        else if (onBorder(j))
                        {
                            listed[j] = 1;
                            next.push_back(j);
                            nextQuiet.push_back(0);
                        }
                    }
            for (size_t k = 0; k < border.size(); ++k)
            {
                const size_t i = border[k];
                if (doomed[k])
                    continue;
                // A changed neighbourhood starts again at 0, so the pixel faces all four
                // directions once more. At 4 it leaves the list, and listed returns to 0 so that a
                // later deletion beside it can bring it back.
                const uint8_t q = listed[i] == 2 ? 0 : static_cast<uint8_t>(quiet[k] + 1);
                listed[i] = q < 4 ? 1 : 0;
                if (q < 4)
                {
                    next.push_back(i);
                    nextQuiet.push_back(q);
                }
            }
            border.swap(next);
            quiet.swap(nextQuiet);
        }
    }
    catch (const std::bad_alloc&)
    {
    }
}
