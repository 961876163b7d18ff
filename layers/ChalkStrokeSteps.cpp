/*
 * Supplies the building blocks of a chalk drawing: images to take colours from, randomly placed
 * sprites, and the fill and smudged copy that go with them. A colour image is made first and may
 * be shrunk for sampling; the scale that comes back must then accompany each lookup of a canvas
 * point in the smaller image. Jitter, sprite choice, colour shift and shuffle draw from one shared
 * random generator in call order. Adding, dropping or moving a single draw therefore changes the
 * strokes that come after it.
 */
#include "layers/ChalkStrokeSteps.h"

#include "imaging/SxBoxBlur.h"
#include "imaging/SxDab.h"
#include "imaging/SxHslPixel.h"
#include "imaging/SxHueSaturation.h"
#include "imaging/SxIntColourModels.h"
#include "imaging/SxRandom.h"
#include "imaging/SxTint.h"
#include "imaging/SxUnsharpMask.h"
#include "strokes/SpriteSheet.h"

#include <algorithm>
#include <cmath>
#include <utility>

SxImageRgbaBytes* makeChalkColourImage(const SxImageRgbaBytes& inputImage, const SxImageRgbaBytes& baseImage,
                                       float amount)
{
    auto* colour = new SxImageRgbaBytes(inputImage.width, inputImage.height);
    adjustSaturation(baseImage, *colour, amount);
    return colour;
}

SxImageRgbaBytes* makeChalkSamplingImage(SxImageRgbaBytes* colourImage, bool smallBrushes, const SxRect& sizeLimit,
                                         float& sampleScale)
{
    // The same image goes back, so the caller's reference simply carries over. An image without
    // pixels takes this path too, as it has no aspect to fit.
    if (smallBrushes || colourImage->width <= 0 || colourImage->height <= 0)
    {
        sampleScale = 1.0f;
        return colourImage;
    }
    // The rectangle runs from the first to the last pixel, hence the - 1 here and the + 1 below.
    // An image 101 wide has the edges 0 and 100; fitted to 0 and 50 it becomes 51 wide, and
    // sampleScale is 51 / 101, about 0.505.
    SxRect fitted(0.0f, 0.0f, float(colourImage->width - 1), float(colourImage->height - 1));
    fitted.fitAspectInside(sizeLimit.left, sizeLimit.top, sizeLimit.right, sizeLimit.bottom);
    const int width = std::max(1, int(fitted.right - fitted.left) + 1);
    const int height = std::max(1, int(fitted.bottom - fitted.top) + 1);
    auto* sampling = new SxImageRgbaBytes(width, height);
    sampling->drawScaled(*colourImage,
                         SxRect(0.0f, 0.0f, float(colourImage->width - 1), float(colourImage->height - 1)),
                         SxRect(0.0f, 0.0f, float(width - 1), float(height - 1)), SxInterpolationMethod::areaAverage);
    sampleScale = float(width) / float(colourImage->width);
    // Released only now, because the drawing and the scale above still read it. The caller must go
    // on with the returned image and not with the one it passed in.
    colourImage->release();
    return sampling;
}

SxImageRgbaBytes* makeBlankEffectImage(const SxImageRgbaBytes& outputImage, const SxImageRgbaBytes& inputImage)
{
    // Transparent black rather than the input's colours under alpha 0: the stroke renderer replaces
    // every pixel (transparent ones become 0 then anyway), and nothing reads the colour of a pixel
    // whose alpha is 0, so copying 50 MB of colours nobody sees is saved.
    return new SxImageRgbaBytes(outputImage.width, outputImage.height);
}

uint32_t sampleChalkColour(const SxImageRgbaBytes& samplingImage, float sampleScale, float x, float y,
                           float& brightness) noexcept
{
    // Points outside the canvas take the nearest edge colour. At scale 0.5 in an image 400 wide, x
    // = 900 maps to 450 and is held at 399.
    const float px = std::clamp(x * sampleScale, 0.0f, float(samplingImage.width - 1));
    const float py = std::clamp(y * sampleScale, 0.0f, float(samplingImage.height - 1));
    const SxPixel pixel = samplingImage.getPixel(int(px), int(py));
    const float r = pixel.r, g = pixel.g, b = pixel.b;
    // The weights add up to 1, so white gives 1 and pure red gives sqrt(0.241), about 0.49.
    brightness = std::clamp(std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b) / 255.0f, 0.0f, 1.0f);
    return pixel.toPacked();
}

