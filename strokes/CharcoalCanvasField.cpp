/*
 * Computes on the CPU a field of two bytes per canvas pixel: the inverted paper grain, then the
 * photo's brightness. fillCharcoalCanvasField samples both images with bilinear filtering, tiling
 * the paper and clamping the photo at its edges. makeCharcoalCanvasField allocates the field and
 * fills it in parallel bands of rows, shifting the origin for each band so that it samples the
 * same canvas positions as one whole fill would.
 */
#include "strokes/CharcoalCanvasField.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** The two texels and the weight of the second along one axis at texel coordinate t, with the
    texture's edges clamped, as linear filtering reads them. */
struct LinearTaps
{
    int first = 0, second = 0;
    float weight = 0.0f;
};

// With size 4, t = 2.25 gives texels 2 and 3 with weight 0.25, while t = -0.5 gives texel 0 twice,
// so the weight no longer matters there.
LinearTaps linearTaps(float t, int size)
{
    const float below = std::floor(t);
    LinearTaps taps;
    taps.weight = t - below;
    // Clamped while still a float, since converting a value outside int's range is undefined. The
    // result is unaffected: from -1 down both taps are the first texel, from size up both are the
    // last.
    const int index = int(std::clamp(below, -1.0f, float(size)));
    taps.first = std::clamp(index, 0, size - 1);
    taps.second = std::clamp(index + 1, 0, size - 1);
    return taps;
}

/** GLSL's mod: x - y * floor(x / y). */
float wrap(float x, float y)
{
    // Unlike std::fmod, the result is not negative for a negative x: wrap(-1, 4) is 3, so the
    // paper also tiles left of and above its start.
    return x - y * std::floor(x / y);
}

uint8_t toByte(float value)
{
    // Adding 0.5 rounds to nearest: 0.5 becomes 128. The clamp keeps 1.0, which reaches 255.5, at
    // 255.
    return uint8_t(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
}

} // namespace

// The caller's field must hold width x height x 2 bytes. A source without pixels counts as absent:
// no paper writes 255 to the first byte, no photo writes 0 to the second.
void fillCharcoalCanvasField(const CharcoalFieldSources& sources, int width, int height, SxPoint origin, uint8_t* field)
{
    if (width <= 0 || height <= 0 || field == nullptr)
        return;
    const SxImageAlphaByte* paper = hasPixels(sources.paper) ? sources.paper : nullptr;
    const SxImageRgbaBytes* photo = hasPixels(sources.photo) ? sources.photo : nullptr;
    const float paperWidth = paper != nullptr ? float(paper->width) : 1.0f;
    const float paperHeight = paper != nullptr ? float(paper->height) : 1.0f;
    const float paperScale = std::max(sources.paperScale, 1.0e-6f); // a zero scale would read NaN

    // The taps along x are the same on every row.
    std::vector<LinearTaps> paperColumns(static_cast<size_t>(width)), photoColumns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
    {
        // The first 0.5 samples at the pixel's centre; the 0.5 taken off later puts texel centres
        // on whole numbers. At paper scale 2 without offsets, pixel 1 gives 1.5 / 2 - 0.5 = 0.25:
        // texels 0 and 1, weight 0.25.
        const float canvasX = float(x) + 0.5f + origin.x;
        if (paper != nullptr)
            paperColumns[size_t(x)] =
                linearTaps(wrap((canvasX + sources.paperOffset.x) / paperScale, paperWidth) - 0.5f, paper->width);
        if (photo != nullptr)
            photoColumns[size_t(x)] = linearTaps(canvasX * sources.photoScale.x - 0.5f, photo->width);
    }

    for (int y = 0; y < height; ++y)
    {
        uint8_t* out = field + size_t(y) * size_t(width) * 2;
        const float canvasY = float(y) + 0.5f + origin.y;
        LinearTaps paperRows, photoRows;
        if (paper != nullptr)
            paperRows =
                linearTaps(wrap((canvasY + sources.paperOffset.y) / paperScale, paperHeight) - 0.5f, paper->height);
        if (photo != nullptr)
            photoRows = linearTaps(canvasY * sources.photoScale.y - 0.5f, photo->height);
        for (int x = 0; x < width; ++x, out += 2)
        {
            float paperValue = 0.0f;
            if (paper != nullptr)
            {
                const LinearTaps& columns = paperColumns[size_t(x)];
                const uint8_t* top = paper->getLinePointer(paperRows.first);
                const uint8_t* bottom = paper->getLinePointer(paperRows.second);
                // Blends along x in both rows, then between the rows. Rows of 100 and 200 with a
                // row weight of 0.25 give 125, stored inverted as 130.
                const float upper = float(top[columns.first]) +
                                    columns.weight * float(int(top[columns.second]) - int(top[columns.first]));
                const float lower = float(bottom[columns.first]) +
                                    columns.weight * float(int(bottom[columns.second]) - int(bottom[columns.first]));
                paperValue = (upper + paperRows.weight * (lower - upper)) / 255.0f;
            }
            out[0] = toByte(1.0f - paperValue);

            float brightness = 0.0f;
            if (photo != nullptr)
            {
                const LinearTaps& columns = photoColumns[size_t(x)];
                const uint8_t* top = photo->getLinePointer(photoRows.first);
                const uint8_t* bottom = photo->getLinePointer(photoRows.second);
                float rgb[3];
                // Pixels are A, R, G, B bytes.
                for (int c = 0; c < 3; ++c)
                {
                    // The 1 skips the alpha byte, so the photo's transparency has no effect on
                    // brightness.
                    const float upper = float(top[columns.first * 4 + 1 + c]) +
                                        columns.weight * float(int(top[columns.second * 4 + 1 + c]) -
                                                               int(top[columns.first * 4 + 1 + c]));
                    const float lower = float(bottom[columns.first * 4 + 1 + c]) +
                                        columns.weight * float(int(bottom[columns.second * 4 + 1 + c]) -
                                                               int(bottom[columns.first * 4 + 1 + c]));
                    rgb[c] = (upper + photoRows.weight * (lower - upper)) / 255.0f;
                }
                // The weights add up to 1, so a grey keeps its value and white gives 1. Pure green
                // gives the root of 0.691, about 0.831, stored as 212.
                brightness = std::sqrt(0.241f * rgb[0] * rgb[0] + 0.691f * rgb[1] * rgb[1] + 0.068f * rgb[2] * rgb[2]);
            }
            out[1] = toByte(brightness);
        }
    }
}

std::unique_ptr<uint8_t[]> makeCharcoalCanvasField(const CharcoalFieldSources& sources, int width, int height,
                                                   SxPoint origin)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Not zeroed, so the bands together must cover every row.
    std::unique_ptr<uint8_t[]> field(new uint8_t[size_t(width) * size_t(height) * 2]);
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int firstRow, int endRow)
                    {
                        // Bands write separate rows and only read the sources, so they need no
                        // lock. For a width of 300, a band starting at row 100 writes from byte
                        // 60,000 with its origin moved down by 100.
                        fillCharcoalCanvasField(sources, width, endRow - firstRow,
                                                {origin.x, origin.y + float(firstRow)},
                                                field.get() + size_t(firstRow) * size_t(width) * 2);
                    });
    return field;
}
