/*
 * Recolours images in place against a palette or a list of hues. Nearest-colour work ends in
 * nearestPaletteIndex: replaceColorsInImage, and the two workers of replaceColorsThreaded through
 * it, reach it by way of a cache that each band of rows keeps for itself. Path mapping calls
 * projectOntoPalettePath for each pixel instead, and hue mapping reads a table of nearest hues
 * built before the bands start. The palette is shared by reference and read without a lock, so the
 * optional luma sort, which writes to it, has to finish before rows are handed out.
 */
#include "imaging/SxColourReplacement.h"

#include "foundation/SxParallel.h"
#include "imaging/SxBandViews.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxIntColourModels.h"
#include "imaging/SystemRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace
{
constexpr int startingDistance = 16581375; // beyond any real distance

double luma(uint32_t packed) noexcept
{
    const SxPixel p = SxPixel::fromPacked(packed);
    return 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
}

// The order can change the picture: nearestPaletteIndex gives a tie to the earlier entry, so after
// this sort the darker of two equally near colours wins.
void sortByLuma(SxPalette& palette)
{
    for (size_t i = 0; i < palette.size(); ++i)
        for (size_t j = i + 1; j < palette.size(); ++j)
            if (luma(palette[j]) < luma(palette[i]))
                std::swap(palette[i], palette[j]);
}

/** The answers of the nearest-colour search for recently met colours: photos repeat their colours,
    and a lookup costs far less than a search through the palette. Direct-mapped on the 24-bit RGB. */
class NearestColourCache
{
public:
    // The palette is kept by reference and stored answers are not refreshed, so it must outlive
    // the cache and stay unchanged meanwhile.
    explicit NearestColourCache(const SxPalette& colours) : palette(colours), slots(size_t(1) << bits) {}
    uint32_t nearest(uint32_t rgb) noexcept
    {
        // The upper bits are folded onto the lower 14 to pick one of 16384 slots. Colours can
        // share a slot: 0x000000 and 0x004001 both land in slot 0. The later one evicts the
        // earlier, which costs a new search but no wrong answer, because the whole colour is
        // compared as the key.
        Slot& slot = slots[(rgb ^ (rgb >> bits)) & ((1u << bits) - 1u)];
        if (slot.key != rgb + 1u) // 0 marks an empty slot
        {
            slot.key = rgb + 1u;
            // The shift puts the 24 bits back in their packed places with alpha 0, which the
            // search ignores. An empty palette would give index -1 here, so replaceWithNearest
            // returns early for one.
            slot.colour = palette[static_cast<size_t>(nearestPaletteIndex(palette, rgb << 8))];
        }
        return slot.colour;
    }

private:
    static constexpr unsigned bits = 14;
    struct Slot
    {
        uint32_t key = 0, colour = 0;
    };
    const SxPalette& palette;
    std::vector<Slot> slots;
};

void replaceWithNearest(SxImageRgbaBytes& image, const SxPalette& palette)
{
    if (image.data == nullptr || palette.empty())
        return;
    runInBands(image.height, sxMinRowsPerBand(image.width),
               [&](int y0, int y1)
               {
                   // Each band needs its own cache, since a lookup may write to a slot without a
                   // lock.
                   NearestColourCache cache(palette);
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* row = image.getLinePointer(y);
                       for (int x = 0; x < image.width; ++x)
                       {
                           uint8_t* p = row + size_t(x) * 4;
                           sxStorePacked(p, cache.nearest(sxLoadPacked(p) >> 8));
                       }
                   }
               });
}

} // namespace

ReplaceColorsInImageThread::ReplaceColorsInImageThread(SxImageRgbaBytes& bandToReplace, SxPalette& colours)
    : juce::Thread("ReplaceColorsInImageThread"), band(bandToReplace), palette(colours)
{
}

void ReplaceColorsInImageThread::run()
{
    // Sorting stays off because both workers hold the same palette: one would reorder it while the
    // other reads.
    replaceColorsInImage(band, palette, false);
}

SxPalette collectUniqueColours(const SxImageRgbaBytes& image)
{
    SxPalette colours;
    if (image.data == nullptr)
        return colours;
    std::unordered_set<uint32_t> seen;
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t c = sxLoadPacked(image.data + i * 4);
        if (seen.insert(c).second)
            colours.push_back(c);
    }
    return colours;
}

int findColourIndex(const SxPalette& colours, uint32_t packedColour) noexcept
{
    const auto it = std::find(colours.begin(), colours.end(), packedColour);
    return it == colours.end() ? -1 : static_cast<int>(it - colours.begin());
}

int nearestPaletteIndex(const SxPalette& palette, uint32_t packedPixel) noexcept
{
    int best = startingDistance, index = -1;
    const SxPixel p = SxPixel::fromPacked(packedPixel);
    for (size_t i = 0; i < palette.size(); ++i)
    {
        const SxPixel c = SxPixel::fromPacked(palette[i]);
        const double dr = 0.3 * (p.r - c.r), dg = 0.59 * (p.g - c.g), db = 0.11 * (p.b - c.b);
        // Cutting to an integer widens the ties: for the pixel (10, 0, 0) an entry (11, 0, 0)
        // gives 0.09, cut to 0, and so wins over an exact match later in the list.
        const int d = static_cast<int>(dr * dr + dg * dg + db * db);
        if (d < best)
        {
            best = d;
            index = static_cast<int>(i);
        }
    }
    return index;
}

void replaceColorsInImage(SxImageRgbaBytes& image, SxPalette& palette, bool sort)
{
    if (sort)
        sortByLuma(palette);
    replaceWithNearest(image, palette);
}

