// Sampling, scaled drawing, blitting and resizing of colour images and masks.
//
// The scaled draws precompute, per destination column and per destination row, where in the source
// they read (indices and fractions), then run tight loops over contiguous rows; rows are split
// across the processors, which cannot change a byte since every destination row is computed alone.
#include "foundation/SxResampling.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixelArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace SxPixelArithmetic;
namespace Method = SxInterpolationMethod;

namespace
{
// The first comparison is false for NaN, so a NaN position comes out as low. Callers convert the
// result to int and use it as an index, which relies on this.
inline float clampFloat(float v, float low, float high) noexcept
{
    return v > low ? (v < high ? v : high) : low;
}

/** The cubic convolution kernel with a = -0.5. */
inline float cubicWeight(float t) noexcept
{
    // The kernel is symmetric, so the sign is dropped. It is 1 at 0 and falls to 0 at 1 and again
    // at 2, so the pieces join without a step and a whole-number position returns the sample
    // itself.
    t = std::fabs(t);
    if (t < 1.0f)
        return (1.5f * t - 2.5f) * t * t + 1.0f;
    if (t < 2.0f)
        return ((-0.5f * t + 2.5f) * t - 4.0f) * t + 2.0f;
    return 0.0f;
}

/** The weights of samples at -1, 0, 1 and 2 for a fraction f. */
inline void cubicWeights(float f, float w[4]) noexcept
{
    // The arguments are the distances from the read position to the four samples. For f = 0.5 the
    // weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1. The negative outer
    // weights can push a sum below 0 or above 255, so results must go through roundToByte.
    w[0] = cubicWeight(f + 1.0f);
    w[1] = cubicWeight(f);
    w[2] = cubicWeight(1.0f - f);
    w[3] = cubicWeight(2.0f - f);
}

/** The smooth four-sample blend that passes through p1 at t = 0 and p2 at t = 1. */
inline float smoothBlend(float p0, float p1, float p2, float p3, float t) noexcept
{
    // s rises from 0 to 1 with a flat slope at both ends and fades from the curve built around p1
    // to the one built around p2. Both curves give p1 at t = 0 and p2 at t = 1, so the fade does
    // not disturb the end values, and four equal samples return that same value.
    const float s = t * t * (3.0f - 2.0f * t);
    const float u = 1.0f - t;
    const float first = (p1 - (p0 + p2) * 0.5f) * (1.0f - t * t * t) + (p2 - p0) * (t + 1.0f) * 0.5f + p0;
    const float second = (p2 - (p1 + p3) * 0.5f) * (1.0f - u * u * u) + (p3 - p1) * t * 0.5f + p1;
    return first * (1.0f - s) + second * s;
}

inline uint8_t roundToByte(float v) noexcept
{
    // Adding a half and truncating rounds to nearest. The negated test also sends NaN to 0, and
    // the upper test saturates before the cast, since converting an out-of-range float to int is
    // undefined.
    v += 0.5f;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(int(v));
}

inline int clampIndex(int i, int size) noexcept
{
    // Needs a size of at least 1; a size of 0 would give index -1. The public samplers and scaled
    // draws turn away empty sources before they get here.
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

/** One destination column or row of an area average: source indices first..end-1 (those below 0
    count as zero but are counted), in the whole-number sense of "from trunc(a) while below m". */
struct Span
{
    int first = 0;
    int end = 0;
};

Span areaSpan(float a, float b, int sourceSize) noexcept
{
    // An empty or reversed interval is widened to one source pixel, so an enlarging draw still
    // finds something to read.
    if (b <= a)
        b = a + 1.0f;
    // The end is rounded up and limited to the source: a = 2.5, b = 5 and size 10 give 2..5, that
    // is pixels 2, 3 and 4. When a lies past the source, the max makes end equal to first, so the
    // count is 0 and not negative.
    const float limit = std::min(b, float(sourceSize));
    Span s;
    s.first = truncToInt(a);
    s.end = std::max(s.first, truncToInt(std::ceil(limit)));
    return s;
}

/** A bilinear read position: two neighbouring indices and the fraction between them. */
struct LinearTap
{
    int i0 = 0;
    int i1 = 0;
    float t = 0.0f;
};

/** The colour sampler's bilinear tap: the position clamped into the image first. */
LinearTap colourTap(float v, int size) noexcept
{
    // Clamping before the cast keeps i0 inside the image and t below 1. With size 4, a position of
    // 2.25 gives pixels 2 and 3 with t = 0.25, while 3.25 becomes 3. The last pixel has no
    // neighbour after it, so it is then read twice.
    v = clampFloat(v, 0.0f, float(size - 1));
    LinearTap tap;
    tap.i0 = int(v);
    tap.i1 = tap.i0 == size - 1 ? tap.i0 : tap.i0 + 1;
    tap.t = v - float(tap.i0);
    return tap;
}

inline void mixWithTap(uint8_t* out, const uint8_t* d, const uint8_t* s, const LinearTap& tap) noexcept
{
    // d is the sample at i0 and s the one at i1. The result is stored as bytes, so a bilinear read
    // rounds to bytes after the two horizontal blends and once more after the vertical one;
    // blending in another order could change the output.
    out[0] = mixChannel(d[0], s[0], tap.t);
    out[1] = mixChannel(d[1], s[1], tap.t);
    out[2] = mixChannel(d[2], s[2], tap.t);
    out[3] = mixChannel(d[3], s[3], tap.t);
}

inline const uint8_t* colourAt(const SxImageRgbaBytes& image, int x, int y) noexcept
{
    // No range check: x and y must already be valid indices, as the taps and clampIndex supply
    // them.
    return image.getLinePointer(y) + size_t(x) * 4;
}

/** The mask sampler's 8-bit fixed-weight tap: fraction in 256ths; indices kept inside the mask. */
struct FixedTap
{
    int i0 = 0;
    int i1 = 0;
    int w = 0;
};

FixedTap maskTap(float v, int size, bool clampFirst) noexcept
{
    FixedTap tap;
    // For 2.75 this gives index 2 and weight 192. clampFirst decides whether the fraction is
    // measured from the raw index or from the clamped one, so outside the mask w can leave 0..255:
    // position 12 in a size of 10 with clampFirst gives w = 768.
    int i = truncToInt(v);
    if (clampFirst)
        i = clampIndex(i, size);
    tap.w = truncToInt((v - float(i)) * 256.0f);
    i = clampIndex(i, size);
    tap.i0 = i;
    // Past the far end both indices are equal, so the two weights, which add up to 256, cancel to
    // the edge value however large w is. Below 0 the indices stay 0 and 1 and a negative w
    // extrapolates; maskBilinear limits that result.
    tap.i1 = i == size - 1 ? i : i + 1;
    return tap;
}

inline uint8_t maskBilinear(const SxImageAlphaByte& mask, const FixedTap& tx, const FixedTap& ty) noexcept
{
    const uint8_t* r0 = mask.getLinePointer(ty.i0);
    const uint8_t* r1 = mask.getLinePointer(ty.i1);
    // Adding 127 instead of 128 makes an exact half round down: samples 10 and 20 with w = 192
    // give 17.5, stored as 17.
    const int top = (r0[tx.i0] * (256 - tx.w) + r0[tx.i1] * tx.w + 127) / 256;
    const int bottom = (r1[tx.i0] * (256 - tx.w) + r1[tx.i1] * tx.w + 127) / 256;
    const int v = (ty.w * bottom + (256 - ty.w) * top + 127) >> 8;
    // The limit is needed because weights from positions outside the mask can be negative or above
    // 256, and a plain cast would wrap.
    return uint8_t(std::min(255, std::max(0, v)));
}

inline uint8_t maskBicubic(const SxImageAlphaByte& mask, float x, float y) noexcept
{
    // Fractions come from the raw position; the range check is applied to the sample indices
    // below, so the mask must have at least one pixel.
    const int x0 = truncToInt(x), y0 = truncToInt(y);
    float wx[4], wy[4];
    cubicWeights(x - float(x0), wx);
    cubicWeights(y - float(y0), wy);
    int cols[4];
    // Neighbours beyond an edge repeat the edge pixel: x = 0.3 in a mask 10 wide reads columns 0,
    // 0, 1 and 2. The columns are the same for the four rows, so they are worked out once.
    for (int i = 0; i < 4; ++i)
        cols[i] = clampIndex(x0 - 1 + i, mask.width);
    // Rows are summed across and then down in float, and the value is rounded once at the end, so
    // no precision is lost between the two passes.
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j)
    {
        const uint8_t* row = mask.getLinePointer(clampIndex(y0 - 1 + j, mask.height));
        float rowSum = 0.0f;
        for (int i = 0; i < 4; ++i)
            rowSum += wx[i] * float(row[cols[i]]);
        sum += wy[j] * rowSum;
    }
    return roundToByte(sum);
}

/** Inclusive destination bounds after clipping to an image. */
struct Bounds
{
    int x0, y0, x1, y1;
    bool isEmpty() const noexcept { return x1 < x0 || y1 < y0; }
};

Bounds clipToImage(float left, float top, float right, float bottom, int width, int height) noexcept
{
    // Left and top are limited from below only, right and bottom from above only. A rectangle
    // wholly outside therefore gives inverted bounds, which isEmpty reports: 20..30 in a width of
    // 10 becomes x0 = 20, x1 = 9. An image of width 0 gives x1 = -1 and is empty too.
    return {truncToInt(std::max(left, 0.0f)), truncToInt(std::max(top, 0.0f)),
            truncToInt(std::min(right, float(width - 1))), truncToInt(std::min(bottom, float(height - 1)))};
}

/** Runs fn(y) for every destination row of the bounds, rows split across the processors. */
template <typename Fn> void forEachDestinationRow(const Bounds& b, long long workPerPixel, Fn&& fn)
{
    if (b.isEmpty())
        return;
    // The work figure influences how rows are divided, not what is drawn. The product is taken in
    // 64 bits and capped at 2^30 so that the cast to int below cannot overflow.
    const long long workPerRow = std::min<long long>((long long)(b.x1 - b.x0 + 1) * workPerPixel, 1 << 30);
    sxParallelBands(b.y1 - b.y0 + 1, sxMinRowsPerBand(int(workPerRow)),
                    [&](int first, int end)
                    {
                        // Band limits count from 0, so b.y0 is added back. Bands may run at the
                        // same time: fn has to write to row y alone and must treat captured tables
                        // as read-only.
                        for (int y = b.y0 + first; y < b.y0 + end; ++y)
                            fn(y);
                    });
}

/** Blit shared by both image types: source rectangle to (dstX, dstY), clipped to both images. */
struct BlitPlan
{
    // Destination minus source position: destination column c reads source column c - ox, and row
    // r reads r - oy.
    int ox, oy;
    // Inclusive destination columns c0..c1 and rows r0..r1 that remain after clipping.
    int c0, c1, r0, r1;
    bool isEmpty() const noexcept { return c1 < c0 || r1 < r0; }
};

BlitPlan planBlit(int srcW, int srcH, int dstW, int dstH, float left, float top, float right, float bottom, float dstX,
                  float dstY) noexcept
{
    BlitPlan p;
    // The two positions are truncated separately before subtracting, so fractional inputs still
    // give a whole-pixel shift.
    p.ox = truncToInt(dstX) - truncToInt(left);
    p.oy = truncToInt(dstY) - truncToInt(top);
    p.c0 = std::max({truncToInt(dstX), 0, p.ox});
    // The three limits are the requested right edge, the last destination column and the place
    // where the last source column lands. With a source 10 wide, left 2, right 30, dstX 5 and a
    // destination 100 wide, ox is 3 and the columns are 5..12, which read source columns 2..9.
    p.c1 = std::min({p.ox + truncToInt(right), dstW - 1, p.ox + srcW - 1});
    p.r0 = std::max({truncToInt(dstY), 0, p.oy});
    p.r1 = std::min({p.oy + truncToInt(bottom), dstH - 1, p.oy + srcH - 1});
    return p;
}

/** The blit of either image type, Channels bytes a pixel; a plan covering both images whole is a
    plain copy. */
template <int Channels, typename Image>
void blitImage(Image& target, const Image& source, float left, float top, float right, float bottom, float dstX,
               float dstY) noexcept
{
    if (target.data == nullptr || source.data == nullptr)
        return;
    const BlitPlan p =
        planBlit(source.width, source.height, target.width, target.height, left, top, right, bottom, dstX, dstY);
    if (p.isEmpty())
        return;
    if (source.width == target.width && source.height == target.height && p.ox == 0 && p.oy == 0 && p.c0 == 0 &&
        p.r0 == 0 && p.c1 == target.width - 1 && p.r1 == target.height - 1)
    {
        target.copyFrom(source);
        return;
    }
    const size_t rowBytes = size_t(p.c1 - p.c0 + 1) * Channels;
    // Subtracting the offsets turns destination positions back into source positions. memmove is
    // used because source and target may be the same image, where the two pieces of a row can
    // overlap.
    for (int r = p.r0; r <= p.r1; ++r)
        std::memmove(target.getLinePointer(r) + size_t(p.c0) * Channels,
                     source.getLinePointer(r - p.oy) + size_t(p.c0 - p.ox) * Channels, rowBytes);
}

/** Nearest sampling into the bounds, Channels bytes a pixel: sourceX(i) and sourceY(j) give the
    source position of destination column i and row j; positions outside the source give 0. */
template <int Channels, typename Image, typename SourceX, typename SourceY>
void drawNearest(Image& target, const Image& source, const Bounds& b, SourceX&& sourceX, SourceY&& sourceY)
{
    // The bounds must not be empty, because a negative column count would turn into a huge vector
    // size. Both drawScaled methods return early in that case.
    const int columns = b.x1 - b.x0 + 1;
    std::vector<int> xs(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
    {
        // Source columns are found once and shared by the rows, with -1 marking a column outside.
        // Truncation goes towards zero, so a position such as -0.4 still counts as column 0.
        const int x = truncToInt(sourceX(b.x0 + i));
        xs[size_t(i)] = x >= 0 && x < source.width ? x : -1;
    }
    forEachDestinationRow(b, 1,
                          [&](int j)
                          {
                              const int y = truncToInt(sourceY(j));
                              uint8_t* d = target.getLinePointer(j) + size_t(b.x0) * Channels;
                              if (y < 0 || y >= source.height)
                              {
                                  // A row outside the source is cleared, not left as it was, in
                                  // line with what happens to single pixels outside it.
                                  std::memset(d, 0, size_t(columns) * Channels);
                                  return;
                              }
                              const uint8_t* row = source.getLinePointer(y);
                              for (int i = 0; i < columns; ++i, d += Channels)
                              {
                                  const int x = xs[size_t(i)];
                                  if (x < 0)
                                      std::memset(d, 0, Channels);
                                  else
                                      std::memcpy(d, row + size_t(x) * Channels, Channels);
                              }
                          });
}

/** Area average into the bounds, Channels bytes a pixel: each channel is the sum over the
    destination pixel's source span times float(1 / n); an empty span gives 0. */
template <int Channels, typename Image, typename SourceX, typename SourceY>
void drawAreaAverage(Image& target, const Image& source, const Bounds& b, long long workPerPixel, SourceX&& sourceX,
                     SourceY&& sourceY)
{
    const int columns = b.x1 - b.x0 + 1;
    std::vector<Span> spans(static_cast<size_t>(columns));
    // The last column also asks for the position one past itself to get its end. Spans are whole
    // pixels without partial weights, so neighbours can share one: with a step of 1.5, column 0
    // averages source pixels 0 and 1, and column 1 averages pixels 1 and 2.
    for (int i = 0; i < columns; ++i)
        spans[size_t(i)] = areaSpan(sourceX(b.x0 + i), sourceX(b.x0 + i + 1), source.width);
    forEachDestinationRow(b, workPerPixel,
                          [&](int j)
                          {
                              const Span rows = areaSpan(sourceY(j), sourceY(j + 1), source.height);
                              // Reading starts at 0, but the divisor below still uses rows.first,
                              // so the part of a span before the source darkens the average as if
                              // it held zeros.
                              const int firstRow = std::max(rows.first, 0);
                              uint8_t* d = target.getLinePointer(j) + size_t(b.x0) * Channels;
                              for (int i = 0; i < columns; ++i, d += Channels)
                              {
                                  const Span& cols = spans[size_t(i)];
                                  const long long n = (long long)(cols.end - cols.first) * (rows.end - rows.first);
                                  // areaSpan never returns an end below first, so this catches the
                                  // zero count of a span lying past the source and keeps the
                                  // reciprocal finite.
                                  if (n <= 0)
                                  {
                                      std::memset(d, 0, Channels);
                                      continue;
                                  }
                                  const int firstCol = std::max(cols.first, 0);
                                  // 32 bits hold about 16.8 million samples of 255, which bounds
                                  // the source area one destination pixel can average.
                                  uint32_t sum[Channels] = {};
                                  for (int y = firstRow; y < rows.end; ++y)
                                  {
                                      const uint8_t* p = source.getLinePointer(y) + size_t(firstCol) * Channels;
                                      for (int x = firstCol; x < cols.end; ++x, p += Channels)
                                          for (int c = 0; c < Channels; ++c)
                                              sum[c] += p[c];
                                  }
                                  // The product is truncated, not rounded: a sum of 511 over 2
                                  // samples gives 255. Dividing directly or rounding could change
                                  // output bytes.
                                  const float reciprocal = 1.0f / float(n);
                                  for (int c = 0; c < Channels; ++c)
                                      d[c] = uint8_t(int(float(sum[c]) * reciprocal));
                              }
                          });
}
} // namespace

//==================================================================================================
// Samplers

uint32_t SxImageRgbaBytes::sample(float x, float y, SxInterpolation method) const noexcept
{
    if (data == nullptr || width <= 0 || height <= 0)
        return 0;
    // With the position clamped first, x0 and y0 are valid indices, so the nearest branch needs no
    // check of its own. A point outside the image reads the edge.
    x = clampFloat(x, 0.0f, float(width - 1));
    y = clampFloat(y, 0.0f, float(height - 1));
    const int x0 = int(x), y0 = int(y);
    SxPixel result;
    // The channels are written through this pointer as out[0] to out[3]. That needs a to be the
    // first of four adjacent bytes of SxPixel, in the same order as the pixels in memory.
    uint8_t* out = &result.a;

    if (method == Method::nearest)
        return getPixel(x0, y0).toPacked();

    if (method == Method::bilinear)
    {
        // Blends across on the two neighbouring rows and then down between the results, with the
        // same taps as the bilinear branch of drawScaled.
        const LinearTap tx = colourTap(x, width), ty = colourTap(y, height);
        uint8_t top[4], bottom[4];
        mixWithTap(top, colourAt(*this, tx.i0, ty.i0), colourAt(*this, tx.i1, ty.i0), tx);
        mixWithTap(bottom, colourAt(*this, tx.i0, ty.i1), colourAt(*this, tx.i1, ty.i1), tx);
        mixWithTap(out, top, bottom, ty);
        return result.toPacked();
    }

    const float fx = x - float(x0), fy = y - float(y0);
    int cols[4], rows[4];
    // Neighbours outside repeat the edge: x = 4 in an image 5 wide reads columns 3, 4, 4 and 4.
    for (int i = 0; i < 4; ++i)
    {
        cols[i] = clampIndex(x0 - 1 + i, width);
        rows[i] = clampIndex(y0 - 1 + i, height);
    }

    if (method == Method::bicubic)
    {
        float wx[4], wy[4];
        cubicWeights(fx, wx);
        cubicWeights(fy, wy);
        // Channels are filtered independently in float, and roundToByte cuts off the overshoot
        // that the negative weights cause next to hard edges.
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int j = 0; j < 4; ++j)
            {
                float rowSum = 0.0f;
                for (int i = 0; i < 4; ++i)
                    rowSum += wx[i] * float(colourAt(*this, cols[i], rows[j])[c]);
                sum += wy[j] * rowSum;
            }
            out[c] = roundToByte(sum);
        }
        return result.toPacked();
    }

    // Methods not handled above end here, areaAverage and automatic included, since a single point
    // has no area to average. smoothBlend runs across each of the four rows and then down the four
    // results.
    for (int c = 0; c < 4; ++c)
    {
        float across[4];
        for (int j = 0; j < 4; ++j)
        {
            const auto p = [&](int i) { return float(colourAt(*this, cols[i], rows[j])[c]); };
            across[j] = smoothBlend(p(0), p(1), p(2), p(3), fx);
        }
        out[c] = roundToByte(smoothBlend(across[0], across[1], across[2], across[3], fy));
    }
    return result.toPacked();
}

