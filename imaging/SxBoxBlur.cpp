/*
 * Smooths byte images with box windows, using running sums in place of adding up each window
 * afresh. The plain RGBA and mask calls describe their images as one BlurPlanes job, which is
 * split into bands of rows; each band primes its own column sums, then slides them down the image
 * and a row sum across it. The alpha-weighted call takes the same path with its own band routine.
 * Fractional blurs are built on these whole-step calls and blended blurs on the fractional ones,
 * so a rounding change at the bottom reaches them all. Bands read source rows while others write
 * results, which is why an in-place call needs a copy first.
 */
#include "imaging/SxBoxBlur.h"

#include "foundation/SxCheckedInput.h"

#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// One blur job over byte planes with CH interleaved channels per pixel.
struct BlurPlanes
{
    // The pointers are borrowed: the images behind them, a private copy of the source included,
    // must outlive the job.
    const uint8_t* src;
    size_t srcStride; // bytes per source row
    uint8_t* dst;
    size_t dstStride; // bytes per destination row
    int width;        // worked area
    int height;
    // Filled in after width and height, because its limit depends on them. A window spans 2 *
    // halfWidth + 1 pixels each way before the edges cut it.
    int halfWidth;
    SxPixelSpan span; // pixels to produce, inside the worked area
};

// A radius from a damaged setting may be huge or not a number: held to what int holds (NaN 0);
// limitHalfWidth then keeps it within the image.
inline int halfWidthOf(float r)
{
    // Adding a half rounds to the nearest whole step: 1.4 gives int(1.9) = 1, while 1.5 gives 2.
    return truncToInt(r + 0.5f);
}

// Windows never need to reach further than the image itself.
inline int limitHalfWidth(int h, int width, int height)
{
    // At h equal to the longer side each window already covers the whole worked area, so a larger
    // h changes nothing. The cap also keeps later terms such as x + h and 2 * h + 1 small.
    return std::min(h, std::max(width, height));
}

// Window sums are exact integers: column sums move down one row per output row, the row sum moves
// one column per pixel. Exact sums make every band of rows independent of where it starts, so a
// split over threads gives the same bytes as one pass. ColumnSum is 32-bit unless a column of the
// window could overflow it.
template <int CH, typename ColumnSum> void boxBlurBand(const BlurPlanes& p, int y0, int y1)
{
    // Produces rows y0 up to but not including y1, and writes no destination byte outside those
    // rows and the span's columns, so bands never write the same pixel.
    const int h = p.halfWidth;
    const int W = p.width;
    const int H = p.height;
    // Only columns that some output window can reach get a sum. With W = 100, h = 3 and a span of
    // 10..20 these are columns 7..23, 17 in all.
    const int firstColumn = std::max(p.span.left - h, 0);
    const int lastColumn = std::min(p.span.right + h, W - 1);
    const int columns = lastColumn - firstColumn + 1;
    const int outputs = p.span.right - p.span.left + 1;

    std::vector<ColumnSum> columnSums(static_cast<size_t>(columns) * CH, 0);
    std::vector<float> rowSums(static_cast<size_t>(outputs) * CH);
    std::vector<int> windowColumns(static_cast<size_t>(outputs));
    // Window widths shrink at the edges and depend on x alone, so they are worked out once. With W
    // = 10 and h = 2, x = 0 has 3 columns, x = 5 has 5 and x = 9 has 3.
    for (int x = p.span.left; x <= p.span.right; ++x)
        windowColumns[static_cast<size_t>(x - p.span.left)] = std::min(x + h, W - 1) - std::max(x - h, 0) + 1;

    auto addRow = [&](int row)
    {
        const uint8_t* in = p.src + static_cast<size_t>(row) * p.srcStride + static_cast<size_t>(firstColumn) * CH;
        ColumnSum* sums = columnSums.data();
        for (int i = 0; i < columns * CH; ++i)
            sums[i] += in[i];
    };
    // Takes out only rows that addRow put in earlier, so the unsigned sums never drop below zero.
    auto subtractRow = [&](int row)
    {
        const uint8_t* in = p.src + static_cast<size_t>(row) * p.srcStride + static_cast<size_t>(firstColumn) * CH;
        ColumnSum* sums = columnSums.data();
        for (int i = 0; i < columns * CH; ++i)
            sums[i] -= in[i];
    };

    // Builds the window of row y0 from nothing, which frees a band from the one above it. For y0 =
    // 50, h = 3 and H = 52 it adds rows 47..51, so windowRows is 5.
    const int primeFirst = std::max(y0 - h, 0);
    const int primeLast = std::min(y0 + h, H - 1);
    for (int row = primeFirst; row <= primeLast; ++row)
        addRow(row);
    int windowRows = primeLast - primeFirst + 1;

    for (int y = y0; y < y1; ++y)
    {
        // The first row is served by the priming; moving the window before it would shift every
        // row of the band.
        if (y > y0)
        {
            // Near the edges a row may enter without one leaving, or the reverse. windowRows
            // follows each step so that the divisor matches the rows really held in the sums.
            if (y + h < H)
            {
                addRow(y + h);
                ++windowRows;
            }
            if (y - h - 1 >= 0)
            {
                subtractRow(y - h - 1);
                --windowRows;
            }
        }

        // Row pass: the running sum of the column sums inside the window.
        uint64_t sum[CH] = {};
        // Shifted back by firstColumn so that image columns index it directly. Both loops below
        // stay within firstColumn..lastColumn.
        const ColumnSum* cols = columnSums.data() - static_cast<ptrdiff_t>(firstColumn) * CH;
        for (int x = std::max(p.span.left - h, 0); x <= std::min(p.span.left + h, W - 1); ++x)
            for (int c = 0; c < CH; ++c)
                sum[c] += cols[x * CH + c];
        float* out = rowSums.data();
        for (int c = 0; c < CH; ++c)
            out[c] = static_cast<float>(sum[c]);
        // The first output has its full window sum already; each later one adds the column at x +
        // h and drops the one at x - h - 1, when these exist.
        for (int x = p.span.left + 1; x <= p.span.right; ++x)
        {
            const int entering = x + h;
            const int leaving = x - h - 1;
            if (entering < W)
                for (int c = 0; c < CH; ++c)
                    sum[c] += cols[entering * CH + c];
            if (leaving >= 0)
                for (int c = 0; c < CH; ++c)
                    sum[c] -= cols[leaving * CH + c];
            float* o = out + static_cast<size_t>(x - p.span.left) * CH;
            for (int c = 0; c < CH; ++c)
                o[c] = static_cast<float>(sum[c]);
        }

        // Means, truncated: a float division as the sums' exact values divided by the pixel count.
        uint8_t* dst = p.dst + static_cast<size_t>(y) * p.dstStride + static_cast<size_t>(p.span.left) * CH;
        const float rows = static_cast<float>(windowRows);
        for (int i = 0; i < outputs; ++i)
        {
            // Dividing by the clipped pixel count, not by (2h + 1) squared, is what keeps edges
            // from darkening.
            const float count = rows * static_cast<float>(windowColumns[static_cast<size_t>(i)]);
            for (int c = 0; c < CH; ++c)
                dst[i * CH + c] = static_cast<uint8_t>(static_cast<int>(out[i * CH + c] / count));
        }
    }
}

