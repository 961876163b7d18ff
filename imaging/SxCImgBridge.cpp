/*
 * Carries images between the interleaved byte format used here and CImg's planar one, and runs
 * CImg filters on them. A filter typically splits an image into planes, works on those, and writes
 * the result back only after the CImg steps have succeeded, so a failure leaves the image as it
 * was. CImg calls that may throw go through cimgGuarded, whose result decides whether to go on.
 * The bilateral blur rebuilds CImg's grid method in parallel steps, and the tensor functions
 * return a three-channel field or an empty one.
 */
#include "imaging/SxCImgBridge.h"

#include "foundation/SxParallel.h"
#include "foundation/SxRect.h"
#include "imaging/SxCImgSupport.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Takes 0..1 to 0..255 by truncation, so 0.5 gives 127. The first test is written so that NaN also
// ends at 0, and the upper bound is checked before the cast because an out-of-range float has no
// defined integer value.
inline uint8_t floatToByte(float v) noexcept
{
    const float s = v * 255.0f;
    if (!(s > 0.0f))
        return 0;
    return s >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(s));
}

/** Size of one CImg plane. */
inline size_t planeSize(int w, int h) noexcept
{
    // Widened before multiplying, so a large image does not overflow int.
    return static_cast<size_t>(w) * static_cast<size_t>(h);
}

/** Copies R, G, B (and alpha when planes is 4) of the image into planes of the CImg buffer, with
    convert(byte) giving each value. */
template <typename T, typename Convert>
void splitChannels(const SxImageRgbaBytes& image, T* out, int planes, Convert&& convert)
{
    // The buffer must already hold planes * width * height values. In a 4 x 3 image a plane has 12
    // values, so pixel (1, 2) puts red at 9, green at 21, blue at 33 and alpha at 45.
    const int w = image.width;
    const size_t plane = planeSize(w, image.height);
    runInBands(image.height, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       // Pixels are stored as A, R, G, B, hence alpha at s[0] and red at s[1].
                       const uint8_t* s = image.getLinePointer(y);
                       T* r = out + static_cast<size_t>(y) * static_cast<size_t>(w);
                       T* g = r + plane;
                       T* b = g + plane;
                       T* a = planes > 3 ? b + plane : nullptr;
                       for (int x = 0; x < w; ++x, s += 4)
                       {
                           r[x] = convert(s[1]);
                           g[x] = convert(s[2]);
                           b[x] = convert(s[3]);
                           if (a != nullptr)
                               a[x] = convert(s[0]);
                       }
                   }
               });
}

/** Writes R, G, B (and alpha when withAlpha) from the first planes of a CImg image into the
    overlap with the image; alpha becomes fixedAlpha when that is 0..255. */
template <typename T, typename Convert>
void mergeChannels(const cimg_library::CImg<T>& planes, SxImageRgbaBytes& image, bool withAlpha, int fixedAlpha,
                   Convert&& convert)
{
    // Too few planes would make the pointers below run past the buffer, so such input leaves the
    // image untouched.
    if (image.data == nullptr || planes.is_empty() || planes.spectrum() < (withAlpha ? 4 : 3))
        return;
    const int w = std::min(image.width, planes.width());
    const int h = std::min(image.height, planes.height());
    // The step between planes comes from the CImg image's full size, not from the overlap; the two
    // differ when the images differ in size.
    const size_t plane = planeSize(planes.width(), planes.height());
    runInBands(h, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* d = image.getLinePointer(y);
                       const T* r = planes.data() + static_cast<size_t>(y) * static_cast<size_t>(planes.width());
                       const T* g = r + plane;
                       const T* b = g + plane;
                       const T* a = withAlpha ? b + plane : nullptr;
                       for (int x = 0; x < w; ++x, d += 4)
                       {
                           d[1] = convert(r[x]);
                           d[2] = convert(g[x]);
                           d[3] = convert(b[x]);
                           // Alpha from the planes wins over fixedAlpha, and with neither the
                           // image keeps its own alpha.
                           if (a != nullptr)
                               d[0] = convert(a[x]);
                           else if (fixedAlpha >= 0)
                               d[0] = static_cast<uint8_t>(fixedAlpha);
                       }
                   }
               });
}