uint8_t SxImageAlphaByte::sample(float x, float y, SxInterpolation method) const noexcept
{
    if (data == nullptr || width <= 0 || height <= 0)
        return 0;
    if (method == Method::nearest)
    {
        // The position becomes one index into the whole buffer, so the range test applies to the
        // index and not to x and y separately, and rows must lie width bytes apart. In a mask 10
        // wide, x = 3 and y = 2 read byte 23.
        const long long index = truncToInt(float(width) * y + x);
        return index >= 0 && index < (long long)width * height ? data[index] : 0;
    }
    if (method == Method::bilinear)
        return maskBilinear(*this, maskTap(x, width, false), maskTap(y, height, true));
    // One point has no area, so this reads the pixel it falls in. Positions outside give the edge
    // pixel here.
    if (method == Method::areaAverage)
        return getLinePointer(clampIndex(truncToInt(y), height))[clampIndex(truncToInt(x), width)];
    // Serves bicubic and also the methods not tested above, such as automatic.
    return maskBicubic(*this, x, y);
}

SxImageAlphaByte::BilinearTap SxImageAlphaByte::bilinearTapX(float x) const noexcept
{
    // Same clampFirst values as the bilinear branch of sample, false for columns and true for
    // rows. Passing these taps to sampleBilinear thus gives the byte that sample gives, while a
    // caller can reuse one tap along a whole row or column.
    const FixedTap t = maskTap(x, width, false);
    return {t.i0, t.i1, t.w};
}

