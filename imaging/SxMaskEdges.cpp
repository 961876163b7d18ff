/*
 * Builds a mask of fine detail from two blurs, and roughens the borders of a mask's white regions
 * with noise. The tearing walks rows and then columns of an unchanging source and writes only
 * zeros to the destination, so pixels already cleared still count as white for later passes. A
 * single noise depth, renewed at each border pixel handled, sets both how much is cleared there
 * and how close to the image's far side the next search may go.
 */
#include "imaging/SxMaskEdges.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxShapedBlurs.h"
#include "imaging/SxValueNoise.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Written as a negated comparison so that NaN also gives 1. The upper test comes before the cast,
// so huge values never reach the int conversion; 7.9 gives 7.
int blurRadius(float radius) noexcept
{
    if (!(radius >= 1.0f))
        return 1;
    return radius >= 20.0f ? 20 : static_cast<int>(radius);
}

/** The walk of tearMaskEdges: the source read with positions outside it not white, the depth that
    carries from edge to edge, and the cleared runs. */
class EdgeTearer
{
public:
    EdgeTearer(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int scale, int seed, double strength)
        : src(source), dst(destination), noise(seed), scale(static_cast<double>(scale)), strength(strength),
          W(destination.width), H(destination.height)
    {
    }

    // The order of the passes, and of the rows and columns in them, is part of the result: each
    // search starts with the depth left by the one before. Running them in parallel or in another
    // order would tear differently.
    void tearAll()
    {
        for (int y = 0; y < H; ++y)
            tearLeftEdges(y);
        for (int y = 0; y < H; ++y)
            tearRightEdges(y);
        for (int x = 0; x < W; ++x)
            tearUpperEdges(x);
        for (int x = 0; x < W; ++x)
            tearLowerEdges(x);
    }

private:
    bool white(double x, double y) const noexcept
    {
        // Tested as doubles before the casts, since the column passes probe positions up to a
        // whole depth away.
        if (!(x >= 0.0 && y >= 0.0 && x < static_cast<double>(src.width) && y < static_cast<double>(src.height)))
            return false;
        return src.getLinePointer(static_cast<int>(y))[static_cast<int>(x)] == 255;
    }

    /** The depth at a border pixel being handled. */
    void takeDepthAt(int px, int py) noexcept
    {
        // Dividing by the scale spaces the noise samples: at scale 10, pixels 25 and 26 read 2.5
        // and 2.6, so a larger scale makes the depth change more slowly along a border.
        const auto nx = static_cast<float>(static_cast<double>(px) / scale);
        const auto ny = static_cast<float>(static_cast<double>(py) / scale);
        m = static_cast<double>(noise.getValue(nx, ny)) * strength;
    }

    void clear(int x, int y) noexcept
    {
        // Bounded by the destination, whose size may differ from the source's; runs may also reach
        // past its edge.
        if (x >= 0 && y >= 0 && x < W && y < H)
            dst.getLinePointer(y)[x] = 0;
    }

    void tearLeftEdges(int y)
    {
        int c = 0;
        while (c < W)
        {
            // Looks for a start whose left neighbour is not white, using the depth of the previous
            // edge as the margin on the right. White regions beginning in column 0 or 1 are not
            // torn by this pass.
            if (c >= 2 && !white(c - 1, y) && W - m >= c)
            {
                int k = c;
                while (W - m >= k && k <= W && !white(k, y))
                    ++k;
                if (W - m >= k && white(k, y))
                {
                    takeDepthAt(k, y);
                    // The depth is fractional, so 5 clears three pixels (l = 0, 1, 2 are below
                    // 2.5). The second test limits the run to half the space left: from k = 96 in
                    // a width of 100 only 96 and 97 are cleared.
                    for (int l = 0; l < m / 2 && k + 2 * l < W; ++l)
                        clear(k + l, y);
                    // The next test looks at k + 1, so the rest of a wider white region is stepped
                    // through without being taken for a new border.
                    c = k + 2;
                }
                else
                    c = k + 1;
            }
            else
                ++c;
        }
    }