/** CImg's _linear_atXYZ of a grid at one position for channels 0 and 1 at once: the same clamping,
    corners and expression, so the same floats as two calls, with the position worked out once. */
inline void linearAtXYZ2(const SxCImgFloat& grid, float fx, float fy, float fz, float& out0, float& out1) noexcept
{
    // Positions are held inside the grid, so the truncation to unsigned below never sees a
    // negative number.
    const float nfx = cimg_library::cimg::cut(fx, 0, grid.width() - 1);
    const float nfy = cimg_library::cimg::cut(fy, 0, grid.height() - 1);
    const float nfz = cimg_library::cimg::cut(fz, 0, grid.depth() - 1);
    const auto x = static_cast<unsigned int>(nfx), y = static_cast<unsigned int>(nfy),
               z = static_cast<unsigned int>(nfz);
    const float dx = nfx - static_cast<float>(x), dy = nfy - static_cast<float>(y), dz = nfz - static_cast<float>(z);
    // The upper neighbour is taken only when there is a fraction to blend. In a grid 10 wide, fx =
    // 9 gives dx = 0 and nx = 9, so nothing past the last cell is read.
    const unsigned int nx = dx > 0 ? x + 1 : x, ny = dy > 0 ? y + 1 : y, nz = dz > 0 ? z + 1 : z;
    const size_t w = static_cast<size_t>(grid.width());
    const size_t wh = w * static_cast<size_t>(grid.height());
    const size_t whd = wh * static_cast<size_t>(grid.depth());
    // The letters stand for x, y and z in that order: c is the lower cell, n the next one, so ncc
    // is the neighbour in x only.
    const size_t ccc = x + y * w + z * wh, ncc = nx + y * w + z * wh, cnc = x + ny * w + z * wh,
                 nnc = nx + ny * w + z * wh, ccn = x + y * w + nz * wh, ncn = nx + y * w + nz * wh,
                 cnn = x + ny * w + nz * wh, nnn = nx + ny * w + nz * wh;
    auto interpolate = [&](const float* d)
    {
        const float Iccc = d[ccc], Incc = d[ncc], Icnc = d[cnc], Innc = d[nnc], Iccn = d[ccn], Incn = d[ncn],
                    Icnn = d[cnn], Innn = d[nnn];
        // Keep the order of the terms: a regrouped sum is equal on paper but can round to other
        // floats and so to other bytes.
        return Iccc +
               (Incc - Iccc +
                (Iccc + Innc - Icnc - Incc + (Iccn + Innn + Icnc + Incc - Icnn - Incn - Iccc - Innc) * dz) * dy +
                (Iccc + Incn - Iccn - Incc) * dz) *
                   dx +
               (Icnc - Iccc + (Iccc + Icnn - Iccn - Icnc) * dz) * dy + (Iccn - Iccc) * dz;
    };
    out0 = interpolate(grid.data());
    // Channel 1 begins one whole width * height * depth block after channel 0, so the same corner
    // offsets serve both. The grid must have at least two channels.
    out1 = interpolate(grid.data() + whd);
}

/** grid.blur(sx, sy, 0, true).blur(0, 0, sr, false), as CImg computes it, split over the cores.
    Every recursive filter runs along lines that do not touch each other, so the lines can go to
    different threads: the spatial blur plane by plane (each (range, channel) plane is a contiguous
    2-D image), the range blur on contiguous copies of bands of grid rows. False when CImg failed. */