template <int CH> void boxBlurPlanes(const BlurPlanes& p)
{
    if (p.span.isEmpty())
        return;
    const int rows = p.span.bottom - p.span.top + 1;
    // A column of the window holds at most min(2h + 1, height) values of 255.
    const uint64_t columnPeak = 255ull * static_cast<uint64_t>(std::min(2 * p.halfWidth + 1, p.height));
    // The 32-bit sums hold up to 16843009 rows of 255, exactly 0xffffffff; a taller window needs
    // the 64-bit version.
    const bool wide = columnPeak > 0xffffffffull;
    // Each band reads up to 2h + 1 rows before its first output, so the band size asked for grows
    // with h to keep that extra work in proportion. Band offsets start at 0 and are moved by
    // span.top.
    runInBands(rows, std::max(32, 2 * p.halfWidth),
               [&](int b0, int b1)
               {
                   if (wide)
                       boxBlurBand<CH, uint64_t>(p, p.span.top + b0, p.span.top + b1);
                   else
                       boxBlurBand<CH, uint32_t>(p, p.span.top + b0, p.span.top + b1);
               });
}

// The alpha-weighted colour blur: per column the alpha sum and the alpha-weighted colour sums
// (R * A, G * A, B * A), all exact integers.
void weightedBlurBand(const BlurPlanes& p, int y0, int y1)
{
    // Works over the full width and ignores the span, so it suits only jobs made without a clip.
    const int h = p.halfWidth;
    const int W = p.width;
    const int H = p.height;
    // One product reaches 255 * 255 = 65025, so 32 bits would hold only 66051 such rows; 64 bits
    // leave room for any window here.
    std::vector<uint64_t> columnSums(static_cast<size_t>(W) * 4, 0);

    auto accumulate = [&](int row, bool add)
    {
        const uint8_t* in = p.src + static_cast<size_t>(row) * p.srcStride;
        uint64_t* sums = columnSums.data();
        for (int x = 0; x < W; ++x)
        {
            const uint32_t a = in[x * 4];
            // Alpha is byte 0 of a pixel. Its plain sum goes first because it later serves as the
            // divisor of the three colour sums.
            const uint64_t v[4] = {a, in[x * 4 + 1] * a, in[x * 4 + 2] * a, in[x * 4 + 3] * a};
            for (int c = 0; c < 4; ++c)
                sums[x * 4 + c] = add ? sums[x * 4 + c] + v[c] : sums[x * 4 + c] - v[c];
        }
    };

    const int primeFirst = std::max(y0 - h, 0);
    const int primeLast = std::min(y0 + h, H - 1);
    for (int row = primeFirst; row <= primeLast; ++row)
        accumulate(row, true);
    int windowRows = primeLast - primeFirst + 1;

    for (int y = y0; y < y1; ++y)
    {
        if (y > y0)
        {
            if (y + h < H)
            {
                accumulate(y + h, true);
                ++windowRows;
            }
            if (y - h - 1 >= 0)
            {
                accumulate(y - h - 1, false);
                --windowRows;
            }
        }
        uint64_t sum[4] = {};
        for (int x = 0; x <= std::min(h, W - 1); ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += columnSums[static_cast<size_t>(x) * 4 + c];
        uint8_t* dst = p.dst + static_cast<size_t>(y) * p.dstStride;
        for (int x = 0; x < W; ++x)
        {
            if (x > 0)
            {
                if (x + h < W)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += columnSums[static_cast<size_t>(x + h) * 4 + c];
                if (x - h - 1 >= 0)
                    for (int c = 0; c < 4; ++c)
                        sum[c] -= columnSums[static_cast<size_t>(x - h - 1) * 4 + c];
            }
            const int windowColumns = std::min(x + h, W - 1) - std::max(x - h, 0) + 1;
            const float count = static_cast<float>(windowRows) * static_cast<float>(windowColumns);
            uint8_t* o = dst + static_cast<size_t>(x) * 4;
            // Alpha is divided by the pixel count, colour by the alpha sum. With one pixel of
            // alpha 255 and red 200 beside one of alpha 0, alpha becomes 127 and red 51000 / 255 =
            // 200, not 100.
            o[0] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(sum[0]) / count));
            // A zero alpha sum means that the colour sums are zero too, and the test avoids 0 / 0.
            // Otherwise a colour sum is at most 255 times the alpha sum, so the quotient fits a
            // byte.
            for (int c = 1; c < 4; ++c)
                o[c] = sum[0] == 0 ? 0
                                   : static_cast<uint8_t>(
                                         static_cast<int>(static_cast<double>(sum[c]) / static_cast<double>(sum[0])));
        }
    }
}