SxImageAlphaByte::BilinearTap SxImageAlphaByte::bilinearTapY(float y) const noexcept
{
    const FixedTap t = maskTap(y, height, true);
    return {t.i0, t.i1, t.w};
}

uint8_t SxImageAlphaByte::sampleBilinear(const BilinearTap& column, const BilinearTap& row) const noexcept
{
    // Nothing is checked here: the mask must hold pixels, and the taps must come from a mask of
    // the same size because their indices are used directly.
    return maskBilinear(*this, FixedTap{column.i0, column.i1, column.w}, FixedTap{row.i0, row.i1, row.w});
}

//==================================================================================================
// Colour image: scaled drawing, blit, resize, crop

void SxImageRgbaBytes::drawScaled(const SxImageRgbaBytes& source, const SxRect& src, const SxRect& dst,
                                  SxInterpolation method) noexcept
{
    if (data == nullptr || source.data == nullptr || source.width <= 0 || source.height <= 0)
        return;

    // Equal truncated spans mean no scaling, so the draw becomes a plain blit whatever the method,
    // even one that is turned away further down. Source 0..9 onto 20..29 has span 9 on both sides.
    const int srcSpanW = truncToInt(src.right - src.left), srcSpanH = truncToInt(src.bottom - src.top);
    if (srcSpanW == truncToInt(dst.right - dst.left) && srcSpanH == truncToInt(dst.bottom - dst.top))
    {
        // The right edge is rebuilt from the truncated left edge plus the span. Truncating right
        // itself could add a column: 0.6 to 3.4 has span 2 and so ends at 2, whereas 3.4 truncates
        // to 3.
        blitFrom(source, src.left, src.top, float(truncToInt(src.left) + srcSpanW),
                 float(truncToInt(src.top) + srcSpanH), dst.left, dst.top);
        return;
    }

    // Edges are inclusive, so 1 is added to get pixel counts. The destination counts become
    // divisors below and must be positive.
    const int srcW = truncToInt(src.right - src.left + 1.0f), srcH = truncToInt(src.bottom - src.top + 1.0f);
    const int dstW = truncToInt(dst.right - dst.left + 1.0f), dstH = truncToInt(dst.bottom - dst.top + 1.0f);
    if (dstW <= 0 || dstH <= 0)
        return;
    // The widths alone decide: a draw that gets taller but not wider still averages.
    if (method == Method::automatic)
        method = dstW > srcW ? Method::bilinear : Method::areaAverage;
    // Scaled colour drawing has no cubic loop, so these two methods are drawn as bilinear. Other
    // values, noResample among them, leave the target unchanged.
    if (method == Method::bicubic || method == Method::colourBilinear)
        method = Method::bilinear;
    if (method != Method::nearest && method != Method::bilinear && method != Method::areaAverage)
        return;

    // Clipping limits which pixels are written but not the scale, which is taken from the
    // unclipped rectangles. A partly visible draw thus shows the same pixels as the matching part
    // of a full one.
    const Bounds b = clipToImage(dst.left, dst.top, dst.right, dst.bottom, width, height);
    if (b.isEmpty())
        return;
    const float sx = float(srcW) / float(dstW), sy = float(srcH) / float(dstH);
    // Positions are measured from the left edge of the pixels, not their centres. Drawing 4 pixels
    // onto 8 gives sx = 0.5: column 3 reads at 1.5, and column 7 reads at 3.5, which colourTap
    // limits to 3.
    const auto sourceX = [&](int i) { return (float(i) - dst.left) * sx + src.left; };
    const auto sourceY = [&](int j) { return (float(j) - dst.top) * sy + src.top; };
    const int columns = b.x1 - b.x0 + 1;

    if (method == Method::nearest)
    {
        drawNearest<4>(*this, source, b, sourceX, sourceY);
        return;
    }

    if (method == Method::bilinear)
    {
        // Column taps do not depend on the row, so they are computed once and then just read by
        // the parallel rows.
        std::vector<LinearTap> taps(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i)
            taps[size_t(i)] = colourTap(sourceX(b.x0 + i), source.width);
        forEachDestinationRow(b, 12,
                              [&](int j)
                              {
                                  const LinearTap ty = colourTap(sourceY(j), source.height);
                                  const uint8_t* r0 = source.getLinePointer(ty.i0);
                                  const uint8_t* r1 = source.getLinePointer(ty.i1);
                                  uint8_t* d = getLinePointer(j) + size_t(b.x0) * 4;
                                  for (int i = 0; i < columns; ++i, d += 4)
                                  {
                                      const LinearTap& tx = taps[size_t(i)];
                                      uint8_t top[4], bottom[4];
                                      mixWithTap(top, r0 + size_t(tx.i0) * 4, r0 + size_t(tx.i1) * 4, tx);
                                      mixWithTap(bottom, r1 + size_t(tx.i0) * 4, r1 + size_t(tx.i1) * 4, tx);
                                      mixWithTap(d, top, bottom, ty);
                                  }
                              });
        return;
    }

    // Estimates the bytes read per destination pixel: shrinking by 4 in both directions gives 4 *
    // 4 * 4 = 64. The lower limit of 1 keeps an enlarging draw from counting as almost free.
    const float averageWork = std::max(1.0f, sx) * std::max(1.0f, sy) * 4.0f;
    drawAreaAverage<4>(*this, source, b, (long long)averageWork, sourceX, sourceY);
}