bool blurBilateralGrid(SxCImgFloat& grid, float sigmaX, float sigmaY, float sigmaR)
{
    const int bx = grid.width(), by = grid.height(), br = grid.depth(), channels = grid.spectrum();
    std::atomic<bool> failed{false};
    // Each p names one range slice of one channel: with br = 40, p = 45 is slice 5 of channel 1.
    sxParallelBands(br * channels, 1,
                    [&](int p0, int p1)
                    {
                        for (int p = p0; p < p1 && !failed; ++p)
                        {
                            // The last argument makes this a shared view, so the blur writes
                            // straight into the grid. The slices do not overlap, so threads never
                            // write the same cells.
                            SxCImgFloat plane(grid.data(0, 0, p % br, p / br), static_cast<unsigned int>(bx),
                                              static_cast<unsigned int>(by), 1, 1, true);
                            if (!cimgGuarded("bilateral blur", [&] { plane.blur(sigmaX, sigmaY, 0.0f, true); }))
                                failed = true;
                        }
                    });
    // The range blur needs the finished spatial blur as its input, so the two stages cannot be
    // merged into one loop over bands.
    if (failed)
        return false;
    // Aims at bands of about 65536 cells per channel: a grid of 40 x 40 cells in x and range gets
    // 40 rows to a band. The inner max avoids a division by zero.
    const int rowsPerBand = std::max(1, (1 << 16) / std::max(1, bx * br));
    sxParallelBands(by, rowsPerBand,
                    [&](int y0, int y1)
                    {
                        if (failed)
                            return;
                        if (!cimgGuarded("bilateral blur",
                                         [&]
                                         {
                                             // Crop bounds are inclusive, hence y1 - 1. The range
                                             // filter runs along depth only, so cutting the grid
                                             // between rows does not change its result, and each
                                             // band is drawn back over its own rows.
                                             SxCImgFloat band =
                                                 grid.get_crop(0, y0, 0, 0, bx - 1, y1 - 1, br - 1, channels - 1);
                                             band.blur(0.0f, 0.0f, sigmaR, false);
                                             grid.draw_image(0, y0, 0, 0, band);
                                         }))
                            failed = true;
                    });
    return !failed;
}

/** CImg's 2-D grid bilateral filter (blur_bilateral) of one byte plane guided by itself, with the
    splatting and slicing split over the cores: the same grid, the same blur of the grid (CImg's
    own) and the same interpolation (CImg's own), so the bytes equal CImg's single-threaded
    result. Splatting is split by grid rows, so no two bands add into one cell. False when CImg
    failed; the plane is then unchanged. The grid lives in storage, which the caller keeps from one
    plane to the next so that its pages are touched only once. */
