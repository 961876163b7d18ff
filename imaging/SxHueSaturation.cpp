/*
 * Adjusts colours by converting each pixel to integer HSL, sending hue, saturation and lightness
 * through lookup tables chosen by hue, and converting back. computeHueSaturationTransfers must run
 * after the settings change and before pixels are mapped; the image function does this itself,
 * while applyHueSaturationToPixel relies on its caller. Near a boundary between hue ranges, two
 * ranges' table results are mixed. The saturation helpers are the same path with just the master
 * saturation set.
 */
#include "imaging/SxHueSaturation.h"

#include "imaging/SxFilterSupport.h"
#include "imaging/SxIntColourModels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
// Upper ends of the hue ranges on the 255-step circle; hues from 234 up belong to red again.
const int kRangeThresholds[7] = {21, 64, 106, 149, 192, 234, 255};

// Overlap and the range settings stay 0, so all six ranges get equal tables and the choice of
// range makes no difference.
HueSaturationSettings saturationOnly(float amount)
{
    HueSaturationSettings settings;
    settings.saturation[0] = static_cast<double>(amount * 100.0f);
    return settings;
}

// All colour bytes are read before any is written, so in and out may be the same pixel.
inline void mapPixel(const HueSaturationSettings& settings, const uint8_t* in, uint8_t* out)
{
    int h = in[1], s = in[2], l = in[3];
    rgbToHslChannelsInt(h, s, l);

    const float o = static_cast<float>(settings.overlap / 100.0 * 21.0);
    // Counts only if the loop below finds no range: hue 255 with zero overlap gives 46, which the
    // test for 6 and up turns into range 0.
    int primary = (h + 21) / 6;
    int secondary = 0;
    bool blend = false;
    float w2 = 0.0f;
    for (int k = 0; k < 7; ++k)
    {
        const float threshold = static_cast<float>(kRangeThresholds[k]);
        // The first range whose upper end plus the band lies above the hue wins. With overlap 50,
        // o is 10.5; hue 64 passes 21 + 10.5, stops at 64 + 10.5 and gets w2 = 10.5 / 21 = 0.5, an
        // even mix of ranges 1 and 2.
        if (static_cast<float>(h) < threshold + o)
        {
            primary = k;
            // Bands of one step or less switch hard, which also keeps 2 * o from being a zero
            // divisor.
            if (o > 1.0f && static_cast<float>(h) > threshold - o)
            {
                blend = true;
                secondary = k + 1;
                w2 = static_cast<float>(static_cast<double>(static_cast<float>(h - kRangeThresholds[k]) + o) /
                                        (2.0 * o));
            }
            break;
        }
    }
    // The seventh stretch, up to 255, is red again. Blending is dropped because its neighbour
    // across 255 is red too, and the secondary index would lie past the tables.
    if (primary >= 6)
    {
        primary = 0;
        blend = false;
    }
    // Magenta's upper neighbour is red, table 0.
    if (secondary == 6)
        secondary = 0;

    int hue, sat, light;
    if (!blend)
    {
        hue = settings.hueTransfer[primary][h];
        sat = settings.saturationTransfer[primary][s];
        light = settings.lightnessTransfer[primary][l];
    }
    else
    {
        const float w1 = 1.0f - w2;
        const int p = settings.hueTransfer[primary][h];
        const int q = settings.hueTransfer[secondary][h];
        if (std::abs(p - q) > 127)
            hue = static_cast<int>(static_cast<float>(q + 255) * w2 + static_cast<float>(p) * w1) % 255;
        else
            hue = static_cast<int>(static_cast<float>(q) * w2 + static_cast<float>(p) * w1);
        sat = static_cast<int>(static_cast<float>(settings.saturationTransfer[secondary][s]) * w2 +
                               static_cast<float>(settings.saturationTransfer[primary][s]) * w1);
        light = static_cast<int>(static_cast<float>(settings.lightnessTransfer[secondary][l]) * w2 +
                                 static_cast<float>(settings.lightnessTransfer[primary][l]) * w1);
    }
    // Converts in place: from here on hue, sat and light hold red, green and blue.
    hslToRgbChannelsInt(hue, sat, light);
    out[0] = in[0];
    out[1] = static_cast<uint8_t>(hue);
    out[2] = static_cast<uint8_t>(sat);
    out[3] = static_cast<uint8_t>(light);
}
} // namespace

