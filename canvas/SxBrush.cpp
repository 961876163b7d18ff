/*
 * Builds a round dab on demand and keeps one resized copy of it, so that repeated requests at the
 * same size cost no new scaling. Replacing the dab discards that copy, while lastScaled remembers
 * which of the two images was handed out last, for single-value lookups. The brush holds one
 * reference to each image and gives it back on replacement or destruction.
 */
#include "canvas/SxBrush.h"

#include "foundation/SxRect.h"
#include "imaging/SxDab.h"

#include <algorithm>

namespace
{
void releaseImage(SxImageAlphaByte*& image)
{
    if (image != nullptr)
        image->release();
    image = nullptr;
}

/** max(int(side * scale), 1), safe for any scale. */
int scaledSide(int side, float scale)
{
    const float v = static_cast<float>(side) * scale;
    // The negated test also catches NaN, and the cap below keeps the cast within int range.
    if (!(v >= 1.0f))
        return 1;
    return v >= 1.0e9f ? 1000000000 : static_cast<int>(v);
}
} // namespace

SxBrush::SxBrush(float brushSize, float brushSoftness, float brushOpacity)
    : SxDabBrush(brushSize, brushSoftness, brushOpacity)
{
}

SxBrush::~SxBrush()
{
    releaseImage(dab);
    releaseImage(scaledDab);
    releaseImage(tipTexture);
}

void SxBrush::generateDab()
{
    replaceDab(createRoundDab(size, softness, opacity, tipTexture));
}

void SxBrush::replaceDab(SxImageAlphaByte* newDab)
{
    releaseImage(dab);
    releaseImage(scaledDab);
    // This pointer holds no reference, so it must not outlive the images just released.
    lastScaled = nullptr;
    dab = newDab;
}

SxImageAlphaByte* SxBrush::getScaledDab(float scale)
{
    if (dab == nullptr)
        generateDab();
    const int w = scaledSide(dab->width, scale);
    const int h = scaledSide(dab->height, scale);
    if (dab->data == nullptr || (w == dab->width && h == dab->height))
    {
        lastScaled = dab;
        return dab;
    }
    // Sizes are compared, not scales: a 10 pixel wide dab gives width 2 at both 0.25 and 0.29.
    if (scaledDab == nullptr || scaledDab->width != w || scaledDab->height != h)
    {
        releaseImage(scaledDab);
        scaledDab = new SxImageAlphaByte(w, h);
        if (scaledDab->data != nullptr)
            scaledDab->drawScaled(
                *dab, SxRect(0.0f, 0.0f, static_cast<float>(dab->width - 1), static_cast<float>(dab->height - 1)),
                SxRect(0.0f, 0.0f, static_cast<float>(w - 1), static_cast<float>(h - 1)),
                SxInterpolationMethod::bilinear);
    }
    lastScaled = scaledDab;
    return scaledDab;
}

uint8_t SxBrush::getScaledDabValue(float x, float y) const
{
    const SxImageAlphaByte* image = lastScaled != nullptr ? lastScaled : dab;
    if (image == nullptr || image->data == nullptr)
        return 0;
    if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(image->width) && y < static_cast<float>(image->height)))
        return 0;
    return image->getLinePointer(static_cast<int>(y))[static_cast<int>(x)];
}

void SxBrush::setTipTexture(SxImageAlphaByte* texture)
{
    // Retaining first keeps the texture alive when the same one is set again.
    if (texture != nullptr)
        texture->retain();
    releaseImage(tipTexture);
    tipTexture = texture;
}