bool bilateralGridPlane(unsigned char* plane, int w, int h, float sigmaS, float sigmaR, float samplingX,
                        float samplingY, float samplingR, std::vector<float>& storage)
{
    if (sigmaS == 0.0f)
        return true;
    const auto [minIt, maxIt] = std::minmax_element(plane, plane + planeSize(w, h));
    const unsigned char edgeMin = *minIt, edgeMax = *maxIt;
    // Leaving here also keeps edgeDelta above zero for the divisions below.
    if (edgeMin == edgeMax)
        return true; // a constant plane has nothing to preserve or smooth
    const float edgeDelta = static_cast<float>(edgeMax - edgeMin);
    // A negative sigma is a percentage, of the side for the spatial sigmas and of the plane's
    // value spread for the range: -2 on a side of 1000 gives 20.
    const float sigmaX = sigmaS >= 0.0f ? sigmaS : -sigmaS * static_cast<float>(w) / 100.0f;
    const float sigmaY = sigmaS >= 0.0f ? sigmaS : -sigmaS * static_cast<float>(h) / 100.0f;
    const float sigmaRange = sigmaR >= 0.0f ? sigmaR : -sigmaR * edgeDelta / 100.0f;
    // A sampling of 0 falls back to the sigma itself, one cell per sigma, with a floor that keeps
    // the divisor above zero.
    const float sx = samplingX != 0.0f ? samplingX : std::max(sigmaX, 1.0f);
    const float sy = samplingY != 0.0f ? samplingY : std::max(sigmaY, 1.0f);
    const float sr = samplingR != 0.0f ? samplingR : std::max(sigmaRange, edgeDelta / 256.0f);
    // The sigmas measured in grid cells, which is the unit in which the grid is blurred.
    const float derivedX = sigmaX / sx, derivedY = sigmaY / sy, derivedR = sigmaRange / sr;
    // Margins of about two sigmas plus a cell give the blur room around the data. With sx = 20 and
    // sigmaX = 40, derivedX is 2 and padX is 5; for w = 641 the grid is then 32 + 1 + 10 = 43
    // cells wide, and column 640 lands in cell 37.
    const int padX = static_cast<int>(2.0f * derivedX) + 1;
    const int padY = static_cast<int>(2.0f * derivedY) + 1;
    const int padR = static_cast<int>(2.0f * derivedR) + 1;
    const auto bx = static_cast<unsigned int>(static_cast<float>(w - 1) / sx + 1.0f + static_cast<float>(2 * padX));
    const auto by = static_cast<unsigned int>(static_cast<float>(h - 1) / sy + 1.0f + static_cast<float>(2 * padY));
    const auto br = static_cast<unsigned int>(edgeDelta / sr + 1.0f + static_cast<float>(2 * padR));

    // Two channels: the sum of the byte values in a cell, and the number of pixels that fell
    // there.
    const size_t cells = static_cast<size_t>(bx) * by * br * 2;
    if (!cimgGuarded("bilateral blur",
                     [&]
                     {
                         if (storage.size() < cells)
                             storage.resize(cells);
                     }))
        return false;
    // The storage still holds the previous plane's grid, and splatting adds to what is there, so
    // the cells must start at zero.
    std::fill_n(storage.data(), cells, 0.0f);
    // A view onto the storage, not a copy. The vector must not be resized while the grid is in
    // use.
    SxCImgFloat grid(storage.data(), bx, by, br, 2, true);

    // Cell indices and slice positions depend only on x, y or the value: computed once.
    std::vector<int> cellX(static_cast<size_t>(w)), cellY(static_cast<size_t>(h));
    std::vector<float> posX(static_cast<size_t>(w));
    int cellR[256];
    float posR[256];
    for (int x = 0; x < w; ++x)
    {
        cellX[static_cast<size_t>(x)] = static_cast<int>(cimg_library::cimg::round(static_cast<float>(x) / sx)) + padX;
        posX[static_cast<size_t>(x)] = static_cast<float>(x) / sx + static_cast<float>(padX);
    }
    for (int y = 0; y < h; ++y)
        cellY[static_cast<size_t>(y)] = static_cast<int>(cimg_library::cimg::round(static_cast<float>(y) / sy)) + padY;
    // Entries for values outside edgeMin..edgeMax may point outside the grid, but they are never
    // looked up, because the indices come from this plane's own bytes.
    for (int v = 0; v < 256; ++v)
    {
        const float edge = static_cast<float>(v);
        cellR[v] = static_cast<int>(cimg_library::cimg::round((edge - static_cast<float>(edgeMin)) / sr)) + padR;
        posR[v] = (edge - static_cast<float>(edgeMin)) / sr + static_cast<float>(padR);
    }

    // Rows that fall into one grid row go to one band: groupStart[i] is the first row of group i.
    std::vector<int> groupStart;
    // cellY never decreases with y, so rows of one grid row are neighbours. With sy = 3, rows 0
    // and 1 go to the first cell and rows 2 to 4 to the next, so the groups start at 0, 2, 5 and
    // so on.
    for (int y = 0; y < h; ++y)
        if (y == 0 || cellY[static_cast<size_t>(y)] != cellY[static_cast<size_t>(y - 1)])
            groupStart.push_back(y);
    // The end marker lets the last group use the same groupStart[g + 1] bound as the others.
    groupStart.push_back(h);
    const int groups = static_cast<int>(groupStart.size()) - 1;
    // Average rows in a group, used to turn the least rows per band into a number of groups.
    const int rowsPerGroup = std::max(1, h / groups);
    sxParallelBands(groups, std::max(1, sxMinRowsPerBand(w) / rowsPerGroup),
                    [&](int g0, int g1)
                    {
                        for (int y = groupStart[static_cast<size_t>(g0)]; y < groupStart[static_cast<size_t>(g1)]; ++y)
                        {
                            const unsigned char* row = plane + static_cast<size_t>(y) * static_cast<size_t>(w);
                            const int cy = cellY[static_cast<size_t>(y)];
                            for (int x = 0; x < w; ++x)
                            {
                                const unsigned char v = row[x];
                                const int cx = cellX[static_cast<size_t>(x)];
                                // Splatting uses the nearest cell, while the slicing below reads
                                // between cells. Value and count must go to the same cell, since
                                // their ratio is the mean.
                                grid(cx, cy, cellR[v], 0) += static_cast<float>(v);
                                grid(cx, cy, cellR[v], 1) += 1.0f;
                            }
                        }
                    });

    // The plane has only been read up to here, so giving up now leaves it as it was.
    if (!blurBilateralGrid(grid, derivedX, derivedY, derivedR))
        return false;

    sxParallelBands(h, sxMinRowsPerBand(w),
                    [&](int y0, int y1)
                    {
                        for (int y = y0; y < y1; ++y)
                        {
                            unsigned char* row = plane + static_cast<size_t>(y) * static_cast<size_t>(w);
                            const float fy = static_cast<float>(y) / sy + static_cast<float>(padY);
                            for (int x = 0; x < w; ++x)
                            {
                                // row[x] is looked up before it is overwritten and no pixel reads
                                // another one, so the plane can be sliced in place.
                                const float fr = posR[row[x]];
                                const float fx = posX[static_cast<size_t>(x)];
                                float value, weight;
                                linearAtXYZ2(grid, fx, fy, fr, value, weight);
                                // Both channels went through the same blur, so dividing them gives
                                // a weighted mean whatever the number of pixels nearby. A NaN
                                // takes the 0 branch below.
                                const float mean = value / weight;
                                // CImg converts the mean as it is; the range check only keeps that conversion defined.
                                row[x] = !(mean > 0.0f) ? 0 : (mean >= 255.0f ? 255 : static_cast<unsigned char>(mean));
                            }
                        }
                    });
    return true;
}
} // namespace