BlurPlanes rgbaPlanes(const SxImageRgbaBytes& src, SxImageRgbaBytes& dst, int h)
{
    // Strides come from each image's own width, while the worked area is the smaller of the two,
    // so images of unequal size still line up by row.
    BlurPlanes p{src.data,
                 static_cast<size_t>(src.width) * 4,
                 dst.data,
                 static_cast<size_t>(dst.width) * 4,
                 std::min(src.width, dst.width),
                 std::min(src.height, dst.height),
                 0,
                 {}};
    p.halfWidth = limitHalfWidth(h, p.width, p.height);
    p.span = intersectWithImage(nullptr, p.width, p.height);
    return p;
}

// Reads from a private copy when the blur works in place.
template <typename Image> std::unique_ptr<Image> copyIfSame(const Image& source, const Image& destination)
{
    // Null means that the source can be read directly; callers then fall back to it. Sameness is
    // judged by the address of the image object.
    if (&source != &destination)
        return nullptr;
    return std::make_unique<Image>(source);
}

void copyUnlessSame(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination)
{
    if (&source != &destination)
        destination.copyFrom(source);
}

void copyUnlessSame(const SxImageAlphaByte& source, SxImageAlphaByte& destination)
{
    if (&source != &destination)
        destination.copyFrom(source);
}

// The two image types blend through different calls; these overloads give the templates below one
// name for both.
void mixTowards(SxImageRgbaBytes& image, const SxImageRgbaBytes& other, float f)
{
    mixRgbaTowards(image, other, f);
}

void mixTowards(SxImageAlphaByte& image, const SxImageAlphaByte& other, float f)
{
    image.mixWith(other, f);
}

// Any window wider than every image blurs alike; a radius from a damaged setting is held to one,
// so infinity never makes a blend weight of NaN.
constexpr float widestRadius = 1.0e9f;

