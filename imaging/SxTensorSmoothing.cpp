/*
 * Masks and RGBA images are smoothed in place here along a field of diffusion tensors, three
 * components per pixel. One route copies the picture into CImg planes, builds the field, runs
 * CImg's anisotropic blur inside cimgGuarded and copies the planes back only when that call
 * reports success. The other turns a mask into a 16-bit grid, sweeps it with an explicit diffusion
 * step and writes it back; colour images pass through it one channel at a time with a shared
 * field. In both routes the field must match the picture's width and height before pixels are
 * touched, since the sweeps index it without checks.
 */
#include "imaging/SxTensorSmoothing.h"

#include "foundation/SxGrids.h"
#include "imaging/SxCImgSupport.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxPhotocopy.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Ties radii and sweep counts to picture size: a longer side of 1024 gives 1.0, 512 gives 0.5 and
// 3072 gives 3.0.
float structureScale(int w, int h) noexcept
{
    return static_cast<float>(std::max(w, h)) / 1024.0f;
}

/** Tensors of one byte plane computed on a copy fitted into 1000 x 1000 (plus one), scaled by s,
    at full size. Throws as CImg does; empty when CImg gave nothing usable. */
SxCImgFloat fittedPlaneTensors(const SxCImgBytes& plane, float sigma, float alpha)
{
    int ww = 0, wh = 0;
    cimgFittedWorkSize(plane.width(), plane.height(), 1000.0f, ww, wh);
    SxCImgBytes small = cimgResizeNearest(plane, ww, wh);
    return cimgFittedTensors(small, plane.width(), plane.height(), sigma, alpha, true);
}

/** CImg's tensors of a full-size plane, not scaled. */
SxCImgFloat fullPlaneTensors(const SxCImgBytes& plane, float sigma)
{
    // The plane is converted to float first. Sharpness 0 and anisotropy 1 favour smoothing along
    // an edge over smoothing across it.
    return SxCImgFloat(plane).get_diffusion_tensors(0.0f, 1.0f, 0.0f, sigma + 1.0f, false);
}

// The mask functions return at once when this fails; later code counts on both sides being at
// least 1, for instance when w - 1 serves as the last column.
bool usableMask(const SxImageAlphaByte& mask) noexcept
{
    return mask.data != nullptr && mask.width > 0 && mask.height > 0;
}

/** The mask's own field for the explicit diffusion: a copy fitted into 700 x 700 (plus one),
    gradient and tensor blur 1.1, components times width / work width, back at full size. */
SxCImgFloat diffusionOwnField(const SxImageAlphaByte& mask)
{
    const int w = mask.width, h = mask.height;
    int ww = 0, wh = 0;
    cimgFittedWorkSize(w, h, 700.0f, ww, wh);
    // The final true makes the plane share the mask's memory instead of copying it, so the mask
    // must stay allocated while the plane is in use.
    const SxCImgBytes plane(mask.data, static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, 1, true);
    SxCImgFloat values(cimgResizeNearest(plane, ww, wh));
    SxCImgFloat field = values.get_diffusion_tensors(0.0f, 1.0f, 1.1f, 1.1f, false);
    // Frees the work copy before the full-size field is allocated, which lowers peak memory.
    values.assign();
    // Makes up for gradients measured on a smaller picture: a width of 1400 with a work width of
    // 700 doubles every component.
    field *= static_cast<float>(w) / static_cast<float>(ww);
    return cimgResizeNearest(field, w, h);
}

/** One pixel of a sweep: u plus 0.3 times the tensor-weighted second differences. */
inline uint16_t diffusedValue(const uint16_t* up, const uint16_t* row, const uint16_t* down, int x, int xm, int xp,
                              float gxx, float gxy, float gyy) noexcept
{
    // The 16-bit samples are widened to int, so the differences below can go negative without
    // wrapping. With u and its left neighbour at 1000, the right one at 2000, gxx 1 and the other
    // components 0, ixx is 1000 and the result is 1000 + 0.3 * 1000 = 1300.
    const int u = row[x];
    const float ixy = static_cast<float>(down[xp] + up[xm] - up[xp] - down[xm]) * 0.25f;
    const int ixx = row[xp] + row[xm] - 2 * u;
    const int iyy = down[x] + up[x] - 2 * u;
    const float v = static_cast<float>(u) +
                    0.3f * (2.0f * gxy * ixy + gxx * static_cast<float>(ixx) + gyy * static_cast<float>(iyy));
    // Written as a negation so that NaN also ends here; converting NaN to an integer would be
    // undefined.
    if (!(v > 0.0f))
        return 0;
    return v >= 65535.0f ? 65535 : static_cast<uint16_t>(static_cast<int>(v));
}

