/*
 * Builds selection masks by comparing each pixel with given colours or hues, and paints colour
 * swatches into an image. Four of the selectors hand a per-pixel test to forEachMaskedPixel, which
 * runs it in parallel bands over the overlap of image and mask; the one that takes ready Lab
 * floats has its own loop of the same shape. selectByColourDistance and selectByHueAndDarkness
 * first reset the whole mask to 255 - value, while the others only write their hits, so their
 * results add to what the mask already holds. Both swatch painters draw through fillCell, which
 * does the clipping.
 */
#include "imaging/SxColourSelection.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxIntColourModels.h"
#include "strokes/SpriteSheet.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Calls pixelWork(pixel, maskValue) for every pixel of the image's overlap with the mask. */
template <typename PixelWork>
void forEachMaskedPixel(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, PixelWork pixelWork)
{
    if (image.data == nullptr || mask.data == nullptr)
        return;
    const int W = std::min(image.width, mask.width), H = std::min(image.height, mask.height);
    if (W <= 0 || H <= 0)
        return;
    // Bands may run at the same time. Each mask byte belongs to one band, so pixelWork may write
    // its own mask value but must only read whatever else it captures.
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const auto* row = reinterpret_cast<const SxPixel*>(image.getLinePointer(y));
                       uint8_t* m = mask.getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                           pixelWork(row[x], m[x]);
                   }
               });
}

struct HueAndSaturation
{
    int hue, saturation;
};

HueAndSaturation hsvOf(const SxPixel& p) noexcept
{
    int h = p.r, s = p.g, v = p.b;
    rgbToHsvInt(h, s, v);
    return {h, s};
}

struct Lab
{
    float l, a, b;
};

std::vector<Lab> labOfColours(const std::vector<uint32_t>& colours)
{
    std::vector<Lab> labs;
    for (const uint32_t c : colours)
    {
        float record[4] = {};
        // The three Lab values are taken from elements 1 to 3 of the record; element 0 is not
        // used.
        argbPixelToLab(c, record);
        labs.push_back({record[1], record[2], record[3]});
    }
    return labs;
}

bool nearAnyLab(const Lab& p, const std::vector<Lab>& labs, float distance) noexcept
{
    for (const Lab& c : labs)
    {
        const float dl = p.l - c.l, da = p.a - c.a, db = p.b - c.b;
        // The comparison is strict, so a distance of 0 selects nothing, not even an exact match.
        if (distance > std::sqrt(dl * dl + da * da + db * db))
            return true;
    }
    return false;
}

/** Fills the inclusive rectangle, clipped to the image. */
void fillCell(SxImageRgbaBytes& image, int left, int top, int right, int bottom, uint32_t colour) noexcept
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width - 1);
    bottom = std::min(bottom, image.height - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            image.setPixel(colour, x, y);
}
} // namespace

void selectByColourDistance(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, uint32_t packedColour, int tolerance,
                            uint8_t value)
{
    if (mask.data == nullptr)
        return;
    // The reset covers the whole mask, so the part beyond the image ends up unselected. A value of
    // 255 selects on a background of 0, and a value of 0 does the reverse.
    mask.fill(static_cast<uint8_t>(255 - value));
    const SxPixel c = SxPixel::fromPacked(packedColour);
    forEachMaskedPixel(image, mask,
                       [&](const SxPixel& p, uint8_t& m)
                       {
                           // The largest channel difference decides, and alpha is ignored. (100,
                           // 50, 20) against (110, 45, 20) gives max(10, 5, 0) = 10, selected at
                           // tolerance 11 but not at 10; tolerance 1 takes exact matches only.
                           const int d = std::max({std::abs(p.r - c.r), std::abs(p.g - c.g), std::abs(p.b - c.b)});
                           if (d < tolerance)
                               m = value;
                       });
}

void selectByHue(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, int hue, int tolerance, uint8_t value)
{
    forEachMaskedPixel(image, mask,
                       [&](const SxPixel& p, uint8_t& m)
                       {
                           const HueAndSaturation hs = hsvOf(p);
                           // Greyish pixels are left out because their hue is close to arbitrary:
                           // a tiny change in one channel can swing it widely.
                           if (hs.saturation > 50 && circularHueDistance(hs.hue, hue) < tolerance)
                               m = value;
                       });
}