void SxImageRgbaBytes::blitFrom(const SxImageRgbaBytes& source, float left, float top, float right, float bottom,
                                float dstX, float dstY) noexcept
{
    // Pixels are copied as they are, alpha included; nothing is blended with what the target held.
    blitImage<4>(*this, source, left, top, right, bottom, dstX, dstY);
}

void SxImageRgbaBytes::adoptPixelsOf(SxImageRgbaBytes& other) noexcept
{
    // The buffer is released with free, so it must come from the malloc family. other must be a
    // different image that owns its pixels, because this image marks itself as the owner from here
    // on.
    if (ownsData)
        std::free(data);
    data = other.data;
    width = other.width;
    height = other.height;
    ownsData = true;
    // Emptying other leaves the buffer with a single owner; otherwise it could be freed twice.
    other.data = nullptr;
    other.width = 0;
    other.height = 0;
    other.ownsData = false;
}

void SxImageRgbaBytes::resize(int newWidth, int newHeight, SxInterpolation method)
{
    if (swappedOut || newWidth < 0 || newHeight < 0)
        return;
    // The new size is drawn into a separate image and adopted at the end, so the old pixels stay
    // readable while drawing, and a failed allocation leaves this image unchanged. A size of 0 has
    // no buffer by nature and is let through.
    SxImageRgbaBytes resized(newWidth, newHeight);
    if (resized.data == nullptr && newWidth > 0 && newHeight > 0)
        return;
    // Settled here and not in drawScaled because equal widths differ: a change of height alone is
    // bilinear here, while drawScaled would average.
    if (method == Method::automatic)
        method = newWidth < width ? Method::areaAverage : Method::bilinear;
    // With noResample the image takes the new size but none of the old picture is drawn into it.
    if (method != Method::noResample)
        resized.drawScaled(*this, SxRect(0.0f, 0.0f, float(width - 1), float(height - 1)),
                           SxRect(0.0f, 0.0f, float(newWidth - 1), float(newHeight - 1)), method);
    adoptPixelsOf(resized);
}

