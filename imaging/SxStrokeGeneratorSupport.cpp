/*
 * Helpers for turning a picture into strokes: they read colours at stroke positions, append
 * strokes that carry the picture's size, and prepare filtered pictures and masks.
 */
#include "imaging/SxStrokeGeneratorSupport.h"

#include "imaging/SxBlendModes.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxPhotocopy.h"

#include <algorithm>

SxPixel pixelAtTruncated(const SxImageRgbaBytes& picture, const SxPoint& p) noexcept
{
    // Positions far outside must not overflow the conversion.
    if (!(p.x > -1.0f && p.y > -1.0f && p.x < float(picture.width) && p.y < float(picture.height)))
        return {};
    // The conversion truncates toward 0, so (-0.5, 3.7) reads pixel (0, 3); the negated test above
    // also catches NaN.
    return picture.getPixel(int(p.x), int(p.y));
}

SxPixel pixelAtClamped(const SxImageRgbaBytes& picture, const SxPoint& p) noexcept
{
    const float x = std::clamp(p.x, 0.0f, float(picture.width - 1));
    const float y = std::clamp(p.y, 0.0f, float(picture.height - 1));
    // clamp passes NaN through; x == x fails only for NaN, which then reads column or row 0.
    return picture.getPixel(x == x ? int(x) : 0, y == y ? int(y) : 0);
}

SxStroke& appendGeneratedStroke(SxStrokeList& strokes, const SxImageRgbaBytes& picture, SxPointVector points,
                                SxPixel colour)
{
    PointList line(float(picture.width), float(picture.height));
    line.points = std::move(points);
    strokes.emplace_back(std::move(line), colour, 1.0f);
    // The reference holds only until the list next grows.
    return strokes.back();
}

SxImageAlphaByte invertedPhotocopyMask(const SxImageRgbaBytes& source, SxImageRgbaBytes& into, float radius,
                                       float whiteShare)
{
    // The photocopy stays in into and the mask is built from it, so the caller gets both.
    photocopyFilterRgba(source, into, radius, 1.0f, whiteShare);
    SxImageAlphaByte mask(into);
    mask.invert();
    brightnessContrastAlpha(mask, mask, 0.4f, 0.95f);
    return mask;
}

SxImageRgbaBytes blurredInverseOverlay(const SxImageRgbaBytes& picture, float blurRadius, int selfOverlays)
{
    SxImageRgbaBytes result(picture);
    result.invertColours();
    boxBlurRgba(result, result, blurRadius);
    overlayBlendRgba(result, result, picture);
    for (int i = 0; i < selfOverlays; ++i)
        overlayBlendRgba(result, result, result);
    return result;
}