// The fractional and blended wrappers are the same for both image types.
template <typename Image, typename Blur>
void fractionalBlur(const Image& source, Image& destination, float r, Blur integerBlur)
{
    if (!(r > 0.0f)) // NaN too
    {
        copyUnlessSame(source, destination);
        return;
    }
    r = std::min(r, widestRadius);
    auto copy = copyIfSame(source, destination);
    // Both blurs below must read the untouched source, so the copy is made before the first one
    // writes the destination.
    const Image& s = copy ? *copy : source;
    if (r < 3.0f)
    {
        // For r = 2.25 this gives c = 3, n = 2 and f = 0.25: the blur at 2 moved a quarter of the
        // way to the blur at 3. For r = 0.4 the source itself is moved 0.4 of the way to the blur
        // at 1.
        const float c = static_cast<float>(std::ceil(static_cast<double>(r)));
        const int n = truncToInt(r);
        const float f = 1.0f - (c - r);
        // Holds when r is whole, where floor and ceil agree and one blur is enough.
        if (f == 1.0f)
        {
            integerBlur(s, destination, static_cast<float>(n));
            return;
        }
        Image ceilBlur(s);
        if (n >= 1)
            integerBlur(s, destination, static_cast<float>(n));
        else
            destination.copyFrom(s);
        integerBlur(s, ceilBlur, c);
        mixTowards(destination, ceilBlur, f);
        return;
    }
    // Each half is rounded by the integer blur: r = 5 runs two passes at 2.5, both with half-width
    // 3.
    integerBlur(s, destination, r * 0.5f);
    Image firstPass(destination);
    integerBlur(firstPass, destination, r * 0.5f);
}

template <typename Image, typename Fractional>
void blendedBlur(const Image& source, Image& destination, float r, Fractional fractional)
{
    if (!(r > 0.0f)) // NaN too
    {
        copyUnlessSame(source, destination);
        return;
    }
    r = std::min(r, widestRadius);
    const float c = static_cast<float>(std::ceil(static_cast<double>(r)));
    const float f = 1.0f - (c - r);
    // A whole r goes straight through with the caller's images, as the fractional blur makes its
    // own copy when they are the same.
    if (f == 1.0f)
    {
        fractional(source, destination, r);
        return;
    }
    auto copy = copyIfSame(source, destination);
    const Image& s = copy ? *copy : source;
    Image ceilBlur(s);
    const int n = truncToInt(r);
    if (n <= 0)
        destination.copyFrom(s);
    else
        fractional(s, destination, static_cast<float>(n));
    // Both ends are whole radii, so from 3 up each is itself a two-pass blur: r = 4.5 mixes passes
    // at 2 and 2 with passes at 2.5 and 2.5.
    fractional(s, ceilBlur, c);
    mixTowards(destination, ceilBlur, f);
}
} // namespace

void boxBlurRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r)
{
    if (!(r >= 1.0f)) // NaN too
    {
        copyUnlessSame(source, destination);
        return;
    }
    auto copy = copyIfSame(source, destination);
    boxBlurPlanes<4>(rgbaPlanes(copy ? *copy : source, destination, halfWidthOf(r)));
}

void boxBlurRgbaAlphaWeighted(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r)
{
    if (!(r >= 1.0f)) // NaN too
    {
        copyUnlessSame(source, destination);
        return;
    }
    auto copy = copyIfSame(source, destination);
    const BlurPlanes p = rgbaPlanes(copy ? *copy : source, destination, halfWidthOf(r));
    if (p.span.isEmpty())
        return;
    // The bands cover rows 0 to p.height directly, since this job has no clip to offset them by.
    runInBands(p.height, std::max(32, 2 * p.halfWidth), [&](int y0, int y1) { weightedBlurBand(p, y0, y1); });
}

void boxBlurAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float r, const SxRect* clip)
{
    if (!(r >= 1.0f)) // NaN too
    {
        copyUnlessSame(source, destination);
        return;
    }
    auto copy = copyIfSame(source, destination);
    const SxImageAlphaByte& s = copy ? *copy : source;
    BlurPlanes p{s.data,
                 static_cast<size_t>(s.width),
                 destination.data,
                 static_cast<size_t>(destination.width),
                 std::min(s.width, destination.width),
                 std::min(s.height, destination.height),
                 0,
                 {}};
    p.halfWidth = limitHalfWidth(halfWidthOf(r), p.width, p.height);
    // The clip narrows only the pixels written. The worked area stays whole, so windows at the
    // clip's edge still see their neighbours outside it.
    p.span = intersectWithImage(clip, p.width, p.height);
    boxBlurPlanes<1>(p);
}

void boxBlurRgbaFractional(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r)
{
    fractionalBlur(source, destination, r,
                   [](const SxImageRgbaBytes& s, SxImageRgbaBytes& d, float radius) { boxBlurRgba(s, d, radius); });
}

void boxBlurAlphaFractional(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float r)
{
    // A lambda is needed because the default clip argument is lost when a function is passed as a
    // value.
    fractionalBlur(source, destination, r,
                   [](const SxImageAlphaByte& s, SxImageAlphaByte& d, float radius)
                   { boxBlurAlpha(s, d, radius, nullptr); });
}

void boxBlurRgbaBlended(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r)
{
    blendedBlur(source, destination, r, boxBlurRgbaFractional);
}

void boxBlurAlphaBlended(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float r)
{
    blendedBlur(source, destination, r, boxBlurAlphaFractional);
}
