#pragma once
// Where a dab lands on a target: shared by every stamp of the image library so that all of them
// place and clip a dab the same way.
#include <algorithm>

/** The target pixels a dab covers: dab column j = x - left, row i = y - top. */
struct SxDabSpan
{
    int left = 0, top = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;

    bool isEmpty() const noexcept { return x0 > x1 || y0 > y1; }

    void limitTo(int width, int height) noexcept
    {
        x1 = std::min(x1, width - 1);
        y1 = std::min(y1, height - 1);
    }
};

/** Places a dab of dw x dh centred at (x, y) on a target of width x height: the dab's top-left
    corner goes to (int(x - dw / 2), int(y - dh / 2)), truncated toward zero, and the span is
    clipped to the target. Comparisons come before any conversion, so NaN or far-away positions
    give an empty span instead of undefined ints. */
inline SxDabSpan placeDab(int width, int height, int dw, int dh, float x, float y) noexcept
{
    SxDabSpan s;
    if (width <= 0 || height <= 0 || dw <= 0 || dh <= 0)
        return s;
    const float halfW = static_cast<float>(dw) * 0.5f;
    const float halfH = static_cast<float>(dh) * 0.5f;
    const float l = x - halfW, r = x + halfW, t = y - halfH, b = y + halfH;
    if (!(l < static_cast<float>(width)) || !(t < static_cast<float>(height)) || !(r > -2.0f) || !(b > -2.0f))
        return s;
    s.left = static_cast<int>(l);
    s.top = static_cast<int>(t);
    s.x0 = std::max(s.left, 0);
    s.y0 = std::max(s.top, 0);
    s.x1 = std::min({static_cast<int>(r), s.left + dw - 1, width - 1});
    s.y1 = std::min({static_cast<int>(b), s.top + dh - 1, height - 1});
    return s;
}
