/*
 * Finds edges in masks and colour images with one shared Sobel pass and builds softened edge masks
 * on top of it. The glow and the fitted stroke mask shrink or enlarge the mask to a copy of a
 * requested size, work there and draw the result back, so the width of their edges follows that
 * size and not the mask's own. The fitted version runs the full-size builder on its copy. Sizes
 * are checked before anything is written, so a mismatch leaves the destination as it was.
 */
#include "imaging/SxEdgeMasks.h"

#include "foundation/SxParallel.h"
#include "foundation/SxUtilities.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxShapedBlurs.h"
#include "imaging/SxTint.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
/** The size of a copy of a w x h mask whose rectangle (0, 0, w - 1, h - 1) is fitted into
    limit x limit: both sides times (fitted width / w), at least 1. */
void fittedCopySize(int w, int h, float limit, int& copyWidth, int& copyHeight)
{
    // The rectangle is inclusive, so its sides are one less than the pixel counts, and the + 1
    // below turns the fitted side back into a count. For a 200 x 100 mask and a fitted width of 99
    // the ratio is 100 / 200 = 0.5 and the copy 100 x 50. A side that truncates to 0 is raised to
    // 1.
    SxRect r(0.0f, 0.0f, static_cast<float>(w - 1), static_cast<float>(h - 1));
    r.fitAspectInside(0.0f, 0.0f, limit, limit);
    const float ratio = static_cast<float>(static_cast<int>(r.right - r.left + 1.0f)) / static_cast<float>(w);
    copyWidth = std::max(1, static_cast<int>(static_cast<float>(w) * ratio));
    copyHeight = std::max(1, static_cast<int>(static_cast<float>(h) * ratio));
}

SxRect wholeOf(const SxImageAlphaByte& mask)
{
    return SxRect(0.0f, 0.0f, static_cast<float>(mask.width - 1), static_cast<float>(mask.height - 1));
}

/** Draws all of source into all of destination. */
void drawWhole(SxImageAlphaByte& destination, const SxImageAlphaByte& source, SxInterpolation method)
{
    destination.drawScaled(source, wholeOf(source), wholeOf(destination), method);
}

/** trunc(v) held to 0..limit; a value that is not a number gives 0. */
inline int truncatedRadius(float v, int limit) noexcept
{
    if (!(v > 0.0f))
        return 0;
    // The limit is compared as a float first, because converting a float beyond the int range is
    // undefined.
    return v >= static_cast<float>(limit) ? limit : static_cast<int>(v);
}

template <typename Image> bool sameSize(const Image& a, const Image& b) noexcept
{
    return a.data != nullptr && b.data != nullptr && a.width == b.width && a.height == b.height && a.width > 0 &&
           a.height > 0;
}

/** |gx| + |gy| of the 3 x 3 Sobel kernels at one sample, channels `step` bytes apart. */
inline uint8_t sobelAt(const uint8_t* above, const uint8_t* row, const uint8_t* below, size_t i, size_t step) noexcept
{
    // The weights of each kernel sum to 0, so flat areas give 0. With 0 in the left column and 10
    // in the middle and right ones, gx is -40 and gy is 0, giving 40; a straight step of 64 or
    // more already reaches the clamp at 255.
    const size_t l = i - step, r = i + step;
    const int gx = (above[l] + 2 * row[l] + below[l]) - (above[r] + 2 * row[r] + below[r]);
    const int gy = (below[l] + 2 * below[i] + below[r]) - (above[l] + 2 * above[i] + above[r]);
    return static_cast<uint8_t>(std::min(std::abs(gx) + std::abs(gy), 255));
}

/** Sobel over images of `channels` bytes per pixel, of which the listed ones are written. */
void sobelPlanes(const uint8_t* in, uint8_t* out, int w, int h, int channels, int firstChannel, int lastChannel)
{
    // Rows are taken as tightly packed, with no padding between them.
    const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(channels);
    const size_t step = static_cast<size_t>(channels);
    // A band reads one row above and one below its own, so the input must not be the buffer being
    // written: another band could already have changed those rows.
    runInBands(h, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* d = out + static_cast<size_t>(y) * stride;
                       const bool border = y == 0 || y == h - 1;
                       const uint8_t* row = in + static_cast<size_t>(y) * stride;
                       for (int x = 0; x < w; ++x)
                           for (int c = firstChannel; c <= lastChannel; ++c)
                           {
                               const size_t i = static_cast<size_t>(x) * step + static_cast<size_t>(c);
                               // The border test must come before sobelAt, which would otherwise
                               // read outside the buffer or wrap into the neighbouring row.
                               d[i] = border || x == 0 || x == w - 1
                                          ? 0
                                          : sobelAt(row - stride, row, row + stride, i, step);
                           }
                   }
               });
}