int jitterChalkGridPoint(float corner, float spread) noexcept
{
    // With corner 100 and spread 10, a draw of 0 gives 95, 0.5 gives 100 and 0.97 gives
    // int(104.7), which is 104.
    return int(sharedRandomFloat() * spread - spread / 2.0f + corner);
}

Sprite& addChalkGridSprite(std::vector<Sprite>& store, const SpriteSheet& sheet, int x, int y, float size,
                           float widthFactor, float variation)
{
    // The returned reference points into the vector, so it must not be used after another sprite
    // is appended, which may move the storage.
    Sprite& sprite = store.emplace_back();
    const int entryCount = sheet.getNumEntries();
    // The min keeps the index on the last entry if the product reaches entryCount.
    const int index = std::min(entryCount - 1, int(sharedRandomFloat() * float(entryCount)));
    float fittedWidth = 0.0f, fittedHeight = 0.0f;
    sheet.getFittedSize(index, size, size, fittedWidth, fittedHeight);
    fittedWidth *= widthFactor;
    // The spread only enlarges a stroke: with variation 0.5 a draw of 0.5 gives the factor 1.05.
    // One factor serves both sides, so the proportions hold.
    const float sizeVariation = sharedRandomFloat() * 0.2f * variation + 1.0f;
    sprite.setSheetIndex(sheet, index);
    sprite.setSize(fittedWidth * sizeVariation, fittedHeight * sizeVariation);
    // Has to follow setSize, because half of the final size is taken off to centre the stroke on
    // (x, y).
    sprite.setTranslation(float(x) - sprite.size.x / 2.0f, float(y) - sprite.size.y / 2.0f);
    return sprite;
}

float chalkContourAngleAt(const SxImageRgbaBytes& directionImage, float x, float y) noexcept
{
    if (directionImage.data == nullptr)
        return 0.0f;
    // The direction image already gives the direction along the picture's contours (across its
    // gradient), and the atlas strokes lie along x: the angle is the stroke's turn as it stands.
    // Turning it a further quarter, as for a gradient field, would draw every mark across the
    // edges it should follow.
    const float angle = directionImage.getDirectionAt(x, y);
    return std::isfinite(angle) ? angle : 0.0f; // no direction at all: lie flat rather than vanish
}

float sampleStrokeCoverage(const SxImageAlphaByte& mask, float maskScale, float x, float y) noexcept
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return 0.0f;
    const float px = std::clamp(x * maskScale, 0.0f, float(mask.width - 1));
    const float py = std::clamp(y * maskScale, 0.0f, float(mask.height - 1));
    return float(mask.getLinePointer(int(py))[int(px)]) / 255.0f;
}

bool isChalkSpriteVisible(const Sprite& sprite) noexcept
{
    return sprite.opacity > 0.01f && sprite.size.x >= 1.0f && sprite.size.y >= 1.0f;
}

void shiftChalkStrokeColour(SxPixel& pixel, int effectStyleType, float strokeColorShift) noexcept
{
    if (effectStyleType == 1)
    {
        int h = pixel.r, s = pixel.g, v = pixel.b;
        rgbToHsvInt(h, s, v);
        // With a shift of 0.5 and a draw of 0.75 the value rises by 31.875: 100 becomes 131, while
        // 240 stops at 255.
        v = std::clamp(int(float(v) + strokeColorShift * (sharedRandomFloat() - 0.5f) * 255.0f), 0, 255);
        sharedRandomFloat(); // part of the stroke sequence: later strokes depend on it
        hsvToRgbInt(h, s, v);
        pixel.r = uint8_t(h);
        pixel.g = uint8_t(s);
        pixel.b = uint8_t(v);
        return;
    }
    const float shift = strokeColorShift * (sharedRandomFloat() - 0.5f);
    rgbToHslInt(pixel);
    // After the conversion the red byte holds the hue, and the mask wraps it round the colour
    // circle. With a shift of 0.5, a draw of 0.75 adds 12.5, so hue 250 becomes 262 and wraps to
    // 6; a draw of 0.25 takes hue 3 to -9, which wraps to 247.
    pixel.r = uint8_t(int(shift * 100.0f + float(pixel.r)) & 0xff);
    hslToRgbInt(pixel);
}