/** sweeps in-place sweeps over the grid in reading order, with the same bytes as one thread.

    A pixel (x, y) reads its left neighbour and the row above up to x + 1 as already updated and
    the row below as not yet: every pixel it depends on has a smaller u = x + 2y, every pixel that
    must wait for it a larger one. So the sweep is cut into tiles of rows r (kTileRows each) by
    ranges c of u (kTileSpan each); tile (r, c) needs only tiles (r, c - 1), (r - 1, c) and
    (r - 1, c - 1), and the tiles with one r + c run side by side, level after level. */
void diffusionSweeps(SxUShortGrid& grid, const SxCImgFloat& field, int sweeps)
{
    const int w = grid.width, h = grid.height;
    const size_t stride = static_cast<size_t>(w);
    // The components lie in separate planes one after another, so a single index y * w + x serves
    // all three. This needs a field of exactly w x h, one slice deep, with at least three
    // channels.
    const float* gxx = field.data(0, 0, 0, 0);
    const float* gxy = field.data(0, 0, 0, 1);
    const float* gyy = field.data(0, 0, 0, 2);

    // Updates row y from column x0 up to x1.
    auto runSpan = [&](int y, int x0, int x1)
    {
        uint16_t* row = grid.getLinePointer(y);
        // Outside the grid the row itself stands in for the missing neighbour row, just as xm and
        // xp are clamped to the first and last column.
        const uint16_t* up = y > 0 ? row - stride : row;
        const uint16_t* down = y < h - 1 ? row + stride : row;
        const size_t base = static_cast<size_t>(y) * stride;
        for (int x = x0; x < x1; ++x)
        {
            const int xm = x > 0 ? x - 1 : 0, xp = x < w - 1 ? x + 1 : w - 1;
            const size_t i = base + static_cast<size_t>(x);
            row[x] = diffusedValue(up, row, down, x, xm, xp, gxx[i], gxy[i], gyy[i]);
        }
    };

    constexpr int kTileRows = 128;
    constexpr int kTileSpan = 1024;
    // One more than the largest x + 2y. A 4000 x 3000 grid gives 9998, hence 10 spans, 24 tile
    // rows and 33 levels per sweep.
    const long long spanEnd = static_cast<long long>(w - 1) + 2LL * (h - 1) + 1;
    const int tileRows = (h + kTileRows - 1) / kTileRows;
    const int tileSpans = static_cast<int>((spanEnd + kTileSpan - 1) / kTileSpan);
    // Below 65536 pixels, or with one thread, plain reading order is used; a 256 x 256 grid is the
    // smallest square that is tiled.
    const bool serial = imagingThreadLimit() <= 1 || static_cast<long long>(w) * h < (1 << 16);
    auto runTile = [&](int r, int c)
    {
        for (int y = r * kTileRows; y < std::min(h, (r + 1) * kTileRows); ++y)
        {
            // Solves x + 2y = c * kTileSpan for x, so a tile's left border moves two pixels left
            // with each row down. For c = 1 and y = 100 the columns are 824 up to 1848, then
            // clipped to the grid; rows where nothing remains are skipped.
            const long long x0 = static_cast<long long>(c) * kTileSpan - 2LL * y;
            const int from = static_cast<int>(std::max(0LL, x0));
            const int to = static_cast<int>(std::min(static_cast<long long>(w), x0 + kTileSpan));
            if (from < to)
                runSpan(y, from, to);
        }
    };

    for (int s = 0; s < sweeps; ++s)
    {
        if (serial)
        {
            for (int y = 0; y < h; ++y)
                runSpan(y, 0, w);
            continue;
        }
        // A level may start only after the previous one has finished, so this relies on runInBands
        // returning when all its bands are done. The next sweep likewise begins after the last
        // level.
        for (int level = 0; level < tileRows + tileSpans - 1; ++level)
        {
            // Keeps the span index within 0..tileSpans - 1. With 24 tile rows and 10 spans, level
            // 12 covers rows 3 to 12, paired with spans 9 down to 0.
            const int firstRow = std::max(0, level - (tileSpans - 1));
            const int lastRow = std::min(tileRows - 1, level);
            runInBands(lastRow - firstRow + 1, 1,
                       [&](int b0, int b1)
                       {
                           for (int k = b0; k < b1; ++k)
                               runTile(firstRow + k, level - firstRow - k);
                       });
        }
    }
}
} // namespace

