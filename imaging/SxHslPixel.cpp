/*
 * Converts pixels between RGB and a byte-sized HSL model, and turns the hue of whole images with
 * it. rgbToHslInt and hslToRgbInt reuse the colour bytes of the same pixel, so a caller must keep
 * track of which model a pixel holds and convert back before showing it. shiftHueImage does that
 * round trip pixel by pixel, each in place, which lets the bands run independently.
 */
#include "imaging/SxHslPixel.h"

#include "imaging/SxFilterSupport.h"

#include <algorithm>

void rgbToHslInt(SxPixel& pixel)
{
    const int r = pixel.r, g = pixel.g, b = pixel.b;
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    const double lightness = static_cast<double>(static_cast<float>(mx + mn) * 0.5f);
    double hue = 0.0;
    double saturation = 0.0;
    // Greys keep hue and saturation 0; this test also keeps d, and the sum mx + mn of black, from
    // becoming a zero divisor.
    if (mx != mn)
    {
        const double d = mx - mn;
        // 511, not 510: kept so saved colours convert as they always have.
        saturation = lightness < 128.0 ? d * 255.0 / (mx + mn) : d * 255.0 / (511 - mx - mn);
        double h;
        // Each sixth of the circle is 42.5 units. (255, 0, 128) gives h = -0.502 and so -21.3,
        // wrapped to 233.7 and stored as 233.
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = (b - r) / d + 2.0;
        else
            h = (r - g) / d + 4.0;
        hue = h * 42.5;
        if (hue < 0.0)
            hue += 255.0;
        else if (hue > 255.0)
            hue -= 255.0;
    }
    pixel.r = static_cast<uint8_t>(static_cast<int>(hue));
    pixel.g = static_cast<uint8_t>(static_cast<int>(lightness));
    pixel.b = static_cast<uint8_t>(static_cast<int>(saturation));
}

int hueToChannel(double m1, double m2, double h)
{
    if (h > 255.0)
        h -= 255.0;
    else if (h < 0.0)
        h += 255.0;
    double v;
    // Rises from m1 to m2 over one sixth, holds for two, falls for one and stays at m1. With m1 =
    // 0 and m2 = 1, h = 21.25 gives 127.
    if (h < 42.5)
        v = m1 + (m2 - m1) * h / 42.5;
    else if (h < 127.5)
        v = m2;
    else if (h < 170.0)
        v = m1 + (m2 - m1) * (170.0 - h) / 42.5;
    else
        v = m1;
    return static_cast<int>(v * 255.0);
}

void hslToRgbInt(SxPixel& pixel)
{
    // Read out first, because the writes below replace the same bytes.
    const double h = pixel.r;
    const double l = pixel.g;
    const double s = pixel.b;
    if (s == 0.0)
    {
        pixel.r = pixel.g = pixel.b = static_cast<uint8_t>(l);
        return;
    }
    const double m2 = l < 128.0 ? (s + 255.0) * l / 65025.0 : (s + l - s * l / 255.0) / 255.0;
    const double m1 = l / 127.5 - m2;
    // Red and blue read the curve a third of a turn either side: hue 0 looks up 85 for red, on the
    // plateau, and 0 and -85 for green and blue, both at m1.
    pixel.r = static_cast<uint8_t>(hueToChannel(m1, m2, h + 85.0));
    pixel.g = static_cast<uint8_t>(hueToChannel(m1, m2, h));
    pixel.b = static_cast<uint8_t>(hueToChannel(m1, m2, h - 85.0));
}

int pixelLightness(SxPixel pixel)
{
    const int mx = std::max<int>(pixel.r, std::max(pixel.g, pixel.b));
    const int mn = std::min<int>(pixel.r, std::min(pixel.g, pixel.b));
    return (mx + mn) / 2;
}

void shiftHueImage(SxImageRgbaBytes& image, float shift)
{
    const float offset = shift * 100.0f;
    runInBands(image.height, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       for (int x = 0; x < image.width; ++x)
                       {
                           SxPixel p = row[x];
                           rgbToHslInt(p);
                           // With shift 0.5, hue 230 becomes 280 and wraps to 24; with -0.5, hue
                           // 10 becomes -40 and wraps to 216.
                           p.r = static_cast<uint8_t>(static_cast<int>(static_cast<float>(p.r) + offset) & 0xff);
                           hslToRgbInt(p);
                           row[x] = p;
                       }
                   }
               });
}