/** The common steps of the fitted fields, from three byte planes at the work size: CImg's tensors
    scaled by s of the source's w x h, brought back to w x h when asked. Empty on failure. */
SxCImgFloat cimgFittedTensors(SxCImgBytes& planes, int w, int h, float sigma, float alpha, bool resizeBack)
{
    // Measured from the source size, not from the work size, so a 2048 x 1024 source gives 2 even
    // when its planes were shrunk first.
    const float s = static_cast<float>(std::max(w, h)) / 1024.0f;
    SxCImgFloat field;
    const bool done = cimgGuarded("diffusion tensors",
                                  [&]
                                  {
                                      SxCImgFloat values(planes);
                                      // Frees the byte planes once they are held as floats, before
                                      // the tensors ask for more memory. The caller's planes are
                                      // therefore empty afterwards.
                                      planes.assign();
                                      field = values.get_diffusion_tensors(0.0f, 1.0f, alpha, sigma + 1.0f, false);
                                      field *= s;
                                      if (resizeBack)
                                          field = cimgResizeNearest(field, w, h);
                                  });
    // A 2-D tensor is symmetric and has three distinct values per pixel; a field of any other
    // shape is dropped so that callers need only test for empty.
    if (!done || field.spectrum() != 3)
        field.assign();
    return field;
}

