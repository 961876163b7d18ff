#pragma once
// Colour quantisation through libimagequant: a palette learnt from a sample of a picture (the
// picture itself below 500 pixels on both sides, else a 250 x 250 bilinear reduction of it), and
// pictures remapped to a palette, optionally dithered.
//
// Settings handed to the library: quality 0..100 (target error 0, no error too large), every
// pixel with alpha counted as opaque for the palette, speed 6 unless stated, the colour count
// held to 2..256, no palette entry kept back for transparency, gamma 0.45455.
//
// Remapping replaces red, green and blue only: alpha is never changed. When the library gives no
// result (an empty picture, a failed allocation) the picture is left exactly as it was and the
// palette returned is empty. Any thread, one call per image at a time; the library may use all
// cores inside a call.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"

#include <vector>

/** Learns at most maxColours colours from the image's sample and remaps the whole image to them
    (dithered when asked). Returns the palette in the library's order, each entry opaque. The index
    image, when given, receives each pixel's palette index over the part it shares with the image. */
std::vector<SxPixel> quantizeImage(SxImageRgbaBytes& image, int maxColours, bool dither,
                                   SxImageAlphaByte* indices = nullptr);

/** As quantizeImage with the palette learnt from paletteSource instead: its 250 x 250 reduction
    when the image (not the source) is 500 pixels or more on a side, else the whole source. */
std::vector<SxPixel> quantizeImageWithPaletteFrom(SxImageRgbaBytes& image, int maxColours, bool dither,
                                                  const SxImageRgbaBytes& paletteSource);

/** The mask's values quantised to at most maxColours grey levels (through an opaque grey picture). */
void quantizeMask(SxImageAlphaByte& mask, int maxColours, bool dither);

/** The palette only, learnt from the image's sample at the given speed (held to 1..10) without
    dithering; the image is not touched. Sorted by red + green + blue ascending when asked. */
std::vector<SxPixel> learnPalette(const SxImageRgbaBytes& image, int maxColours, bool sortByBrightness, int speed);

/** Remaps the image to the given colours (their alpha counts in the colour match; the first 256
    are used). A single colour is painted directly; an empty palette leaves the image. */
void remapToPalette(SxImageRgbaBytes& image, const std::vector<SxPixel>& palette, bool dither);

/** The picture the palette is learnt from: a 250 x 250 bilinear reduction of the whole source when
    sizeOf is 500 pixels or more wide or high, else a copy of the source. The caller holds the
    returned reference. */
SxImageRgbaBytes* makePaletteSample(const SxImageRgbaBytes& source, const SxImageRgbaBytes& sizeOf);
