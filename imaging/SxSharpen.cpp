/*
 * Sharpens colour pictures and masks by pushing each value away from its box blur. Both functions
 * go the same way: the destination first receives the blur, mixed from two radii so that fractions
 * count, and a last pass in row bands turns it into the sharpened value, reading the unblurred
 * source beside it.
 */
#include "imaging/SxSharpen.h"

#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
inline uint8_t sharpened(uint8_t s, uint8_t b, float amount)
{
    // The difference is taken in int, so it may be negative: s = 100, b = 120 and amount 0.5 give
    // 90, while s = 250, b = 200 and amount 1 give 300, clamped to 255.
    const float v = static_cast<float>(s) + static_cast<float>(s - b) * amount;
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}

int ceilRadius(float radius)
{
    return std::max(static_cast<int>(std::ceil(radius)), 1);
}
} // namespace

void sharpenRgbaFractional(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageRgbaBytes*,
                           float amount, float radius)
{
    std::unique_ptr<SxImageRgbaBytes> copy;
    // In place, the blur would overwrite the values the last pass still needs, so the source is
    // copied first.
    if (&source == &destination)
        copy = std::make_unique<SxImageRgbaBytes>(source);
    const SxImageRgbaBytes& s = copy ? *copy : source;

    const int d = ceilRadius(radius);
    SxImageRgbaBytes wideBlur(s);
    boxBlurRgba(s, wideBlur, static_cast<float>(d));
    boxBlurRgba(s, destination, radius);
    // Radius 2.25 gives d = 3 and a share of 1 - 0.75 = 0.25 for the wide blur; a whole radius
    // such as 3 gives 1, the wide blur alone.
    mixRgbaTowards(destination, wideBlur, 1.0f - (static_cast<float>(d) - radius));

    const int w = std::min(s.width, destination.width);
    const int h = std::min(s.height, destination.height);
    runInBands(h, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* in = s.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           const size_t i = static_cast<size_t>(x) * 4;
                           // Byte 0 is alpha; the destination holds the blurred one by now, so the
                           // source's is put back.
                           out[i] = in[i];
                           for (int c = 1; c < 4; ++c)
                               out[i + c] = sharpened(in[i + c], out[i + c], amount);
                       }
                   }
               });
}

void sharpenAlphaFractional(SxImageAlphaByte& destination, const SxImageAlphaByte& source, float amount, float radius)
{
    std::unique_ptr<SxImageAlphaByte> copy;
    if (&source == &destination)
        copy = std::make_unique<SxImageAlphaByte>(source);
    const SxImageAlphaByte& s = copy ? *copy : source;

    const int d = ceilRadius(radius);
    SxImageAlphaByte wideBlur(s);
    boxBlurAlpha(s, wideBlur, static_cast<float>(d), nullptr);
    // The destination serves as the blur buffer until the last loop.
    boxBlurAlpha(s, destination, radius, nullptr);
    destination.mixWith(wideBlur, 1.0f - (static_cast<float>(d) - radius));

    const int w = std::min(s.width, destination.width);
    const int h = std::min(s.height, destination.height);
    runInBands(h, 128,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* in = s.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                           out[x] = sharpened(in[x], out[x], amount);
                   }
               });
}
