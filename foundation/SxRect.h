#pragma once
// Rectangles with inclusive float edges, as the image code uses them.
#include "foundation/SxPoint.h"

#include <juce_graphics/juce_graphics.h>

class SxSegment;

/** A rectangle with inclusive edges: one covering pixels 0..9 has left 0 and right 9.

    Bounds become pixel indices by truncation. The unset value (50000, 50000, -50000, -50000) is
    what a default-constructed rectangle holds and what bounds start from; "empty" means the unset
    value or all four values 0.
*/
struct SxRect
{
    static constexpr float unsetLow = 50000.0f;
    static constexpr float unsetHigh = -50000.0f;

    float left = unsetLow;
    float top = unsetLow;
    float right = unsetHigh;
    float bottom = unsetHigh;

    /** The unset value. */
    SxRect() noexcept = default;
    SxRect(float l, float t, float r, float b) noexcept : left(l), top(t), right(r), bottom(b) {}

    /** The one shared unset value. */
    static SxRect unset() noexcept { return {}; }

    /** True for the unset value. */
    bool isUnset() const noexcept;

    /** True for the unset value and for (0, 0, 0, 0). */
    bool isEmpty() const noexcept;

    /** False when empty; else left <= x <= right and top <= y <= bottom. */
    bool contains(float x, float y) const noexcept;

    /** The unset value becomes (x, y, x, y); any other rectangle (even all zeros) grows to hold
        the point. */
    void extendToInclude(float x, float y) noexcept;

    /** The unset value becomes (l, t, r, b); any other rectangle grows to hold that one. */
    void extendToIncludeRect(float l, float t, float r, float b) noexcept;

    /** An empty rectangle becomes (minX, minY, maxX, maxY); any other is limited to it.
        Clipping to an image of W x H is clipTo(0, 0, W - 1, H - 1). */
    void clipTo(float minX, float minY, float maxX, float maxY) noexcept;

    /** Moves every edge outwards by d; the unset and all-zero rectangles stay as they are. */
    void expand(float d) noexcept;

    /** Moves every edge inwards by d; the unset and all-zero rectangles stay as they are. */
    void shrink(float d) noexcept;

    /** Carries (left, top) and (right, bottom) like points (SxPoint::rescale); in fit-centred
        mode both corners receive the centring offset. */
    void rescale(float newW, float newH, float oldW, float oldH, int mode) noexcept;

    /** Becomes the largest rectangle of this one's aspect ratio (integer sizes, truncated) that fits
        the target's size, centred in a frame whose origin is (0, 0). A zero width or height
        changes nothing. */
    void fitAspectInside(float tLeft, float tTop, float tRight, float tBottom) noexcept;

    /** Becomes a rectangle of its own aspect ratio (its truncated inclusive sizes) that covers the
        target and is centred on it: the target's width or height, whichever leaves the other side
        at least as large as the target's. A zero width or height changes nothing. */
    void fillAspectAround(float targetLeft, float targetTop, float targetRight, float targetBottom) noexcept;

    /** A random point on the border of a (right - left + 1) x (bottom - top + 1) box, relative to
        the rectangle's origin; draws two values of the process-wide system random generator. */
    SxPoint randomBorderPoint() const noexcept;

    /** Tests the edges top, right, bottom, left in turn with SxSegment::intersects; the first that
        crosses the segment gives true and its crossing point in out. Defined with SxSegment. */
    bool intersectsSegment(const SxSegment& segment, SxPoint& out) const noexcept;

    /** The framework integer rectangle at (int left, int top) with width int(right - left) and
        height int(bottom - top), each value truncated. */
    juce::Rectangle<int> toIntRectangle() const noexcept;

    /** The framework float rectangle at (left, top) with width int(right - left) and height
        int(bottom - top). */
    juce::Rectangle<float> toFloatRectangle() const noexcept;

    bool operator==(const SxRect& o) const noexcept
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const SxRect& o) const noexcept { return !(*this == o); }
};
