#pragma once
// The bridge between our images and CImg images, and the filters that are thin layers over CImg:
// stroke-orientation (diffusion) tensor fields, the grid bilateral blur, a recursive blur,
// quantisation and Lanczos resizing.
//
// A colour image becomes a 3-channel CImg image with plane 0 red, 1 green, 2 blue (alpha kept aside
// and restored unchanged); a mask becomes one plane. Byte planes keep 0..255; float planes hold
// value / 255 in the float converters. Converters that write into an existing image copy the part
// the two sizes share; float values are clamped to 0..1 before they become bytes.
//
// Nothing here throws: a CImg failure (an allocation it cannot make, an argument it refuses) ends
// as an empty result or an image left as it was. All functions are free, keep no state and may run
// on any thread, one call per image at a time; the larger ones split their work over the cores.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxCImg.h"

using SxCImgBytes = cimg_library::CImg<unsigned char>;
using SxCImgFloat = cimg_library::CImg<float>;

//==================================================================================================
// Converters. New CImg images are returned by value (empty when the image is empty or the memory
// cannot be had).

SxCImgBytes alphaToCImg(const SxImageAlphaByte& mask);
void alphaFromCImg(const SxCImgBytes& image, SxImageAlphaByte& mask);
SxCImgFloat alphaToCImgFloat(const SxImageAlphaByte& mask);
void alphaFromCImgFloat(const SxCImgFloat& image, SxImageAlphaByte& mask);

SxCImgBytes rgbaToCImgRgb(const SxImageRgbaBytes& image);
/** R, G, B from planes 0..2 (a CImg image of fewer planes changes nothing); alpha kept. */
void rgbaFromCImgRgb(const SxCImgBytes& planes, SxImageRgbaBytes& image);
SxCImgFloat rgbaToCImgFloatRgb(const SxImageRgbaBytes& image);
/** R, G, B = int(v * 255) of planes 0..2; alpha kept. */
void rgbaFromCImgFloatRgb(const SxCImgFloat& planes, SxImageRgbaBytes& image);
/** As rgbaFromCImgFloatRgb, with every alpha set to 255. */
void rgbaFromCImgFloatOpaque(const SxCImgFloat& planes, SxImageRgbaBytes& image);

//==================================================================================================
// Tensor fields: 3-channel float images of the symmetric 2 x 2 diffusion tensor per pixel,
// channel 0 xx, 1 xy, 2 yy, as CImg's diffusion tensors give them (sharpness 0, anisotropy 1): a
// tensor points along the image's edges and stripes (xx large and yy small where the stripes run
// along x). The caller owns the field.

/** The field of a grey mask on a copy whose longer side is 1001 pixels (the mask's rectangle
    fitted into 1000 x 1000 by SxRect::fitAspectInside, plus one; nearest-neighbour resized), or
    on the mask itself with fullSize. CImg's gradient blur is alpha and its tensor blur sigma + 1.
    All three components are multiplied by max(width, height) / 1024 of the mask. With resizeBack
    the field is brought back to the mask's size (nearest neighbour); otherwise it keeps the work
    size. Empty for an empty mask or on failure. */
SxCImgFloat computeDiffusionTensorsFitted(const SxImageAlphaByte& grey, float sigma, float alpha, bool resizeBack,
                                          bool fullSize);

/** The same on a colour image's red, green and blue planes. With fullSize the field is computed on
    the full-size planes and never resized, whatever resizeBack says. */
SxCImgFloat computeDiffusionTensorsFittedRgba(const SxImageRgbaBytes& image, float sigma, float alpha, bool resizeBack,
                                              bool fullSize);

/** The field of the full-size mask with s = max(width, height) / 1024: gradient blur s, tensor blur
    1.1 s, components not scaled. */
SxCImgFloat computeDiffusionTensors(const SxImageAlphaByte& grey);

//==================================================================================================
// Filters on colour images, in place. Alpha is never changed (except by resizeRgbaLanczos, which
// resamples it with the colour).

/** passes rounds of CImg's grid bilateral filter on R, G and B, each channel guided by itself:
    spatial sigma in pixels (a negative value is that percentage of the larger side), range sigma
    in grey levels, a spatial grid of int(gridPercent) percent of each side in cells (integer
    division, at least 1 cell) and 32 cells over the image's value range. 0 passes, or a failure,
    leave the image as it was. A constant channel stays as it is. */
void bilateralBlurRgba(SxImageRgbaBytes& image, float spatialSigma, float rangeSigma, float gridPercent, int passes);

/** CImg's recursive (Deriche) blur of R, G and B with Neumann edges; a negative sigma is that
    percentage of the larger side. */
void recursiveBlurRgba(SxImageRgbaBytes& image, float sigma);

/** CImg's quantisation of R, G and B into levels steps over their range. levels 0 changes
    nothing. */
void quantizeRgbaLevels(SxImageRgbaBytes& image, int levels);

/** Resizes the image to int(newWidth) x int(newHeight) with CImg's Lanczos filter on all four
    channels (a negative size is a percentage of the old one, as CImg reads it). The image object
    and its id stay; a size below 1 or a failure leave it as it was. */
void resizeRgbaLanczos(SxImageRgbaBytes& image, float newWidth, float newHeight);