void cimgFittedWorkSize(int w, int h, float limit, int& workWidth, int& workHeight)
{
    SxRect r(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    r.fitAspectInside(0.0f, 0.0f, limit, limit);
    // A very long, thin image can shrink to less than a pixel on its short side, so both sides are
    // held to at least 1.
    workWidth = std::max(1, static_cast<int>(r.right - r.left + 1.0f));
    workHeight = std::max(1, static_cast<int>(r.bottom - r.top + 1.0f));
}

//==================================================================================================
// Converters

SxCImgBytes alphaToCImg(const SxImageAlphaByte& mask)
{
    SxCImgBytes out;
    if (mask.data == nullptr)
        return out;
    // The pixels are copied, so the result does not depend on the mask afterwards. A null mask
    // gives an empty image.
    cimgGuarded("mask copy", [&] { out.assign(mask.data, mask.width, mask.height, 1, 1); });
    return out;
}

void alphaFromCImg(const SxCImgBytes& image, SxImageAlphaByte& mask)
{
    if (mask.data == nullptr || image.is_empty())
        return;
    // Only the common area is written; the rest of a larger mask keeps its values.
    const int w = std::min(mask.width, image.width());
    const int h = std::min(mask.height, image.height());
    for (int y = 0; y < h; ++y)
        std::copy_n(image.data(0, y), w, mask.getLinePointer(y));
}

SxCImgFloat alphaToCImgFloat(const SxImageAlphaByte& mask)
{
    SxCImgFloat out;
    if (mask.data == nullptr)
        return out;
    cimgGuarded("mask copy",
                [&]
                {
                    out.assign(mask.width, mask.height, 1, 1);
                    const size_t n = planeSize(mask.width, mask.height);
                    // Scales bytes to 0..1, the range floatToByte expects on the way back.
                    for (size_t i = 0; i < n; ++i)
                        out[i] = static_cast<float>(mask.data[i]) / 255.0f;
                });
    return out;
}

void alphaFromCImgFloat(const SxCImgFloat& image, SxImageAlphaByte& mask)
{
    if (mask.data == nullptr || image.is_empty())
        return;
    const int w = std::min(mask.width, image.width());
    const int h = std::min(mask.height, image.height());
    for (int y = 0; y < h; ++y)
    {
        const float* s = image.data(0, y);
        uint8_t* d = mask.getLinePointer(y);
        for (int x = 0; x < w; ++x)
            d[x] = floatToByte(s[x]);
    }
}

SxCImgBytes rgbaToCImgRgb(const SxImageRgbaBytes& image)
{
    SxCImgBytes out;
    if (image.data == nullptr)
        return out;
    // The split writes through a raw pointer, so it must run only after the planes were really
    // allocated.
    if (cimgGuarded("colour copy", [&] { out.assign(image.width, image.height, 1, 3); }))
        splitChannels(image, out.data(), 3, [](uint8_t v) { return v; });
    return out;
}

void rgbaFromCImgRgb(const SxCImgBytes& planes, SxImageRgbaBytes& image)
{
    // The -1 leaves the image's own alpha in place, as three planes carry none.
    mergeChannels(planes, image, false, -1, [](uint8_t v) { return v; });
}

SxCImgFloat rgbaToCImgFloatRgb(const SxImageRgbaBytes& image)
{
    SxCImgFloat out;
    if (image.data == nullptr)
        return out;
    if (cimgGuarded("colour copy", [&] { out.assign(image.width, image.height, 1, 3); }))
        splitChannels(image, out.data(), 3, [](uint8_t v) { return static_cast<float>(v) / 255.0f; });
    return out;
}

void rgbaFromCImgFloatRgb(const SxCImgFloat& planes, SxImageRgbaBytes& image)
{
    mergeChannels(planes, image, false, -1, floatToByte);
}

void rgbaFromCImgFloatOpaque(const SxCImgFloat& planes, SxImageRgbaBytes& image)
{
    // Sets alpha to 255, but only in the overlap; pixels beyond the planes keep theirs.
    mergeChannels(planes, image, false, 255, floatToByte);
}

//==================================================================================================
// Tensor fields

SxCImgFloat computeDiffusionTensorsFitted(const SxImageAlphaByte& grey, float sigma, float alpha, bool resizeBack,
                                          bool fullSize)
{
    if (grey.data == nullptr || grey.width <= 0 || grey.height <= 0)
        return {};
    const int w = grey.width, h = grey.height;
    int ww = w, wh = h;
    if (!fullSize)
        cimgFittedWorkSize(w, h, 1000.0f, ww, wh);
    SxCImgBytes planes;
    const bool made = cimgGuarded("diffusion tensors",
                                  [&]
                                  {
                                      // Nearest-neighbour resizing treats planes alike, so the grey plane is resized
                                      // once and then copied into the three planes the tensors sum over.
                                      const SxCImgBytes one(grey.data, static_cast<unsigned int>(w),
                                                            static_cast<unsigned int>(h), 1, 1, true);
                                      const SxCImgBytes small = cimgResizeNearest(one, ww, wh);
                                      planes.assign(static_cast<unsigned int>(ww), static_cast<unsigned int>(wh), 1, 3);
                                      for (int c = 0; c < 3; ++c)
                                          std::copy_n(small.data(), small.size(), planes.data(0, 0, 0, c));
                                  });
    if (!made)
        return {};
    // Passes the source size, which sets the strength and is also the size to return to. At full
    // size the field already has it, so no resize back is asked for.
    return cimgFittedTensors(planes, w, h, sigma, alpha, resizeBack && !fullSize);
}

SxCImgFloat computeDiffusionTensorsFittedRgba(const SxImageRgbaBytes& image, float sigma, float alpha, bool resizeBack,
                                              bool fullSize)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return {};
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return {};
    if (!fullSize)
    {
        int ww = 0, wh = 0;
        cimgFittedWorkSize(image.width, image.height, 1000.0f, ww, wh);
        // The resized planes replace the full-size ones, which need not be kept for the tensors.
        if (!cimgGuarded("diffusion tensors", [&] { planes = cimgResizeNearest(planes, ww, wh); }))
            return {};
    }
    return cimgFittedTensors(planes, image.width, image.height, sigma, alpha, resizeBack && !fullSize);
}