void SxImageRgbaBytes::crop(float left, float top, float right, float bottom, SxInterpolation method)
{
    if (swappedOut)
        return;
    const SxRect whole(0.0f, 0.0f, float(width - 1), float(height - 1));
    SxRect covering = whole;
    // The whole picture is scaled to cover the box and its overhang is cut off, so this is not a
    // cut-out at the original scale. A 200 x 100 image and a box of 0..49 both ways give a
    // covering rectangle of -25..74 by 0..49.
    covering.fillAspectAround(left, top, right, bottom);
    const int newWidth = truncToInt(right - left + 1.0f), newHeight = truncToInt(bottom - top + 1.0f);
    if (newWidth < 0 || newHeight < 0)
        return;
    SxImageRgbaBytes cropped(newWidth, newHeight);
    if (cropped.data == nullptr && newWidth > 0 && newHeight > 0)
        return;
    // Clipping in drawScaled removes the overhang: in that example columns -25..-1 and 50..74 fall
    // outside the new 50 x 50 image.
    cropped.drawScaled(*this, whole, covering, method);
    adoptPixelsOf(cropped);
}

void SxImageRgbaBytes::shrinkToFit(float left, float top, float right, float bottom)
{
    // Right and bottom are the full width and height because fitAspectInside takes plain edge
    // differences as sizes.
    SxRect fitted(0.0f, 0.0f, float(width), float(height));
    fitted.fitAspectInside(left, top, right, bottom);
    const int w = truncToInt(fitted.right - fitted.left), h = truncToInt(fitted.bottom - fitted.top);
    // A fit that would enlarge is dropped: 400 x 200 in a 100 x 100 box becomes 100 x 50, but 40 x
    // 20 would become 100 x 50 and so keeps its size.
    if (w <= width && h <= height)
        resize(w, h, Method::automatic);
    else
        resize(width, height, Method::automatic);
}

