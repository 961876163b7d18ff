/*
 * Remaps image bytes through a 256-entry lookup table, so the curve is worked out once per call
 * and not per pixel. The two apply functions clip the rectangle, build a LevelsTable from their
 * settings and let bands of rows read it. autoLevels chooses the settings itself: it samples the
 * image into a grey histogram, takes black and white from its ends and hands them to
 * applyLevelsRgba.
 */
#include "imaging/SxLevels.h"

#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>

LevelsTable::LevelsTable(int black, int white, float gamma, float mix)
{
    // 0.49 rather than 0.5, so a gamma just above 0.5 already darkens a little.
    const float exponent = gamma > 0.5f ? (gamma - 0.49f) * 15.0f + 1.0f : gamma + 0.5f;
    const float whitePoint = static_cast<float>(white) / 255.0f;
    const float blackPoint = static_cast<float>(black) / 255.0f;
    for (int i = 0; i < 256; ++i)
    {
        int entry;
        // White is tested first, so if black is not below white the table becomes a hard step at
        // white. The last branch is reached with black < i < white, which keeps its divisor above
        // 0.
        if (i >= white)
            entry = 255;
        else if (i <= black)
            entry = 0;
        else
        {
            // The points are fractions of 255, so this is (i - black) * 255 / (white - black):
            // black 50, white 200 and i 125 give 127.5, cut to 127.
            const double spread = static_cast<double>(i - black) / static_cast<double>(whitePoint - blackPoint);
            const int v = std::clamp(static_cast<int>(spread), 0, 255);
            if (exponent != 0.0f)
            {
                const float quotient = static_cast<float>(v) / 255.0f;
                const float curved =
                    static_cast<float>(std::pow(static_cast<double>(quotient), static_cast<double>(exponent)));
                entry = static_cast<int>(curved * 255.0f);
            }
            else
                entry = v;
        }
        // With mix 0.5, input 100 and levels result 40 become 70. The blend stays within a byte as
        // long as mix is in 0..1.
        if (mix != 1.0f)
            entry = static_cast<int>((1.0f - mix) * static_cast<float>(i) + static_cast<float>(entry) * mix);
        entries[i] = static_cast<unsigned char>(entry);
    }
}

void applyLevelsAlpha(SxImageAlphaByte& image, int black, int white, float gamma, float mix, const SxRect* rect)
{
    const SxPixelSpan span = intersectWithImage(rect, image.width, image.height);
    if (span.isEmpty())
        return;
    const LevelsTable table(black, white, gamma, mix);
    // Right and bottom are inclusive, hence the + 1; bands count from 0, so span.top is added
    // back.
    runInBands(span.bottom - span.top + 1, 256,
               [&](int b0, int b1)
               {
                   for (int y = span.top + b0; y < span.top + b1; ++y)
                   {
                       uint8_t* row = image.getLinePointer(y);
                       for (int x = span.left; x <= span.right; ++x)
                           if (row[x] != 0)
                               row[x] = table.entries[row[x]];
                   }
               });
}

void applyLevelsRgba(SxImageRgbaBytes& image, int black, int white, float gamma, float mix, const SxRect* rect)
{
    const SxPixelSpan span = intersectWithImage(rect, image.width, image.height);
    if (span.isEmpty())
        return;
    const LevelsTable table(black, white, gamma, mix);
    runInBands(span.bottom - span.top + 1, 128,
               [&](int b0, int b1)
               {
                   for (int y = span.top + b0; y < span.top + b1; ++y)
                   {
                       uint8_t* row = image.getLinePointer(y);
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           uint8_t* p = row + static_cast<size_t>(x) * 4;
                           if (p[0] == 0)
                               continue;
                           p[1] = table.entries[p[1]];
                           p[2] = table.entries[p[2]];
                           p[3] = table.entries[p[3]];
                       }
                   }
               });
}

std::vector<int> buildLuminanceHistogram(const SxImageRgbaBytes& image)
{
    std::vector<int> histogram(256, 0);
    constexpr int samples = 100;
    // Nearest-neighbour positions of the whole image scaled into 100 x 100.
    const float stepX = static_cast<float>(image.width) / static_cast<float>(samples);
    const float stepY = static_cast<float>(image.height) / static_cast<float>(samples);
    for (int j = 0; j < samples; ++j)
    {
        // The largest index is 99, so a position stays below the image size; an image under 100
        // pixels wide or high has pixels counted more than once.
        const int y = static_cast<int>(static_cast<float>(j) * stepY);
        for (int i = 0; i < samples; ++i)
        {
            const SxPixel p = image.getPixel(static_cast<int>(static_cast<float>(i) * stepX), y);
            if (p.a == 0)
                continue;
            const float grey = static_cast<float>(p.r + p.g + p.b) / 3.0f;
            ++histogram[static_cast<size_t>(static_cast<int>(grey))];
        }
    }
    return histogram;
}

void autoLevels(SxImageRgbaBytes& image, float mix, const SxRect* rect)
{
    const std::vector<int> h = buildLuminanceHistogram(image);
    int white = 0;
    for (int bin = 255; bin >= 0; --bin)
        if (h[static_cast<size_t>(bin)] > 10)
        {
            // One step outside the outermost bin that qualifies, so the values in that bin are not
            // themselves forced to 255. The black point steps outward in the same way.
            white = bin == 255 ? 255 : bin + 1;
            break;
        }
    int black = 255;
    for (int bin = 0; bin < 256; ++bin)
        if (h[static_cast<size_t>(bin)] >= 10)
        {
            black = bin == 0 ? 0 : bin - 1;
            break;
        }
    // The full range gives the neutral 0.5; black 40 and white 200 give 0.314, hence exponent
    // 0.814, which brightens.
    const float gamma = static_cast<float>(white - black) * 0.5f / 255.0f;
    applyLevelsRgba(image, black, white, gamma, mix, rect);
}