SxCImgFloat computeDiffusionTensors(const SxImageAlphaByte& grey)
{
    if (grey.data == nullptr || grey.width <= 0 || grey.height <= 0)
        return {};
    // Here the size scales the two smoothing amounts rather than the finished field: a longer side
    // of 1024 gives 1 and 1.1, one of 2048 gives 2 and 2.2. The grey values stay in 0..255.
    const float s = static_cast<float>(std::max(grey.width, grey.height)) / 1024.0f;
    SxCImgFloat field;
    cimgGuarded("diffusion tensors",
                [&]
                {
                    SxCImgFloat values(grey.width, grey.height, 1, 1);
                    const size_t n = planeSize(grey.width, grey.height);
                    for (size_t i = 0; i < n; ++i)
                        values[i] = static_cast<float>(grey.data[i]);
                    field = values.get_diffusion_tensors(0.0f, 1.0f, s, 1.1f * s, false);
                });
    if (field.spectrum() != 3)
        field.assign();
    return field;
}

//==================================================================================================
// Filters

void bilateralBlurRgba(SxImageRgbaBytes& image, float spatialSigma, float rangeSigma, float gridPercent, int passes)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || passes <= 0)
        return;
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;

    const int w = planes.width(), h = planes.height();
    // A negative sigma is a percentage of the longer side, so -2 on 1000 x 600 gives 20. It is
    // resolved here, which gives both axes the same sigma; left negative, each side would get its
    // own.
    const float sigma =
        spatialSigma >= 0.0f ? spatialSigma : static_cast<float>(std::max(w, h)) * spatialSigma / -100.0f;
    // A grid given in cells when g >= 0, else -g percent of each side (integer arithmetic).
    const float gf = -gridPercent;
    // The sign is turned around: a gridPercent of 10 gives g = -10, and a side of 800 then has 80
    // cells of 10 pixels. NaN and huge values become 0, which ends as a single cell.
    const int g = !(std::fabs(gf) < 1.0e6f) ? 0 : static_cast<int>(gf);
    auto cells = [g](int side)
    {
        // The product is formed in long long because side * g can exceed int, and at least one
        // cell is kept as the result is a divisor.
        const long long n = g >= 0 ? g : static_cast<long long>(side) * -g / 100;
        return static_cast<float>(std::max<long long>(n, 1));
    };
    const float samplingX = static_cast<float>(w) / cells(w);
    const float samplingY = static_cast<float>(h) / cells(h);
    constexpr float rangeCells = 32.0f;

    // Lives outside the loops so that one allocation serves each channel and pass.
    std::vector<float> grid;
    for (int pass = 0; pass < passes; ++pass)
    {
        const unsigned char* all = planes.data();
        const auto [lo, hi] = std::minmax_element(all, all + planes.size());
        // Measured again for each pass, as smoothing can narrow the values, and over all three
        // channels so that they share one step. Values spread over 0..255 give 256 / 32 = 8; the
        // added 1 keeps the step above zero.
        const float samplingR = (1.0f + static_cast<float>(*hi) - static_cast<float>(*lo)) / rangeCells;
        for (int c = 0; c < 3; ++c)
            if (!bilateralGridPlane(planes.data(0, 0, 0, c), w, h, sigma, rangeSigma, samplingX, samplingY, samplingR,
                                    grid))
                return;
    }
    rgbaFromCImgRgb(planes, image);
}