    void tearRightEdges(int y)
    {
        int c = W;
        while (c > 0)
        {
            // Mirror of the left pass, walking down from the right; the margin of m now lies at
            // the left side.
            if (c + 1 < W && !white(c + 1, y) && c > m)
            {
                int k = c;
                while (k > m && !white(k, y))
                    --k;
                if (k > m)
                {
                    takeDepthAt(k, y);
                    for (int l = 0; l < m / 2; ++l)
                        clear(k - l, y);
                    c = k - 2;
                }
                else
                    c = k - 1;
            }
            else
                --c;
        }
    }

    void tearUpperEdges(int x)
    {
        int r = 0;
        while (r < H)
        {
            if (r > 0 && !white(x, r - 1) && H - m >= r)
            {
                int k = r;
                bool stopped = false;
                // Unlike the row passes, this goes on through the white pixels, and the depth in
                // the loop condition changes with each one.
                for (; H - m >= k && k <= H; ++k)
                    if (white(x, k))
                    {
                        takeDepthAt(x, k);
                        for (int l = 0; l < m / 2 && k + 2 * l < H; ++l)
                            clear(x, k + l);
                        // Stops only where the region is still white a full depth further on. At a
                        // steady depth of 6, a region on rows 10 to 40 loses rows 10 to 12, while
                        // one on rows 10 to 13 is cleared from every row and vanishes.
                        if (white(x, std::trunc(k + m)))
                        {
                            stopped = true;
                            break;
                        }
                    }
                r = stopped ? k + 2 : k + 1;
            }
            else
                ++r;
        }
    }

    void tearLowerEdges(int x)
    {
        int r = H;
        while (r > 0)
        {
            if (r + 1 < H && !white(x, r + 1) && r >= m)
            {
                int k = r;
                bool stopped = false;
                // Walks upward with the same stopping rule as the upper edges, probing m rows
                // above instead of below.
                for (; k >= m; --k)
                    if (white(x, k))
                    {
                        takeDepthAt(x, k);
                        for (int l = 0; l < m / 2 && k - 2 * l > 0; ++l)
                            clear(x, k - l);
                        if (white(x, std::trunc(k - m)))
                        {
                            stopped = true;
                            break;
                        }
                    }
                r = stopped ? k - 2 : k - 1;
            }
            else
                --r;
        }
    }

    const SxImageAlphaByte& src;
    SxImageAlphaByte& dst;
    const SxValueNoise noise;
    const double scale, strength;
    const int W, H;
    double m = 0.0; // carries over from edge to edge, row to row and pass to pass
};
} // namespace

void detailMaskFromBlurs(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    SxImageAlphaByte small(source);
    SxImageAlphaByte large(source);
    // Radius 19 gives blurs of 19 and 20, as 21 is capped; from 20 on both radii are 20 and no
    // detail is left.
    gaussianBlurAlphaRuns(large, blurRadius(radius + 2.0f));
    gaussianBlurAlphaRuns(small, blurRadius(radius));
    small.subtract(large);
    const uint8_t largest =
        small.data == nullptr ? 0
                              : *std::max_element(small.data, small.data + size_t(small.width) * size_t(small.height));
    // Skipping an all-zero difference avoids dividing by zero. A largest value of 51 gives a
    // stretch of 5, so 20 becomes 100.
    if (largest > 0)
    {
        const double stretch = static_cast<double>(255.0f / static_cast<float>(largest));
        runInBands(small.height, sxMinRowsPerBand(small.width),
                   [&](int y0, int y1)
                   {
                       // Runs straight from the first row of the band to the start of the next
                       // band, which relies on rows lying end to end in memory.
                       for (uint8_t* v = small.getLinePointer(y0); v < small.getLinePointer(y1); ++v)
                           *v = sxTruncToByte(static_cast<double>(*v) * stretch);
                   });
    }
    destination.copyFrom(small);
}

void tearMaskEdges(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int scale, int seed, double strength)
{
    // Without a positive depth no run is ever cleared.
    if (source.data == nullptr || destination.data == nullptr || scale < 1 || !(strength > 0.0) ||
        !std::isfinite(strength))
        return;
    // Clearing in the buffer being read would move the borders during the walk, so a shared buffer
    // is read from a copy that outlives the walk.
    std::unique_ptr<SxImageAlphaByte> copy;
    if (source.data == destination.data)
        copy = std::make_unique<SxImageAlphaByte>(source);
    EdgeTearer(copy ? *copy : source, destination, scale, seed, strength).tearAll();
}
