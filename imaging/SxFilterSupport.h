#pragma once
// Helpers shared by the CPU filters of this folder: splitting rows over cores, mixing two images,
// and clipping working rectangles. Not meant for callers outside imaging/ (tests and benchmarks
// use the thread limit).
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

#include <algorithm>
#include <functional>

/** Calls work(begin, end) on contiguous bands that together cover [0, count), at least
    minPerBand items per band, on the process-wide worker pool (the calling thread takes bands
    too). Returns when every band is done. The filters split only work whose result does not
    depend on the split, so the output is the same for any number of bands. */
void runInBands(int count, int minPerBand, const std::function<void(int begin, int end)>& work);

/** 1 when runInBands keeps all work on the calling thread, else the number of cores. */
int imagingThreadLimit();

/** 1 keeps runInBands on the calling thread; any other value lets it use all cores.
    Process-wide; for tests comparing split and unsplit results, and for benchmarks. */
void setImagingThreadLimit(int n);

/** work(y) for every row in [top, bottom] of an image of the given width, rows split by
    runInBands (about a quarter million pixels a band). */
template <typename Work> void forEachRowInBands(int top, int bottom, int width, Work&& work)
{
    if (bottom < top)
        return;
    runInBands(bottom - top + 1, std::max(1, (1 << 18) / std::max(1, width)),
               [&](int begin, int end)
               {
                   for (int y = top + begin; y < top + end; ++y)
                       work(y);
               });
}

/** Runs work(top, bottom) (inclusive rows) over row bands of an image of the given height, cut by
    getCachedNumCpus: with maxBands 4 and three or more cores the quarters [0, q - 1], [q, 2q - 1],
    [2q, 3q - 1] and [3q, height - 1] with q = height / 4; with two or more cores (or maxBands 2)
    the halves at height / 2; with one core the whole height. Bands run at once on the worker pool
    and the call returns when every band is done; empty bands are skipped. */
void runInCoreBands(int height, int maxBands, const std::function<void(int top, int bottom)>& work);

/** Integer pixel bounds of a working rectangle, inclusive. */
struct SxPixelSpan
{
    int left = 0, top = 0, right = -1, bottom = -1;
    bool isEmpty() const noexcept { return right < left || bottom < top; }
};

/** The inclusive rectangle (edges truncated) intersected with a width x height image; null means
    the whole image. Parts outside the image are dropped, so a rectangle wholly outside is empty. */
SxPixelSpan intersectWithImage(const SxRect* rect, int width, int height) noexcept;

/** Every channel of this image's overlap with other: v = int(v + (o - v) * f), clamped to
    0..255 (float arithmetic). */
void mixRgbaTowards(SxImageRgbaBytes& image, const SxImageRgbaBytes& other, float f);

/** A pixel moved toward a colour: every channel, alpha included, trunc(own + (c - own) * t),
    clamped to 0..255 (float arithmetic), as SxPixel::mixTowards. */
inline SxPixel mixPixelTowards(SxPixel own, SxPixel colour, float t) noexcept
{
    auto mix = [&](uint8_t o, uint8_t c)
    {
        const int v = static_cast<int>(static_cast<float>(o) + static_cast<float>(c - o) * t);
        return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    return SxPixel{mix(own.a, colour.a), mix(own.r, colour.r), mix(own.g, colour.g), mix(own.b, colour.b)};
}

/** trunc(v) clamped to 0..255 for a float or double; NaN gives 0. Safe for any value. */
template <typename Real> inline uint8_t sxTruncToByte(Real v) noexcept
{
    if (!(v > Real(0)))
        return 0;
    if (v >= Real(255))
        return 255;
    return static_cast<uint8_t>(static_cast<int>(v));
}

/** The product of two bytes divided by 255, rounded to nearest (255 * 255 gives 255). */
inline int round255(int v) noexcept
{
    return (v + 128 + ((v + 128) >> 8)) >> 8;
}