/** Sobel of the listed channels of a same-sized image; in place it reads a copy. */
template <typename Image>
void sobelInto(const Image& source, Image& destination, int channels, int firstChannel, int lastChannel)
{
    if (!sameSize(source, destination))
        return;
    std::unique_ptr<Image> copy;
    const Image* in = &source;
    if (&source == &destination)
    {
        // Working in place would feed finished edge values into the pixels still to come. If the
        // copy cannot be allocated the image stays unchanged.
        copy = std::make_unique<Image>(source);
        if (copy->data == nullptr)
            return;
        in = copy.get();
    }
    sobelPlanes(in->data, destination.data, source.width, source.height, channels, firstChannel, lastChannel);
}
} // namespace

void sobelEdgesAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination)
{
    sobelInto(source, destination, 1, 0, 0);
}

void sobelEdgesRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination)
{
    // Byte 0 of a pixel is alpha, so channels 1 to 3 are the colours.
    sobelInto(source, destination, 4, 1, 3);
}

void edgeGlowMask(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float gain, float size)
{
    // The negated test rejects NaN as well, and the fitting limit of size - 1 stays at least 1.
    if (!(size >= 2.0f) || !sameSize(source, destination))
        return;
    int sw = 0, sh = 0;
    fittedCopySize(source.width, source.height, size - 1.0f, sw, sh);
    SxImageAlphaByte small(sw, sh);
    if (small.data == nullptr)
        return;
    drawWhole(small, source, SxInterpolationMethod::automatic);
    SxImageAlphaByte edges(small);
    sobelEdgesAlpha(small, edges);
    edges.scaleValues(gain * 5.0f);
    // The blur then reads one image and writes the other. As the copy's longer side is close to
    // size, the radius comes to about 1.5 / 0.93 = 1.6 for larger sizes too.
    small.copyFrom(edges);
    boxBlurAlphaFractional(small, edges, static_cast<float>(std::max(sw, sh)) / (size * 0.93f) * 1.5f);
    drawWhole(destination, edges, SxInterpolationMethod::bilinear);
}

void buildEdgeStrokeMask(SxImageAlphaByte& source, SxImageAlphaByte& destination, float gain, float median, float dark,
                         bool keepPolarity, float scale)
{
    if (!sameSize(source, destination))
        return;
    std::unique_ptr<SxImageAlphaByte> darkMask;
    if (dark > 0.0f)
    {
        // Taken now because the source is overwritten further down. With dark 0.5 the bound is
        // int(13.5) = 13, so values 0 to 12 become 255.
        darkMask = std::make_unique<SxImageAlphaByte>(source);
        thresholdBand(*darkMask, 0, truncatedRadius(dark * 27.0f, 1 << 20), 255);
        gaussianBlurAlphaRuns(*darkMask, static_cast<double>(scale) * 1.75);
    }
    // For median 0.5 and scale 1 the radius is int(7.5) = 7.
    medianFilterAlpha(source, destination, truncatedRadius((median * 9.0f + 3.0f) * scale, 1 << 20));
    source.copyFrom(destination);
    // Inverting does not alter the Sobel result, whose weights cancel and whose absolute values
    // drop the sign. It shows only in the source the caller gets back.
    if (!keepPolarity)
        source.invert();
    sobelEdgesAlpha(source, destination);
    destination.scaleValues(gain * 5.0f);
    // Gain 1 gives a contrast of 0.95; from gain 1.5 on it stays at 1.
    brightnessContrastAlpha(destination, destination, 0.0f, minFloat(gain * 0.1f + 0.85f, 1.0f));
    const SxImageAlphaByte steep(destination);
    boxBlurAlphaBlended(steep, destination, scale * 1.75f);
    // Screening can only raise values, so the dark areas are added to the edges without weakening
    // them.
    if (darkMask != nullptr && darkMask->data != nullptr)
        destination.screenWith(*darkMask);
}

void buildEdgeStrokeMaskFitted(SxImageAlphaByte& mask, float gain, float detail, float size)
{
    // The upper bound keeps the int conversion in range, and NaN fails the first test.
    if (!(size >= 2.0f) || size > 1.0e6f || mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    const int n = static_cast<int>(size);
    int sw = 0, sh = 0;
    fittedCopySize(mask.width, mask.height, static_cast<float>(n - 1), sw, sh);
    SxImageAlphaByte small(sw, sh);
    if (small.data == nullptr)
        return;
    drawWhole(small, mask, SxInterpolationMethod::automatic);
    SxImageAlphaByte out(small);
    // The scale is close to 1 / 0.93 = 1.075 when the copy's longer side is about n. More detail
    // means a smaller median radius: detail 0 gives int(12 * 1.075) = 12, detail 1 gives int(4.35
    // * 1.075) = 4.
    buildEdgeStrokeMask(small, out, gain, 1.0f - detail * 0.85f, 0.0f, true,
                        static_cast<float>(std::max(sw, sh)) / (static_cast<float>(n) * 0.93f));
    drawWhole(mask, out, SxInterpolationMethod::automatic);
}