void SxImageRgbaBytes::shrinkToFitLimits(float left, float top, float right, float bottom)
{
    // Unlike shrinkToFit this works with inclusive edges, hence the - 1 here and the + 1 when the
    // sizes are read back.
    const SxRect fitted =
        fitRectWithinLimits(SxRect(0.0f, 0.0f, float(width - 1), float(height - 1)), SxRect(left, top, right, bottom));
    const int w = truncToInt(fitted.right - fitted.left + 1.0f), h = truncToInt(fitted.bottom - fitted.top + 1.0f);
    if (w <= width && h <= height)
        resize(w, h, Method::automatic);
    else
        resize(width, height, Method::automatic);
}

void SxImageRgbaBytes::copyMaskRectAsGrey(const SxImageAlphaByte& mask, float left, float top, float right,
                                          float bottom, float dstX, float dstY) noexcept
{
    if (data == nullptr || mask.data == nullptr)
        return;
    const BlitPlan p = planBlit(mask.width, mask.height, width, height, left, top, right, bottom, dstX, dstY);
    // An empty plan needs no test, since these loops then run zero times.
    for (int r = p.r0; r <= p.r1; ++r)
    {
        const uint8_t* s = mask.getLinePointer(r - p.oy) + (p.c0 - p.ox);
        uint8_t* d = getLinePointer(r) + size_t(p.c0) * 4;
        // The mask value goes into the alpha byte as well, so a mask byte of 0 gives a fully
        // transparent pixel and 255 an opaque white one.
        for (int c = p.c0; c <= p.c1; ++c, ++s, d += 4)
            d[0] = d[1] = d[2] = d[3] = *s;
    }
}

void SxImageRgbaBytes::tileScaledFrom(const SxImageRgbaBytes& source, float scale) noexcept
{
    if (data == nullptr || source.data == nullptr || source.width <= 0 || source.height <= 0)
        return;
    const float sw = float(source.width), sh = float(source.height);
    std::vector<LinearTap> taps(static_cast<size_t>(width));
    // fmod wraps the position into one tile. With scale 2 and a source 4 wide, column 9 reads at
    // 4.5 mod 4 = 0.5, between pixels 0 and 1. Column 7 reads at 3.5, which is limited to 3, so
    // the last column is not blended with the start of the next tile.
    for (int x = 0; x < width; ++x)
        taps[size_t(x)] = colourTap(std::fmod(float(x) / scale, sw), source.width);
    forEachDestinationRow({0, 0, width - 1, height - 1}, 12,
                          [&](int y)
                          {
                              const LinearTap ty = colourTap(std::fmod(float(y) / scale, sh), source.height);
                              const uint8_t* r0 = source.getLinePointer(ty.i0);
                              const uint8_t* r1 = source.getLinePointer(ty.i1);
                              uint8_t* d = getLinePointer(y);
                              for (int x = 0; x < width; ++x, d += 4)
                              {
                                  const LinearTap& tx = taps[size_t(x)];
                                  uint8_t t[4], b[4];
                                  mixWithTap(t, r0 + size_t(tx.i0) * 4, r0 + size_t(tx.i1) * 4, tx);
                                  mixWithTap(b, r1 + size_t(tx.i0) * 4, r1 + size_t(tx.i1) * 4, tx);
                                  mixWithTap(d, t, b, ty);
                              }
                          });
}

