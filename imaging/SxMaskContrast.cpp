#include "imaging/SxMaskContrast.h"

#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxLevels.h"

#include <algorithm>

namespace
{
double thresholdOffset(float tolerance)
{
    return (1.0 - static_cast<double>(std::clamp(tolerance, 0.0f, 1.0f))) * 12.75;
}

inline float luminance(const uint8_t* p)
{
    return 0.218f * static_cast<float>(p[1]) + 0.718f * static_cast<float>(p[2]) + 0.064f * static_cast<float>(p[3]);
}
} // namespace

void maskContrastByBlur(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float radius, float gamma)
{
    SxImageAlphaByte blurred(source);
    boxBlurAlphaFractional(source, blurred, radius);
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    runInBands(h, 128, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* s = source.getLinePointer(y);
            const uint8_t* b = blurred.getLinePointer(y);
            uint8_t* d = destination.getLinePointer(y);
            for (int x = 0; x < w; ++x)
            {
                if (b[x] == 0)
                {
                    d[x] = s[x] != 0 ? 255 : 0;
                    continue;
                }
                const float q = std::min(static_cast<float>(s[x]) / static_cast<float>(b[x]), 1.0f);
                d[x] = static_cast<uint8_t>(static_cast<int>(q * 255.0f));
            }
        }
    });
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
    SxImageAlphaByte blurred(source);
    boxBlurAlphaFractional(source, blurred, radius);
    const double offset = thresholdOffset(tolerance);
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    runInBands(h, 128, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* s = source.getLinePointer(y);
            const uint8_t* b = blurred.getLinePointer(y);
            uint8_t* d = destination.getLinePointer(y);
            for (int x = 0; x < w; ++x)
                d[x] = static_cast<double>(s[x]) < static_cast<double>(b[x]) - offset ? 0 : 255;
        }
    });
}

void adaptiveThresholdRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius,
                           float tolerance)
{
    SxImageRgbaBytes blurred(source);
    boxBlurRgbaFractional(source, blurred, radius);
    const double offset = thresholdOffset(tolerance);
    const int w = std::min(source.width, destination.width);
    const int h = std::min(source.height, destination.height);
    runInBands(h, 128, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* s = source.getLinePointer(y);
            const uint8_t* b = blurred.getLinePointer(y);
            uint8_t* d = destination.getLinePointer(y);
            for (int x = 0; x < w; ++x)
            {
                const size_t i = static_cast<size_t>(x) * 4;
                const bool darker = static_cast<double>(luminance(s + i)) < static_cast<double>(luminance(b + i)) - offset;
                const uint8_t value = darker ? 0 : 255;
                d[i] = s[i];
                d[i + 1] = value;
                d[i + 2] = value;
                d[i + 3] = value;
            }
        }
    });
}