void smoothMaskAlongOwnTensors(SxImageAlphaByte& mask, float sigma, float alpha, int passes)
{
    if (!usableMask(mask))
        return;
    SxCImgBytes c = alphaToCImg(mask);
    if (c.is_empty())
        return;
    const bool done = cimgGuarded("anisotropic smoothing",
                                  [&]
                                  {
                                      // Taken once from the unsmoothed plane and reused, so later
                                      // passes keep following the original structure.
                                      const SxCImgFloat g = fittedPlaneTensors(c, sigma, alpha);
                                      c.blur_anisotropic(g, 30.0f, 1.1f, 75.0f, 1.1f, 0, true);
                                      for (int pass = 1; pass < passes; ++pass)
                                          c.blur_anisotropic(g, 30.0f, 2.0f, 135.0f, 0.65f, 0, true);
                                  });
    if (done)
        alphaFromCImg(c, mask);
}

void smoothRgbaAlongOwnTensors(SxImageRgbaBytes& image, float sigma, float alpha, int passes)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    // An empty field counts as failure and leaves the image alone.
    const SxCImgFloat g = computeDiffusionTensorsFittedRgba(image, sigma, alpha, true, false);
    SxCImgBytes c = rgbaToCImgRgb(image);
    if (g.is_empty() || c.is_empty())
        return;
    const bool done = cimgGuarded("anisotropic smoothing",
                                  [&]
                                  {
                                      for (int pass = 0; pass < std::max(passes, 1); ++pass)
                                          c.blur_anisotropic(g, 60.0f, 0.8f, 30.0f, 1.1f, 0, true);
                                  });
    if (done)
        rgbaFromCImgRgb(c, image);
}

void smoothMaskAlongTensorsPreset(SxImageAlphaByte& mask, float sigma, float cleanScale, bool clean, int strength,
                                  int passes)
{
    if (!usableMask(mask))
        return;
    const float s = structureScale(mask.width, mask.height);
    if (clean)
    {
        // The median reads from a copy because its output goes into the mask. Its radius is
        // truncated: a longer side of 3000 gives 2, anything below 1024 gives 0.
        const SxImageAlphaByte copy(mask);
        medianFilterAlpha(copy, mask, static_cast<int>(s));
        photocopyFilterAlpha(mask, mask, s * cleanScale, 1.0f, 0.2f, 0.2f);
    }
    // da is CImg's angular step in degrees, so a larger one traces fewer directions per pixel.
    const float da = strength == 2 ? 70.0f : (strength == 1 ? 95.0f : 130.0f);
    const float precision = strength == 2 || strength == 1 ? 1.1f : 0.65f;
    SxCImgBytes c = alphaToCImg(mask);
    if (c.is_empty())
        return;
    int ww = 0, wh = 0;
    cimgFittedWorkSize(mask.width, mask.height, 1000.0f, ww, wh);
    const bool done = cimgGuarded("anisotropic smoothing",
                                  [&]
                                  {
                                      // A work width below the mask's width means the copy was
                                      // really reduced; otherwise the field comes straight from
                                      // the full plane.
                                      SxCImgFloat g = ww < mask.width ? fittedPlaneTensors(c, sigma, 0.0f)
                                                                      : fullPlaneTensors(c, sigma);
                                      c.blur_anisotropic(g, 30.0f, 2.0f, da, precision, 0, true);
                                      for (int pass = 1; pass < passes; ++pass)
                                      {
                                          // Must precede the blur, which overwrites c: each
                                          // further pass follows the structure left by the one
                                          // before.
                                          g = fullPlaneTensors(c, sigma);
                                          c.blur_anisotropic(g, 30.0f, 2.0f, da, precision, 0, true);
                                      }
                                  });
    if (done)
        alphaFromCImg(c, mask);
}

