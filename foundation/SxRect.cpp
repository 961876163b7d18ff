/*
 * Grows, clips, scales and converts rectangles whose right and bottom edges belong to them.
 * Gathering bounds starts from the unset value: the first point or rectangle replaces it and later
 * ones widen it, so a caller needs no first-item flag. Clipping and expanding also take all zeros
 * for empty, while growing takes them for a real point at the origin. Bounds that gathered nothing
 * therefore come out of a clip as the full limits.
 */
#include "foundation/SxRect.h"

#include "foundation/SxSystemRandom.h"
#include "foundation/SxUtilities.h"

#include <algorithm>

bool SxRect::isUnset() const noexcept
{
    return left == unsetLow && top == unsetLow && right == unsetHigh && bottom == unsetHigh;
}

bool SxRect::isEmpty() const noexcept
{
    return isUnset() || (left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f);
}

bool SxRect::contains(float x, float y) const noexcept
{
    if (isEmpty())
        return false;
    return left <= x && x <= right && top <= y && y <= bottom;
}

void SxRect::extendToInclude(float x, float y) noexcept
{
    if (isUnset())
    {
        *this = {x, y, x, y};
        return;
    }
    left = std::min(x, left);
    right = std::max(x, right);
    top = std::min(y, top);
    bottom = std::max(y, bottom);
}

void SxRect::extendToIncludeRect(float l, float t, float r, float b) noexcept
{
    if (isUnset())
    {
        *this = {l, t, r, b};
        return;
    }
    left = minFloat(left, l);
    top = minFloat(top, t);
    right = maxFloat(right, r);
    bottom = maxFloat(bottom, b);
}

void SxRect::clipTo(float minX, float minY, float maxX, float maxY) noexcept
{
    if (isEmpty())
    {
        *this = {minX, minY, maxX, maxY};
        return;
    }
    // Each edge is held between both limits, so a rectangle wholly outside collapses onto the
    // nearest border instead of turning inside out: left 20 and right 30 clipped to 0..9 both
    // become 9.
    left = std::min(std::max(left, minX), maxX);
    right = std::max(std::min(right, maxX), minX);
    top = std::min(std::max(top, minY), maxY);
    bottom = std::max(std::min(bottom, maxY), minY);
}

void SxRect::expand(float d) noexcept
{
    if (isEmpty())
        return;
    left -= d;
    top -= d;
    right += d;
    bottom += d;
}

void SxRect::shrink(float d) noexcept
{
    expand(-d);
}

void SxRect::rescale(float newW, float newH, float oldW, float oldH, int mode) noexcept
{
    SxPoint topLeft(left, top), bottomRight(right, bottom);
    topLeft.rescale(newW, newH, oldW, oldH, mode);
    bottomRight.rescale(newW, newH, oldW, oldH, mode);
    *this = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void SxRect::fitAspectInside(float tLeft, float tTop, float tRight, float tBottom) noexcept
{
    // No 1 is added here: the sizes are plain edge differences, which is why
    // SxImageRgbaBytes::shrinkToFit passes width and height as right and bottom.
    const int sw = int(right - left), sh = int(bottom - top);
    const int tw = int(tRight - tLeft), th = int(tBottom - tTop);
    if (sw == 0 || sh == 0)
        return;
    // 64-bit products: large sizes must not overflow; the results fit the target and so an int.
    long long h = (long long)tw * sh / sw;
    // Tries the full target width first. 200 x 100 into 50 x 50 gives h = 25, which fits, so the
    // result is 50 x 25 with top (50 - 25) / 2 = 12.
    long long w = tw;
    if (h > th)
    {
        h = th;
        w = (long long)th * sw / sh;
    }
    const int l = int((tw - w) / 2), t = int((th - h) / 2);
    *this = {float(l), float(t), float(l + w), float(t + h)};
}

SxPoint SxRect::randomBorderPoint() const noexcept
{
    const int w = int(right - left + 1.0f);
    const int h = int(bottom - top + 1.0f);
    const int side = int(4.0f * nextSystemRandomFloat());
    const float r2 = nextSystemRandomFloat();
    switch (side)
    {
    case 0:
        return {r2 * float(w), 0.0f};
    case 1:
        return {float(w), r2 * float(h)};
    case 2:
        return {r2 * float(w), float(h)};
    default:
        return {0.0f, r2 * float(h)};
    }
}

juce::Rectangle<int> SxRect::toIntRectangle() const noexcept
{
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

juce::Rectangle<float> SxRect::toFloatRectangle() const noexcept
{
    return {left, top, float(int(right - left)), float(int(bottom - top))};
}