void replaceColorsThreaded(SxImageRgbaBytes& image, SxPalette& palette, bool sort)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || palette.empty())
        return;
    if (sort)
        sortByLuma(palette); // before the threads start: they only read the palette
    // An odd height gives the extra row to the bottom: 5 rows split into 2 and 3.
    const int half = image.height / 2;
    RgbaBandView top(image, 0, half);
    RgbaBandView bottom(image, half, image.height - half);
    // Declared after the views, so both are joined and gone before the views are.
    ReplaceColorsInImageThread topWorker(top.view, palette);
    ReplaceColorsInImageThread bottomWorker(bottom.view, palette);
    // Without a thread to be had, the caller replaces that band itself.
    for (ReplaceColorsInImageThread* worker : {&topWorker, &bottomWorker})
        if (!worker->startThread())
            worker->run();
    // Waits without a time limit, because the workers hold references to the views in this frame
    // and to the caller's palette.
    topWorker.waitForThreadToExit(-1);
    bottomWorker.waitForThreadToExit(-1);
}

int projectOntoPalettePath(const SxPalette& palette, uint32_t& packedColour) noexcept
{
    if (palette.size() < 2)
        return 0;
    const SxPixel c = SxPixel::fromPacked(packedColour);
    const float cr = c.r, cg = c.g, cb = c.b;
    int best = startingDistance, index = 0;
    uint32_t result = packedColour;
    for (size_t i = 1; i < palette.size(); ++i)
    {
        const SxPixel p0 = SxPixel::fromPacked(palette[i - 1]), p1 = SxPixel::fromPacked(palette[i]);
        float pr = p0.r, pg = p0.g, pb = p0.b;
        // Two equal neighbours would divide 0 by 0 below, so such a segment counts as the single
        // point p0.
        if (p0.r != p1.r || p0.g != p1.g || p0.b != p1.b)
        {
            const float er = float(p1.r - p0.r), eg = float(p1.g - p0.g), eb = float(p1.b - p0.b);
            // The clamp keeps the point between the two colours. On the segment from (0, 0, 0) to
            // (100, 0, 0), the colour (25, 40, 0) gives t = 2500 / 10000 = 0.25, hence the point
            // (25, 0, 0) with d = 1600; (150, 0, 0) gives 1.5, held to 1, the end colour.
            const float t = std::clamp(
                ((cr - pr) * er + (cg - pg) * eg + (cb - pb) * eb) / (er * er + eg * eg + eb * eb), 0.0f, 1.0f);
            pr += t * er;
            pg += t * eg;
            pb += t * eb;
        }
        const float dr = cr - pr, dg = cg - pg, db = cb - pb;
        const int d = static_cast<int>(dr * dr + dg * dg + db * db);
        if (d < best)
        {
            best = d;
            result = sxPackColour(255, sxTruncToByte(pr), sxTruncToByte(pg), sxTruncToByte(pb));
            index = static_cast<int>(i);
        }
    }
    packedColour = result;
    return index;
}

void mapToPalettePath(SxImageRgbaBytes& image, const SxPalette& palette)
{
    if (image.data == nullptr || palette.size() < 2)
        return;
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* p = image.data + i * 4;
        uint32_t projected = sxLoadPacked(p);
        projectOntoPalettePath(palette, projected);
        const SxPixel q = SxPixel::fromPacked(projected);
        // A draw of 0.5 leaves the channel as it is; a draw of 0 turns 100 into 98.5, stored as
        // 98.
        auto dither = [](uint8_t channel)
        { return sxTruncToByte((systemRandomFloat() - 0.5f) * 3.0f + static_cast<float>(channel)); };
        p[1] = dither(q.r);
        p[2] = dither(q.g);
        p[3] = dither(q.b);
    }
}

int nearestHue(const std::vector<int>& hues, int hue) noexcept
{
    int best = 720, result = hue;
    for (const int a : hues)
    {
        const int d = circularHueDistance(a, hue);
        if (d < best)
        {
            best = d;
            result = a;
        }
    }
    return result;
}

void replaceHuesFromList(const std::vector<int>& hues, SxImageRgbaBytes& image)
{
    if (image.data == nullptr || hues.empty())
        return;
    // One list search per whole degree replaces one per pixel; the bands only read the table.
    int nearest[360];
    for (int h = 0; h < 360; ++h)
        nearest[h] = nearestHue(hues, h);
    runInBands(image.height, sxMinRowsPerBand(image.width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       auto* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       for (int x = 0; x < image.width; ++x)
                       {
                           SxPixel& p = row[x];
                           int h = p.r, s = p.g, v = p.b;
                           rgbToHsvInt(h, s, v);
                           // A hue outside 0..359 would read past the table, so it is searched for
                           // directly.
                           h = h >= 0 && h < 360 ? nearest[h] : nearestHue(hues, h);
                           hsvToRgbInt(h, s, v);
                           p.r = static_cast<uint8_t>(std::clamp(h, 0, 255));
                           p.g = static_cast<uint8_t>(std::clamp(s, 0, 255));
                           p.b = static_cast<uint8_t>(std::clamp(v, 0, 255));
                       }
                   }
               });
}

void replaceHuesFromPalette(const SxPalette& palette, SxImageRgbaBytes& image)
{
    std::vector<int> hues;
    for (const uint32_t c : palette)
    {
        const SxPixel p = SxPixel::fromPacked(c);
        int h = p.r, s = p.g, v = p.b;
        rgbToHsvInt(h, s, v);
        hues.push_back(h);
    }
    replaceHuesFromList(hues, image);
}
