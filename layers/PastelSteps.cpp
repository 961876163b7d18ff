/*
 * Blurs a private copy of the colour source, then fits it to the requested size.
 */
#include "layers/PastelSteps.h"

#include "imaging/SxCImgBridge.h"

SxImageRgbaBytes* makePastelUnderpainting(const SxImageRgbaBytes& colourSource, int width, int height)
{
    SxImageRgbaBytes* underpainting = colourSource.clone();
    // Blurred before resizing, so the sigmas act at the source's resolution.
    bilateralBlurRgba(*underpainting, 8.0f, 18.0f, 8.0f, 3);
    if (underpainting->width != width || underpainting->height != height)
        underpainting->resize(width, height, SxInterpolationMethod::automatic);
    return underpainting;
}