void selectByLabDistance(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, const std::vector<uint32_t>& colours,
                         float distance)
{
    if (colours.empty())
        return;
    const std::vector<Lab> labs = labOfColours(colours);
    forEachMaskedPixel(image, mask,
                       [&](const SxPixel& p, uint8_t& m)
                       {
                           float record[4] = {};
                           argbPixelToLab(p.toPacked(), record);
                           if (nearAnyLab({record[1], record[2], record[3]}, labs, distance))
                               m = 255;
                       });
}

void selectByLabDistanceFromLab(const SxImageRgbaFloat& lab, SxImageAlphaByte& mask,
                                const std::vector<uint32_t>& colours, float distance)
{
    if (colours.empty() || lab.data == nullptr || mask.data == nullptr)
        return;
    const std::vector<Lab> labs = labOfColours(colours);
    const int W = std::min(lab.width, mask.width), H = std::min(lab.height, mask.height);
    if (W <= 0 || H <= 0)
        return;
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const float* row = lab.getLinePointer(y);
                       uint8_t* m = mask.getLinePointer(y);
                       // The picture must hold its Lab values in the same places and scale as the
                       // records argbPixelToLab fills, since the two are compared directly.
                       for (int x = 0; x < W; ++x)
                           if (nearAnyLab({row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]}, labs, distance))
                               m[x] = 255;
                   }
               });
}

void selectByHueAndDarkness(const SxImageRgbaBytes& image, SxImageAlphaByte& mask, const std::vector<uint32_t>& colours,
                            int hueTolerance, float luminanceLimit, uint8_t value)
{
    if (mask.data == nullptr)
        return;
    mask.fill(static_cast<uint8_t>(255 - value));
    std::vector<int> hues;
    for (const uint32_t c : colours)
        hues.push_back(hsvOf(SxPixel::fromPacked(c)).hue);
    forEachMaskedPixel(image, mask,
                       [&](const SxPixel& p, uint8_t& m)
                       {
                           const int hue = hsvOf(p).hue;
                           // The mean is cut to an integer before the division. With a limit of
                           // 0.5, (127, 128, 128) has the sum 383 and the mean 127, about 0.498,
                           // and is dark; a mean of 128 gives about 0.502 and is not.
                           const bool dark = luminanceLimit > static_cast<float>((p.r + p.g + p.b) / 3) / 255.0f;
                           for (const int h : hues)
                               if (circularHueDistance(hue, h) < hueTolerance && dark)
                                   m = value;
                       });
}

void layoutSwatchColumns(SxImageRgbaBytes& image, const std::vector<uint32_t>& colours)
{
    const int s = static_cast<int>(static_cast<double>(image.width) / 20.0);
    if (image.data == nullptr || s < 1)
        return; // swatches narrower than a pixel paint nothing
    int x = 0, r = 0;
    for (const uint32_t colour : colours)
    {
        // Both ends are inclusive, so a swatch covers s + 1 pixels each way and the next one
        // paints over the shared edge.
        fillCell(image, x, s * r, x + s, s * (r + 1), colour);
        // A column takes 11 swatches. At width 400, s is 20, and the twelfth colour starts at x =
        // 20, y = 0.
        if (++r > 10)
        {
            x += s;
            r = 0;
        }
    }
}

void drawColourSwatchGrid(SxImageRgbaBytes& image, const std::vector<uint32_t>& colours)
{
    const int n = static_cast<int>(colours.size());
    if (image.data == nullptr || n == 0)
        return;
    // Seven colours give q = 2, 3 columns and, as 2 * 3 < 7, a third row. One extra row is enough
    // because the remainder of n / q is below q, and q does not exceed the column count.
    const int q = static_cast<int>(std::sqrt(static_cast<double>(n)));
    const int columns = n / q;
    const int rows = q + (q * columns < n ? 1 : 0);
    // Division leftovers stay black at the right and bottom: width 100 with 3 columns gives cells
    // of 33 and one spare pixel column. With more columns than pixels w is 0, the right edge
    // becomes -1 and fillCell paints nothing.
    const int w = image.width / columns, h = image.height / rows;
    image.fill(sxPackColour(255, 0, 0, 0));
    for (int i = 0; i < columns; ++i)
        for (int k = 0; k < rows; ++k)
        {
            const int index = i + k * columns;
            if (index < n)
                fillCell(image, i * w, k * h, (i + 1) * w - 1, k * h + h - 1, colours[static_cast<size_t>(index)]);
        }
}