void SxImageRgbaBytes::drawNinePatch(const SxImageRgbaBytes* const pieces[9], float scale, float l, float t, float r,
                                     float b) noexcept
{
    // A missing piece counts as 0 wide and 0 high, so its neighbours reach to the outer edge.
    // Pieces are numbered row by row: 0 to 2 on top, 3 to 5 in the middle, 6 to 8 at the bottom.
    const auto w = [&](int n) { return pieces[n] != nullptr ? float(pieces[n]->width) : 0.0f; };
    const auto h = [&](int n) { return pieces[n] != nullptr ? float(pieces[n]->height) : 0.0f; };
    // Inner borders are cut to whole pixels so that adjoining pieces meet without a gap.
    const auto tr = [](float v) { return float(truncToInt(v)); };
    const auto draw = [&](int n, float dl, float dt, float dr, float db)
    {
        if (pieces[n] != nullptr)
            drawScaled(*pieces[n], SxRect(0.0f, 0.0f, w(n) - 1.0f, h(n) - 1.0f), SxRect(dl, dt, dr, db),
                       Method::bilinear);
    };

    // Pieces meet on a shared line, and since edges are inclusive both draw it; the later one wins
    // because drawing overwrites. With piece 0 being 10 wide, scale 2 and l = 5, the line between
    // pieces 0 and 1 is column 25.
    const float topRight = tr(r - w(2) * scale);
    const float topBottom = tr(h(0) * scale + t);
    const float leftRight = tr(w(0) * scale + l);
    draw(0, l, t, leftRight, topBottom);
    draw(1, leftRight, t, topRight, topBottom);
    draw(2, topRight, t, tr(r), topBottom);

    // Piece 6 alone sets the top of the bottom row, as piece 0 sets the bottom of the top row, so
    // the corner pieces of a row should be equally high.
    const float bottomTop = tr(b - h(6) * scale);
    const float bottomLeftRight = tr(w(6) * scale + l);
    const float bottomRight = tr(r - w(8) * scale);
    draw(6, tr(l), bottomTop, bottomLeftRight, tr(b));
    draw(7, bottomLeftRight, bottomTop, bottomRight, tr(b));
    draw(8, bottomRight, bottomTop, tr(r), tr(b));

    draw(3, tr(l), topBottom, tr(w(3) * scale + l), bottomTop);
    draw(5, tr(r - w(5) * scale), tr(h(2) * scale + t), tr(r), bottomTop);
    // The centre takes its borders from the four side pieces 1, 3, 5 and 7, not from the corners,
    // and is drawn last, so it overwrites the lines it shares with them.
    draw(4, tr(w(3) * scale + l), tr(h(1) * scale + t), tr(r - w(5) * scale), tr(b - h(7) * scale));
}

//==================================================================================================
// Mask: scaled drawing, blit, resize

void SxImageAlphaByte::drawScaled(const SxImageAlphaByte& source, const SxRect& src, const SxRect& dst,
                                  SxInterpolation method) noexcept
{
    if (data == nullptr || source.data == nullptr || source.width <= 0 || source.height <= 0)
        return;
    // Edges are cut to whole pixels before anything else, so fractional rectangles behave like
    // their truncated ones. The colour version keeps the fractions in its source positions.
    const int sL = truncToInt(src.left), sT = truncToInt(src.top), sR = truncToInt(src.right),
              sB = truncToInt(src.bottom);
    const int dL = truncToInt(dst.left), dT = truncToInt(dst.top), dR = truncToInt(dst.right),
              dB = truncToInt(dst.bottom);
    if (sR - sL == dR - dL && sB - sT == dB - dT)
    {
        blitFrom(source, float(sL), float(sT), float(sR), float(sB), float(dL), float(dT));
        return;
    }
    if (method == Method::automatic)
        method = dR - dL > sR - sL ? Method::bilinear : Method::areaAverage;
    // Masks have a real bicubic loop, unlike colour images. The remaining methods, colourBilinear
    // and noResample among them, draw nothing.
    if (method != Method::nearest && method != Method::bilinear && method != Method::bicubic &&
        method != Method::areaAverage)
        return;

    const Bounds b = clipToImage(float(dL), float(dT), float(dR), float(dB), width, height);
    if (b.isEmpty())
        return;
    // End point onto end point. A destination one pixel wide or high would divide by zero; its
    // divisor is 1 like the point samplers', so it reads the source span from its first column.
    const float scaleX = float(sR - sL) / float(std::max(1, dR - dL));
    const float scaleY = float(sB - sT) / float(std::max(1, dB - dT));
    // The scale divides edge differences, not pixel counts, so the last column lands exactly on
    // the last source position: 0..4 onto 0..8 has scale 0.5, and column 8 reads at 4.
    const auto sourceX = [&](int i) { return float(i - dL) * scaleX + float(sL); };
    const auto sourceY = [&](int j) { return float(j - dT) * scaleY + float(sT); };
    const int columns = b.x1 - b.x0 + 1;

    if (method == Method::nearest)
    {
        drawNearest<1>(*this, source, b, sourceX, sourceY);
        return;
    }

    if (method == Method::bilinear)
    {
        std::vector<FixedTap> taps(static_cast<size_t>(columns));
        // The clampFirst values match those in sample, so a drawn pixel equals a bilinear sample
        // taken at the same source position.
        for (int i = 0; i < columns; ++i)
            taps[size_t(i)] = maskTap(sourceX(b.x0 + i), source.width, false);
        forEachDestinationRow(b, 4,
                              [&](int j)
                              {
                                  const FixedTap ty = maskTap(sourceY(j), source.height, true);
                                  uint8_t* d = getLinePointer(j) + b.x0;
                                  for (int i = 0; i < columns; ++i)
                                      d[i] = maskBilinear(source, taps[size_t(i)], ty);
                              });
        return;
    }

    if (method == Method::bicubic)
    {
        forEachDestinationRow(b, 24,
                              [&](int j)
                              {
                                  const float y = sourceY(j);
                                  uint8_t* d = getLinePointer(j) + b.x0;
                                  for (int i = 0; i < columns; ++i)
                                      d[i] = maskBicubic(source, sourceX(b.x0 + i), y);
                              });
        return;
    }

    // Like the colour estimate but without the factor 4, as a mask has one channel.
    const float averageWork = std::max(1.0f, scaleX) * std::max(1.0f, scaleY);
    drawAreaAverage<1>(*this, source, b, (long long)averageWork, sourceX, sourceY);
}

void SxImageAlphaByte::blitFrom(const SxImageAlphaByte& source, float left, float top, float right, float bottom,
                                float dstX, float dstY) noexcept
{
    blitImage<1>(*this, source, left, top, right, bottom, dstX, dstY);
}

namespace
{
/** The whole of source drawn over the whole of resized, as SxImageAlphaByte::resize draws it. */
void drawResized(SxImageAlphaByte& resized, const SxImageAlphaByte& source, SxInterpolation method)
{
    if (method == Method::automatic && resized.width != source.width)
        method = resized.width > source.width ? Method::areaAverage : Method::bilinear;
    // The rectangles end at width and height, one past the last pixel, so that the scale in
    // drawScaled is the exact size ratio: 100 to 50 gives 2, and column 49 reads at 98. Clipping
    // removes the extra column and row.
    if (method != Method::noResample)
        resized.drawScaled(source, SxRect(0.0f, 0.0f, float(source.width), float(source.height)),
                           SxRect(0.0f, 0.0f, float(resized.width), float(resized.height)), method);
}
} // namespace

