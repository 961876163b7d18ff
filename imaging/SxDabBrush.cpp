/*
 * Turns a brush's unscaled dab about its centre into a new square mask. It walks the target pixels
 * and blends the four dab pixels around the position turned back, so the result has no holes. The
 * dab is requested at scale 1, so that is the scale getScaledDabValue answers for afterwards.
 */
#include "imaging/SxDabBrush.h"

#include "imaging/SxDab.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The dab's value at a fractional position, 0 outside it. */
float sampleOrZero(const SxImageAlphaByte& dab, float x, float y) noexcept
{
    const float fx = std::floor(x), fy = std::floor(y);
    // Starting at -1 lets the edge fade out: x = -0.25 still reads column 0 with weight 0.75. The
    // negated test also sends NaN to 0 before the int conversions.
    if (!(fx >= -1.0f && fy >= -1.0f && fx < static_cast<float>(dab.width) && fy < static_cast<float>(dab.height)))
        return 0.0f;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    auto at = [&dab](int px, int py) -> float
    {
        if (px < 0 || py < 0 || px >= dab.width || py >= dab.height)
            return 0.0f;
        return static_cast<float>(dab.getLinePointer(py)[px]);
    };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}
} // namespace

SxImageAlphaByte* SxDabBrush::getRotatedDab(float angle)
{
    // NaN fails this test too.
    if (!(size <= maxDabSize))
        return new SxImageAlphaByte(0, 0);
    const int side = std::max(static_cast<int>(std::ceil(size)), 1);
    const SxImageAlphaByte* dab = getScaledDab(1.0f);
    auto* rotated = new SxImageAlphaByte(side, side);
    if (rotated->data == nullptr || dab == nullptr || dab->data == nullptr)
        return rotated;

    // Each target pixel reads the dab at its position turned back by the angle.
    const float c = std::cos(angle), s = std::sin(angle);
    const float centre = static_cast<float>(side) * 0.5f;
    // The dab's own halves are needed because its sides can differ from the target's: a dab 20
    // wide on a side of 21 puts target column 0 at dab column -0.5 for angle 0.
    const float dabX = static_cast<float>(dab->width) * 0.5f, dabY = static_cast<float>(dab->height) * 0.5f;
    for (int y = 0; y < side; ++y)
    {
        uint8_t* row = rotated->getLinePointer(y);
        const float dy = static_cast<float>(y) - centre;
        for (int x = 0; x < side; ++x)
        {
            const float dx = static_cast<float>(x) - centre;
            const float v = sampleOrZero(*dab, c * dx + s * dy + dabX, -s * dx + c * dy + dabY);
            row[x] = static_cast<uint8_t>(std::min(static_cast<int>(v + 0.5f), 255));
        }
    }
    return rotated;
}
