#include "imaging/SxBevelProfiles.h"

#include "foundation/SxParallel.h"
#include "imaging/SxBevelCallback.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace
{
/** The cone of radius n over the offsets an image of this size can hold: (1 - distance / n) * 255
    truncated, the distance measured from a pixel's near edge (|d| - 0.5, 0 for d = 0), 0 beyond the
    radius. Stored for |dx| <= spanX and |dy| <= spanY only; the cone is symmetric. */
class ConeTable
{
public:
    ConeTable(int n, int spanX, int spanY) : stride(static_cast<size_t>(spanX) + 1)
    {
        values.resize(stride * (static_cast<size_t>(spanY) + 1));
        const double n2 = static_cast<double>(n) * static_cast<double>(n);
        auto edge = [](int d) { return d == 0 ? 0.0 : static_cast<double>(d) - 0.5; };
        for (int dy = 0; dy <= spanY; ++dy)
            for (int dx = 0; dx <= spanX; ++dx)
            {
                const double b = (edge(dx) * edge(dx) + edge(dy) * edge(dy)) / n2;
                values[static_cast<size_t>(dy) * stride + static_cast<size_t>(dx)] =
                    b < 1.0 ? static_cast<uint8_t>(static_cast<int>((1.0 - std::sqrt(b)) * 255.0)) : 0;
            }
    }

    /** dx >= 0 and |dy| within the spans. */
    uint8_t at(int dx, int dy) const noexcept
    {
        return values[static_cast<size_t>(dy < 0 ? -dy : dy) * stride + static_cast<size_t>(dx)];
    }

private:
    size_t stride;
    std::vector<uint8_t> values;
};

/** The outward profile of the mask w (width x height) into out, a different buffer. */
void outwardProfile(const uint8_t* mask, int width, int height, int n, const SxBevelCallback* callback, uint8_t* out)
{
    const size_t w = static_cast<size_t>(width);
    // Border pixels lie inside the image, so no offset beyond the image's own size is ever needed:
    // the reaches and the cone table stop there whatever the radius.
    const int reachX = std::min(n, width - 1);
    const int reachY = std::min(n, height);
    const ConeTable cone(n, reachX, std::min(n, height - 1));

    // Border flags of every row. The first and last rows stand in for their missing neighbours.
    std::vector<uint8_t> flags(w * static_cast<size_t>(height));
    runInBands(height, sxMinRowsPerBand(width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* previous = mask + static_cast<size_t>(std::max(y - 1, 0)) * w;
                       const uint8_t* next = mask + static_cast<size_t>(std::min(y + 1, height - 1)) * w;
                       markMaskBoundaryRow(flags.data() + static_cast<size_t>(y) * w, previous,
                                           mask + static_cast<size_t>(y) * w, next, width);
                   }
               });
    auto flagAt = [&](int row, int x) noexcept
    { return row < height && flags[static_cast<size_t>(row) * w + static_cast<size_t>(x)] != 0; };

    const int outOfReach = -reachY - 1;
    // Each band carries, per column, the signed row offset of the nearest border pixel within
    // reach (a tie between above and below goes below) from row to row; its first row finds it
    // directly. A band is worth a direct start only when it is much taller than the reach.
    const int minRows = std::max(sxMinRowsPerBand(width), 4 * reachY + 1);
    runInBands(height, minRows,
               [&](int y0, int y1)
               {
                   std::vector<int> tracker(w);
                   std::vector<int> nextInReach(w + 1);
                   for (int x = 0; x < width; ++x)
                   {
                       int d = outOfReach;
                       for (int k = 0; k <= reachY; ++k)
                       {
                           if (flagAt(y0 + k, x))
                           {
                               d = k;
                               break;
                           }
                           if (k > 0 && y0 - k >= 0 && flagAt(y0 - k, x))
                           {
                               d = -k;
                               break;
                           }
                       }
                       tracker[static_cast<size_t>(x)] = d;
                   }

                   for (int y = y0; y < y1; ++y)
                   {
                       if (y > y0)
                           for (int x = 0; x < width; ++x)
                           {
                               int& d = tracker[static_cast<size_t>(x)];
                               if (d >= 1)
                                   d -= 1;
                               else if (d > -reachY)
                                   d = flagAt(y - d, x) ? -d : (flagAt(y + 1 - d, x) ? 1 - d : d - 1);
                               else
                                   d = flagAt(y + reachY, x) ? reachY : std::max(d - 1, outOfReach);
                           }

                       // nextInReach[x]: the first column at or after x with a border pixel within reach.
                       nextInReach[w] = width;
                       for (int x = width - 1; x >= 0; --x)
                           nextInReach[static_cast<size_t>(x)] =
                               tracker[static_cast<size_t>(x)] >= -reachY ? x : nextInReach[static_cast<size_t>(x) + 1];

                       const uint8_t* in = mask + static_cast<size_t>(y) * w;
                       uint8_t* row = out + static_cast<size_t>(y) * w;
                       int previousBest = -1; // the column that gave the previous pixel its maximum
                       for (int x = 0; x < width; ++x)
                       {
                           // The cone falls with distance, so once the previous maximum came from a column at
                           // or after x, no column before x can beat it.
                           const int first = previousBest >= x ? x : std::max(x - reachX, 0);
                           const int last = std::min(x + reachX, width - 1);
                           int best = 0;
                           previousBest = -1;
                           for (int c = nextInReach[static_cast<size_t>(first)]; c <= last;
                                c = nextInReach[static_cast<size_t>(c) + 1])
                           {
                               const uint8_t v = cone.at(c >= x ? c - x : x - c, tracker[static_cast<size_t>(c)]);
                               if (v > best)
                               {
                                   best = v;
                                   previousBest = c;
                               }
                           }
                           int v = std::max<int>(in[x], best);
                           if (callback != nullptr)
                           {
                               const float p = callback->profile(static_cast<float>(v) / 255.0f, static_cast<float>(x),
                                                                 static_cast<float>(y), 1.0f);
                               v = sxTruncToByte(std::clamp(p, 0.0f, 1.0f) * 255.0f);
                           }
                           row[x] = static_cast<uint8_t>(v);
                       }
                   }
               });
}