void applyChalkBackgroundFill(const SxImageRgbaBytes& colourImage, SxImageRgbaBytes& backgroundImage, float renderScale,
                              float backgroundStrength, float bristleStrength, const SxImageAlphaByte& grain,
                              float grainScale, float grainStrength)
{
    // Zero needs its own exit: the fade at the end would still leave the fill a faint trace of
    // rounding at best, and the mask work would be wasted.
    if (backgroundStrength == 0.0f)
    {
        backgroundImage.clear();
        return;
    }
    // The photo's dark areas, softened, become the opaque parts of the fill.
    SxImageAlphaByte mask(colourImage);
    // Two wide sharpening passes push light and dark regions apart before the inversion, and the
    // blur then softens the borders between them.
    unsharpMaskAlpha(mask, mask, renderScale * 100.0, 1.0);
    unsharpMaskAlpha(mask, mask, renderScale * 100.0, 1.0);
    mask.invert();
    boxBlurAlphaFractional(mask, mask, renderScale * 45.0f);

    // Clearing first means that only the colours let through by the mask remain. They come from
    // colourImage, not from the copy the background held on entry.
    backgroundImage.clear();
    backgroundImage.compositeThroughMask(colourImage, mask);
    applyTiledTextureToAlpha(backgroundImage, backgroundImage, grain, renderScale * grainScale,
                             bristleStrength * 0.25f * grainStrength + 0.01f);
    // The argument is the share taken away: strength 1 fades by 0.25 and keeps 0.75, strength 0.5
    // fades by 0.625 and keeps 0.375.
    backgroundImage.fadeAlpha((1.0f - backgroundStrength) * 0.75f + 0.25f);
}

void applyChalkStyleTint(SxImageRgbaBytes& colourImage, uint32_t strokeColour, float renderScale, float enhanceAmount)
{
    const SxPixel colour = SxPixel::fromPacked(strokeColour);
    int h = colour.r, s = colour.g, v = colour.b;
    rgbToHsvInt(h, s, v);
    // Fixing the value lets only the hue and saturation of the picked colour count, so a dark and
    // a light shade that differ in value alone tint alike.
    v = 175;
    hsvToRgbInt(h, s, v);
    // The conversions work in place, so h, s and v hold red, green and blue again here.
    const uint32_t tint = sxPackColour(colour.a, uint8_t(h), uint8_t(s), uint8_t(v));
    tintByLuminance(colourImage, tint, 1.0f);
    unsharpMaskRgba(colourImage, colourImage, renderScale * 120.0, enhanceAmount);
}

SxImageRgbaBytes* makeChalkSmudgedImage(const SxImageRgbaBytes& effectImage, const SxImageAlphaByte& grain,
                                        float grainScale, float renderScale)
{
    auto* smudged = new SxImageRgbaBytes(effectImage.width, effectImage.height);
    // The first blur writes to the new image and the second works inside it, so the drawing stays
    // unchanged for the mix at the end.
    boxBlurRgbaAlphaWeighted(effectImage, *smudged, renderScale * 10.0f);
    boxBlurRgbaAlphaWeighted(*smudged, *smudged, renderScale * 10.0f);
    smudged->compositeOver(*smudged); // a over a: a denser, softer body
    applyTiledTextureToAlpha(*smudged, *smudged, grain, grainScale, 1.25f);
    smudged->mixWith(effectImage, 0.1f);
    return smudged;
}

void shuffleSpriteList(SpriteList& sprites) noexcept
{
    const size_t n = sprites.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Each position draws once from the whole list, so a list of n sprites uses exactly n
        // random values. An empty list never gets here, which keeps n - 1 from wrapping.
        const size_t j = std::min(n - 1, size_t(sharedRandomFloat() * float(n)));
        std::swap(sprites[i], sprites[j]);
    }
}