void recursiveBlurRgba(SxImageRgbaBytes& image, float sigma)
{
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;
    // A negative sigma is a percentage of the longer side, as in the bilateral blur.
    if (sigma < 0.0f)
        sigma = sigma * static_cast<float>(std::max(planes.width(), planes.height())) / -100.0f;
    // The third sigma acts along depth, which is 1 here, so it has no neighbours to mix.
    if (cimgGuarded("recursive blur", [&] { planes.blur(sigma, sigma, sigma, 1u, false); }))
        rgbaFromCImgRgb(planes, image);
}

void quantizeRgbaLevels(SxImageRgbaBytes& image, int levels)
{
    // 0 is CImg's to refuse (it throws, and the image stays); a negative count is no count at all.
    if (levels < 0)
        return;
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;
    // The second argument keeps the value range: the levels are spread over the values present
    // instead of being left as small level numbers.
    if (cimgGuarded("quantisation", [&] { planes.quantize(static_cast<unsigned int>(levels), true); }))
        rgbaFromCImgRgb(planes, image);
}

void resizeRgbaLanczos(SxImageRgbaBytes& image, float newWidth, float newHeight)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    auto toSize = [](float v)
    {
        // Truncates to a whole size. NaN and values of a million or more become 0, which is
        // refused below.
        if (!(std::fabs(v) < 1.0e6f))
            return 0;
        return static_cast<int>(v);
    };
    const int nw = toSize(newWidth), nh = toSize(newHeight);
    if (nw == 0 || nh == 0)
        return;
    // CImg reads a negative size as a percentage of the old one. A result our images cannot hold
    // is refused before CImg spends time on it.
    auto finalSize = [](int size, int old) { return size < 0 ? static_cast<long long>(-size) * old / 100 : size; };
    // Works out the size CImg will reach: -50 on a width of 400 gives 200. A percentage that
    // rounds down to nothing counts as 1.
    const long long fw = std::max(finalSize(nw, image.width), 1LL), fh = std::max(finalSize(nh, image.height), 1LL);
    if (fw * fh >= (1LL << 30))
        return;

    SxCImgBytes planes;
    if (!cimgGuarded("colour copy", [&] { planes.assign(image.width, image.height, 1, 4); }))
        return;
    splitChannels(image, planes.data(), 4, [](uint8_t v) { return v; });
    // The negative sizes go to CImg as they are. Method 6 is Lanczos, and alpha is resampled like
    // the colours.
    if (!cimgGuarded("Lanczos resize", [&] { planes.resize(nw, nh, 1, 4, 6, 0, 0.0f, 0.0f, 0.0f, 0.0f); }) ||
        planes.is_empty())
        return;

    // The image changes only now, after the last CImg step that can fail. No resampling is needed,
    // as the merge below overwrites each pixel, alpha included.
    image.resize(planes.width(), planes.height(), SxInterpolationMethod::noResample);
    // Confirms that the new size was really reached before the planes are written into it.
    if (image.data == nullptr || image.width != planes.width() || image.height != planes.height())
        return;
    mergeChannels(planes, image, true, -1, [](uint8_t v) { return v; });
}