// The tables still describe the previous settings afterwards, so they must be computed again
// before use.
void clearHueSaturationSettings(HueSaturationSettings& settings)
{
    std::fill(std::begin(settings.hue), std::end(settings.hue), 0.0);
    std::fill(std::begin(settings.lightness), std::end(settings.lightness), 0.0);
    std::fill(std::begin(settings.saturation), std::end(settings.saturation), 0.0);
    settings.overlap = 0.0;
}

void computeHueSaturationTransfers(HueSaturationSettings& settings)
{
    for (int k = 0; k < 6; ++k)
    {
        // A turn of 360 degrees is 255 steps, so 90 degrees becomes 63. The single wrap below is
        // enough while master and range together stay within 360 degrees either way.
        const int hv = static_cast<int>((settings.hue[0] + settings.hue[k + 1]) * 255.0 / 360.0);
        // 100 percent is 127 here, half the way: it lifts 0 to 127, and -100 lowers 255 to 128.
        // The limit of 255 is reached a little above 200 percent.
        const int lv = std::clamp(static_cast<int>((settings.lightness[0] + settings.lightness[k + 1]) * 127.0 / 100.0),
                                  -255, 255);
        // The lower limit keeps the factor sv + 255 from going negative. 50 percent gives 127, so
        // saturation 100 becomes 100 * 382 / 255 = 149.
        const int sv = std::clamp(
            static_cast<int>((settings.saturation[0] + settings.saturation[k + 1]) * 255.0 / 100.0), -255, 255);
        for (int i = 0; i < 256; ++i)
        {
            // The hue circle has 255 steps, so the wrap is by 255.
            int t = i + hv;
            if (t < 0)
                t += 255;
            else if (t > 255)
                t -= 255;
            settings.hueTransfer[k][i] = t;

            const int light = lv < 0 ? i * (lv + 255) / 255 : i + (255 - i) * lv / 255;
            settings.lightnessTransfer[k][i] = light & 0xff;

            settings.saturationTransfer[k][i] = std::min(255, i * (sv + 255) / 255);
        }
    }
}

void applyHueSaturation(HueSaturationSettings& settings, const SxImageRgbaBytes& source, SxImageRgbaBytes& destination)
{
    // Writes into the caller's settings before the bands start; the bands then only read them. Two
    // calls running at once must therefore not share one settings object.
    computeHueSaturationTransfers(settings);
    const HueSaturationSettings& tables = settings;
    runInBands(source.height, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* in = source.getLinePointer(y);
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < source.width; ++x)
                           mapPixel(tables, in + static_cast<size_t>(x) * 4, out + static_cast<size_t>(x) * 4);
                   }
               });
}

void applyHueSaturationToPixel(const HueSaturationSettings& settings, SxPixel& pixel)
{
    uint8_t bytes[4] = {pixel.a, pixel.r, pixel.g, pixel.b};
    mapPixel(settings, bytes, bytes);
    pixel = SxPixel{bytes[0], bytes[1], bytes[2], bytes[3]};
}

void adjustSaturation(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float amount)
{
    auto settings = std::make_unique<HueSaturationSettings>(saturationOnly(amount));
    applyHueSaturation(*settings, source, destination);
}

void adjustPixelSaturation(SxPixel& pixel, float amount)
{
    // One table set per thread: a shared, unlocked one could be rebuilt by one thread while
    // another reads it.
    struct Cache
    {
        HueSaturationSettings settings;
        float amount = 0.0f;
        bool built = false;
    };
    thread_local std::unique_ptr<Cache> cache;
    if (!cache)
        cache = std::make_unique<Cache>();
    // The built flag matters for a first amount of 0, which would otherwise match the fresh cache
    // and use all-zero tables.
    if (!cache->built || cache->amount != amount)
    {
        clearHueSaturationSettings(cache->settings);
        cache->settings.saturation[0] = static_cast<double>(amount * 100.0f);
        computeHueSaturationTransfers(cache->settings);
        cache->amount = amount;
        cache->built = true;
    }
    applyHueSaturationToPixel(cache->settings, pixel);
}
