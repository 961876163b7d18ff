/*
 * Compares an image with a box-blurred copy of itself and turns the result into a mask, either as
 * a quotient put through levels or as a hard cut to 0 or 255. The blur is finished in an image of
 * its own before any destination row is written, which lets source and destination be the same
 * image. Row functions run on several cores at once, so they may touch only the rows handed to
 * them.
 */
#include "imaging/SxMaskContrast.h"

#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxLevels.h"

#include <algorithm>

namespace
{
// In grey levels: 12.75 at tolerance 0, 0 at tolerance 1, and 0.8 * 12.75 = 10.2 at 0.2. The clamp
// keeps it from going negative, which would turn flat areas black.
double thresholdOffset(float tolerance)
{
    return (1.0 - static_cast<double>(std::clamp(tolerance, 0.0f, 1.0f))) * 12.75;
}

// Byte 0 of a pixel is alpha, so colour starts at p[1]. The weights add up to 1, keeping the
// result on the same 0 to 255 scale as the offset.
inline float luminance(const uint8_t* p)
{
    return 0.218f * static_cast<float>(p[1]) + 0.718f * static_cast<float>(p[2]) + 0.064f * static_cast<float>(p[3]);
}

inline void blurFractional(const SxImageAlphaByte& source, SxImageAlphaByte& blurred, float radius)
{
    boxBlurAlphaFractional(source, blurred, radius);
}

inline void blurFractional(const SxImageRgbaBytes& source, SxImageRgbaBytes& blurred, float radius)
{
    boxBlurRgbaFractional(source, blurred, radius);
}

// Box-blurs the source at the radius, then calls rowFn(s, b, d, w) for every row the source and
// destination share: s, b and d the source, blurred and destination rows, w the shared width.
// Rows are shared among the cores.
template <typename Image, typename RowFn>
void forEachRowWithBlur(const Image& source, Image& destination, float radius, RowFn&& rowFn)
{
    Image blurred(source);
    blurFractional(source, blurred, radius);
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    runInBands(h, 128,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                       rowFn(source.getLinePointer(y), blurred.getLinePointer(y), destination.getLinePointer(y), w);
               });
}
} // namespace

void maskContrastByBlur(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius, float gamma)
{
    forEachRowWithBlur(source, destination, radius,
                       [](const uint8_t* s, const uint8_t* b, uint8_t* d, int w)
                       {
                           for (int x = 0; x < w; ++x)
                           {
                               // Avoids dividing by zero: over a blur of 0, any value above 0
                               // counts as brighter than its surroundings.
                               if (b[x] == 0)
                               {
                                   d[x] = s[x] != 0 ? 255 : 0;
                                   continue;
                               }
                               // The cap keeps brighter pixels within a byte: 90 over 60 gives
                               // 255, while 60 over 80 gives 0.75 * 255 = 191.25, cut to 191.
                               const float q = std::min(static_cast<float>(s[x]) / static_cast<float>(b[x]), 1.0f);
                               d[x] = static_cast<uint8_t>(static_cast<int>(q * 255.0f));
                           }
                       });
    // Needs the finished quotients, so it follows the row loop. A gamma of 1 is passed on as 0.4.
    applyLevelsAlpha(destination, 120, 255, gamma * 0.5f - 0.1f, 1.0f, nullptr);
}

void maskContrastByBlurVariant(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius, float,
                               float, float gamma)
{
    maskContrastByBlur(source, destination, radius, gamma);
}

void adaptiveThresholdAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius,
                            float tolerance)
{
    const double offset = thresholdOffset(tolerance);
    forEachRowWithBlur(source, destination, radius,
                       [offset](const uint8_t* s, const uint8_t* b, uint8_t* d, int w)
                       {
                           // The comparison is strict, so flat areas stay 255 even at offset 0.
                           // With offset 10.2 and a blur of 100, 89 becomes 0 and 90 becomes 255.
                           for (int x = 0; x < w; ++x)
                               d[x] = static_cast<double>(s[x]) < static_cast<double>(b[x]) - offset ? 0 : 255;
                       });
}

void adaptiveThresholdRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius, float tolerance)
{
    const double offset = thresholdOffset(tolerance);
    forEachRowWithBlur(source, destination, radius,
                       [offset](const uint8_t* s, const uint8_t* b, uint8_t* d, int w)
                       {
                           for (int x = 0; x < w; ++x)
                           {
                               const size_t i = static_cast<size_t>(x) * 4;
                               // Decided before the pixel is written, because s and d are the same
                               // row when working in place.
                               const bool darker = static_cast<double>(luminance(s + i)) <
                                                   static_cast<double>(luminance(b + i)) - offset;
                               const uint8_t value = darker ? 0 : 255;
                               d[i] = s[i];
                               d[i + 1] = value;
                               d[i + 2] = value;
                               d[i + 3] = value;
                           }
                       });
}