SxImageAlphaByte* SxImageAlphaByte::createResized(int newWidth, int newHeight, SxInterpolation method) const
{
    if (newWidth < 0 || newHeight < 0)
        return nullptr;
    // The caller owns the returned object. nullptr stands for a negative size only; when the new
    // mask got no buffer it is still returned, so its data has to be checked as well.
    auto* resized = new SxImageAlphaByte(newWidth, newHeight);
    if (resized->data != nullptr)
        drawResized(*resized, *this, method);
    return resized;
}

void SxImageAlphaByte::resize(int newWidth, int newHeight, SxInterpolation method)
{
    if (newWidth < 0 || newHeight < 0)
        return;
    // Drawing goes into a local mask first, so a failed allocation leaves this one as it was.
    SxImageAlphaByte resized(newWidth, newHeight);
    if (resized.data == nullptr && newWidth > 0 && newHeight > 0)
        return;
    drawResized(resized, *this, method);
    adopt(resized.data, newWidth, newHeight);
    // adopt has handed the buffer to this mask; emptying the local one keeps its end of scope from
    // affecting that buffer.
    resized.data = nullptr;
    resized.width = resized.height = 0;
}

//==================================================================================================
// Rectangles and tile copies

void SxRect::fillAspectAround(float targetLeft, float targetTop, float targetRight, float targetBottom) noexcept
{
    // c and d are this rectangle's width and height in whole pixels, e and f the target's height
    // and width, with 1 added for the inclusive edges.
    const double c = std::trunc(double(right) - double(left) + 1.0);
    const double d = std::trunc(double(bottom) - double(top) + 1.0);
    if (c == 0.0 || d == 0.0)
        return;
    const double e = std::trunc(double(targetBottom) - double(targetTop) + 1.0);
    const double f = std::trunc(double(targetRight) - double(targetLeft) + 1.0);
    const double k = c / d;
    // g is the height that goes with the full target width. If it is too small, the target height
    // is used and the width h follows from the ratio k. A 100 x 100 rectangle around a 200 x 50
    // target gives g = 200, so it becomes 200 x 200.
    double g = f / k;
    double h;
    if (e > g)
    {
        g = e;
        h = k * e;
    }
    else
        h = f;
    // Half of the excess goes to each side; in that example the top lies (200 - 50) / 2 = 75 above
    // the target. An odd excess leaves fractional edges, which are kept.
    const double newLeft = double(targetLeft) - (h - f) / 2.0;
    const double newTop = double(targetTop) - (g - e) / 2.0;
    left = float(newLeft);
    top = float(newTop);
    right = float(newLeft + h - 1.0);
    bottom = float(newTop + g - 1.0);
}

SxRect fitRectWithinLimits(const SxRect& source, const SxRect& limits) noexcept
{
    const int sw = truncToInt(source.right - source.left + 1.0f), sh = truncToInt(source.bottom - source.top + 1.0f);
    const int lw = truncToInt(limits.right - limits.left + 1.0f), lh = truncToInt(limits.bottom - limits.top + 1.0f);
    SxRect result = source;
    // An empty source, or one already within both limits, is returned unchanged.
    if (sw <= 0 || sh <= 0 || !(sw > lw || lh < sh))
        return result;
    const float k = float(sw) / float(sh);
    int newWidth, newHeight;
    if (k > 1.0f)
    {
        newHeight = lh;
        newWidth = truncToInt(float(lh) * k);
    }
    else
    {
        newWidth = lw;
        newHeight = truncToInt(float(lw) / k);
    }
    // If either side would exceed the source, both go back to the source size, so the result never
    // has more pixels in a row or column than the source.
    if (newWidth > sw || newHeight > sh)
    {
        newWidth = sw;
        newHeight = sh;
    }
    // The left and top edges stay where they were; only right and bottom move, with 1 taken off
    // for the inclusive edges.
    result.right = result.left + float(newWidth) - 1.0f;
    result.bottom = result.top + float(newHeight) - 1.0f;
    return result;
}

void copyImageRect(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float left, float top, float right,
                   float bottom, float dstX, float dstY) noexcept
{
    if (destination.data == nullptr || source.data == nullptr)
        return;
    const long long rowBytes = truncToInt((right - left + 1.0f) * 4.0f);
    // Offsets count bytes from the start of a row, four to a pixel, in 64 bits so that the
    // adjustments below cannot overflow.
    long long srcOffset = (long long)truncToInt(left) * 4;
    long long dstOffset = (long long)truncToInt(dstX) * 4;
    long long bytes = rowBytes;
    // Keep each row's block inside both rows.
    if (srcOffset < 0)
    {
        // Bytes cut off before the source row also move the destination start. With left -2, right
        // 5 and dstX 0, the 32 bytes shrink to 24, and they are written from byte 8 on.
        bytes += srcOffset;
        dstOffset -= srcOffset;
        srcOffset = 0;
    }
    // Tested after the source step, since that step may already have moved dstOffset to 0 or
    // beyond.
    if (dstOffset < 0)
    {
        bytes += dstOffset;
        srcOffset -= dstOffset;
        dstOffset = 0;
    }
    // Limits the block to what remains of both rows. A start beyond either row makes this 0 or
    // negative, and nothing is copied.
    bytes = std::min({bytes, (long long)source.width * 4 - srcOffset, (long long)destination.width * 4 - dstOffset});
    if (bytes <= 0)
        return;
    for (int row = std::max(truncToInt(top), 0); float(row) <= bottom && row < source.height; ++row)
    {
        const int dstRow = truncToInt(float(row) - top + dstY);
        // Skips instead of stopping, because rows above the destination can be followed by rows
        // inside it.
        if (dstRow < 0 || dstRow >= destination.height)
            continue;
        std::memmove(destination.getLinePointer(dstRow) + dstOffset, source.getLinePointer(row) + srcOffset,
                     size_t(bytes));
    }
}