void invertBytes(uint8_t* data, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(255 - data[i]);
}

bool usable(const SxImageAlphaByte& source, const SxImageAlphaByte& destination) noexcept
{
    return source.data != nullptr && destination.data != nullptr && source.width == destination.width &&
           source.height == destination.height;
}

/** Radius 0 or less: the source copied. True when that settled the call. */
bool copiedForNoRadius(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius) noexcept
{
    if (radius > 0)
        return false;
    if (&source != &destination)
        destination.copyFrom(source);
    return true;
}

/** The outward profile of the source (inverted first when inverted is set) into the
    destination, returning the source's values when keepSource is set (the destination may be the
    source). */
void profileInto(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius, bool inverted,
                 const SxBevelCallback* callback, std::vector<uint8_t>* keptSource)
{
    const size_t count = static_cast<size_t>(source.width) * static_cast<size_t>(source.height);
    std::vector<uint8_t> work;
    const uint8_t* mask = source.data;
    if (inverted || &source == &destination || keptSource != nullptr)
    {
        work.assign(source.data, source.data + count);
        if (keptSource != nullptr)
            *keptSource = work;
        if (inverted)
            invertBytes(work.data(), count);
        mask = work.data();
    }
    outwardProfile(mask, source.width, source.height, radius, callback, destination.data);
}
} // namespace

void markMaskBoundaryRow(uint8_t* output, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                         int width)
{
    for (int x = 0; x < width; ++x)
    {
        bool border = false;
        if (current[x] >= 128)
        {
            const int left = std::max(x - 1, 0), right = std::min(x + 1, width - 1);
            for (int c = left; c <= right && !border; ++c)
                border = previous[c] < 128 || next[c] < 128 || (c != x && current[c] < 128);
        }
        output[x] = border ? 255 : 0;
    }
}

void bevelHeightProfile(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius, bool outward,
                        const SxBevelCallback* callback)
{
    if (!usable(source, destination) || copiedForNoRadius(source, destination, radius))
        return;
    try
    {
        profileInto(source, destination, radius, !outward, callback, nullptr);
        if (!outward)
            destination.invert();
    }
    catch (const std::bad_alloc&)
    {
    }
}

void bevelBandProfile(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius, bool outward,
                      const SxBevelCallback* callback)
{
    if (!usable(source, destination) || copiedForNoRadius(source, destination, radius))
        return;
    try
    {
        std::vector<uint8_t> shape;
        profileInto(source, destination, radius, !outward, callback, &shape);
        const size_t count = shape.size();
        uint8_t* p = destination.data;
        for (size_t i = 0; i < count; ++i)
        {
            const float s = static_cast<float>(shape[i]);
            p[i] = outward ? static_cast<uint8_t>(static_cast<int>((255.0f - s) / 255.0f * static_cast<float>(p[i])))
                           : static_cast<uint8_t>(255 - static_cast<int>(s / 255.0f * static_cast<float>(p[i])));
        }
    }
    catch (const std::bad_alloc&)
    {
    }
}

void bevelHeightProfileBlurred(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int radius,
                               const SxBevelCallback* callback)
{
    if (!usable(source, destination) || copiedForNoRadius(source, destination, radius))
        return;
    boxBlurAlphaFractional(source, destination, static_cast<float>(radius));
    const int w = destination.width;
    runInBands(destination.height, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = destination.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           const uint8_t v = row[x];
                           if (callback == nullptr)
                               row[x] = v > 0 ? 255 : 0;
                           else if (v != 0 && v != 255)
                               row[x] =
                                   sxTruncToByte(callback->profile(static_cast<float>(v) / 255.0f,
                                                                   static_cast<float>(x), static_cast<float>(y), 1.0f) *
                                                 255.0f);
                       }
                   }
               });
}