void sharpenAndSmoothMaskAlongTensors(SxImageAlphaByte& mask, float sigma, float, bool equalize)
{
    if (!usableMask(mask))
        return;
    // The block below releases its copy before the CImg planes are allocated. The median radius is
    // 0 below a longer side of 1024, 1 from there and 2 from 3072.
    const float s = structureScale(mask.width, mask.height);
    {
        const SxImageAlphaByte copy(mask);
        medianFilterAlpha(copy, mask, static_cast<int>((s + 1.0f) * 0.5f));
    }
    const float g = s * 0.3f;
    SxCImgBytes c = alphaToCImg(mask);
    if (c.is_empty())
        return;
    // Applied once before the field is taken and again after the plane is reloaded from the
    // median-filtered mask, so the field and the pixels it steers are prepared alike.
    auto blurAndSharpen = [g](SxCImgBytes& planes)
    {
        planes.blur(g, g, 0.0f, 1u, false);
        planes.sharpen(4000.0f, false, 1.0f, 0.0f, 0.0f);
    };
    const bool done = cimgGuarded("anisotropic smoothing",
                                  [&]
                                  {
                                      blurAndSharpen(c);
                                      const SxCImgFloat field = fittedPlaneTensors(c, sigma, 0.0f);
                                      c.assign(mask.data, static_cast<unsigned int>(mask.width),
                                               static_cast<unsigned int>(mask.height), 1, 1);
                                      blurAndSharpen(c);
                                      c.blur_anisotropic(field, 30.0f, 0.8f, 30.0f, 1.1f, 0, true);
                                      if (equalize)
                                      {
                                          // Equalising keeps the result's own minimum and maximum,
                                          // so a range of 40..200 reaches 0..255 only through the
                                          // normalising that follows.
                                          c.equalize(256);
                                          c.normalize(0, 255);
                                      }
                                  });
    if (done)
        alphaFromCImg(c, mask);
}

void diffuseMaskAlongTensors(SxImageAlphaByte& mask, float amount, int, const SxCImgFloat* field)
{
    if (!usableMask(mask))
        return;
    const int w = mask.width, h = mask.height;
    if (field != nullptr && (field->is_empty() || field->spectrum() < 3))
        return;
    const float s = structureScale(w, h);
    // Float to int only when it fits: a huge or undefined amount runs no sweep.
    const float count = amount * 12.0f * s;
    // The negated test also rejects NaN, for which both comparisons are false.
    if (!(count > -1.0f && count < 1.0e6f))
        return;
    // Truncation goes toward zero: amount 1 on a longer side of 2048 gives 24 and so 25 sweeps,
    // while a count of -0.5 still gives one.
    const int sweeps = static_cast<int>(count) + 1;
    if (sweeps <= 0)
        return;
    // Holds a field computed or resized here and must outlive the sweeps, because g may point into
    // it. A caller's field that already fits is used directly, without a copy.
    SxCImgFloat own;
    const SxCImgFloat* g = field;
    const bool ready = cimgGuarded("tensor diffusion",
                                   [&]
                                   {
                                       if (field == nullptr)
                                           own = diffusionOwnField(mask);
                                       else if (field->width() != w || field->height() != h || field->depth() != 1)
                                           own = field->depth() == 1 ? cimgResizeNearest(*field, w, h)
                                                                     : cimgResizeNearest(field->get_slice(0), w, h);
                                       if (!own.is_empty())
                                           g = &own;
                                   });
    // Checked again because the steps above may have failed or yielded another shape, and
    // diffusionSweeps would then read outside the field.
    if (!ready || g == nullptr || g->spectrum() < 3 || g->width() != w || g->height() != h)
        return;
    SxUShortGrid grid(w, h);
    if (grid.data == nullptr)
        return;
    // A mask value of 100 starts as 25855 and comes back as 100 while the result stays within
    // 25600..25855.
    grid.setFromMask(mask);
    diffusionSweeps(grid, *g, sweeps);
    grid.writeToMask(mask);
}

void diffuseRgbaAlongTensors(SxImageRgbaBytes& image, float amount, int unused)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    // Starts as the grey picture for the field and is then reused as the buffer for each colour,
    // so the field has to be computed before the loop overwrites it.
    SxImageAlphaByte channel(image);
    const SxCImgFloat field = computeDiffusionTensors(channel);
    if (field.is_empty())
        return;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // Colours sit at bytes 1 to 3 of each pixel; byte 0 is never written. Sharing one field makes
    // the three channels follow the same edges.
    for (int c = 1; c <= 3; ++c)
    {
        for (size_t i = 0; i < count; ++i)
            channel.data[i] = image.data[i * 4 + static_cast<size_t>(c)];
        diffuseMaskAlongTensors(channel, amount, unused, &field);
        for (size_t i = 0; i < count; ++i)
            image.data[i * 4 + static_cast<size_t>(c)] = channel.data[i];
    }
}
