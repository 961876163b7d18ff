#pragma once
// Colour replacement: the distinct colours of an image, every pixel mapped to the nearest colour of
// a palette, to the nearest point of the path through the palette's colours, or to the nearest hue
// of a list.
//
// Colours are packed (alpha in bits 0-7, red 8-15, green 16-23, blue 24-31); a palette is an
// ordered list of them. An empty palette or hue list changes nothing. The whole-image operations
// other than mapToPalettePath split their rows over the cores with the same result as one thread.
#include "foundation/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

using SxPalette = std::vector<uint32_t>;

/** The distinct packed colours of the image (all four bytes compared), in order of first
    appearance, rows outer. */
SxPalette collectUniqueColours(const SxImageRgbaBytes& image);

/** Index of the first entry equal to the colour in all four bytes, or -1. */
int findColourIndex(const SxPalette& colours, uint32_t packedColour) noexcept;

/** Index of the palette colour nearest to the pixel by d = trunc((0.3 dR)^2 + (0.59 dG)^2 +
    (0.11 dB)^2) (double); the first on ties; -1 for an empty palette. Alpha is not compared. */
int nearestPaletteIndex(const SxPalette& palette, uint32_t packedPixel) noexcept;

/** Every pixel becomes its nearest palette colour, alpha included. With sort, the palette is first
    put in ascending order of luma 0.3 R + 0.59 G + 0.11 B (an exchange sort: each entry is swapped
    with every later one of smaller luma), which changes the caller's list. */
void replaceColorsInImage(SxImageRgbaBytes& image, SxPalette& palette, bool sort);

/** The same result with the optional sort done first and the rows split into a top band of
    height / 2 rows and the rest, each replaced on its own "ReplaceColorsInImageThread"; both are
    joined before returning. */
void replaceColorsThreaded(SxImageRgbaBytes& image, SxPalette& palette, bool sort);

/** With at least two colours: the colour becomes the nearest point (channels truncated, alpha 255)
    of the path through the palette's colours, and the index i of its segment (from colour i - 1 to
    colour i) is returned. With fewer, returns 0 and leaves the colour. */
int projectOntoPalettePath(const SxPalette& palette, uint32_t& packedColour) noexcept;

/** Every pixel's R, G, B become clamp(trunc((r - 0.5) * 3 + p)) with p the channel of its point on
    the palette path and r a fresh systemRandomFloat per channel; alpha unchanged. Draws
    from the process-wide system generator, so runs on one thread; fewer than two colours change
    nothing. */
void mapToPalettePath(SxImageRgbaBytes& image, const SxPalette& palette);

/** The hue of the list (degrees) nearest to hue on the circle; the first on ties. An empty list
    gives the hue itself. */
int nearestHue(const std::vector<int>& hues, int hue) noexcept;

/** Every pixel's hue (integer HSV, SxIntColourModels.h) becomes the nearest hue of the list;
    saturation, value and alpha stay. */
void replaceHuesFromList(const std::vector<int>& hues, SxImageRgbaBytes& image);

/** replaceHuesFromList with the HSV hues of the palette's colours, in palette order. */
void replaceHuesFromPalette(const SxPalette& palette, SxImageRgbaBytes& image);

/** The worker of replaceColorsThreaded: replaces the colours of its band (a view into the caller's
    image) from the borrowed palette, without sorting. The caller waits for it before either goes. */
class ReplaceColorsInImageThread : public juce::Thread
{
public:
    ReplaceColorsInImageThread(SxImageRgbaBytes& band, SxPalette& palette);
    void run() override;

private:
    SxImageRgbaBytes& band;
    SxPalette& palette;
};
