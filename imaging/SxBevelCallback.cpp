/*
 * Turns a ramp value into its profiled value; both torn profiles settle the ramp's two ends before
 * asking noiseAt for a threshold, so noise never touches fully covered or empty pixels.
 */
#include "imaging/SxBevelCallback.h"

#include <algorithm>
#include <cmath>

float SxBevelCallback::profile(float value, float, float, float) const
{
    return value;
}

float SxBevelStraight::profile(float value, float, float, float) const
{
    return value <= 0.0f ? 0.0f : 1.0f;
}

float SxBevelZuzInside::noiseAt(float x, float y, float scale) const
{
    const float period = roughness * 12.0f;
    auto coordinate = [&](float v)
    {
        const float c = v / scale / period + 100.0f;
        // Only NaN differs from itself: coordinate 0 with roughness 0 gives 0 / 0. It needs its
        // own test, because clamp would pass it on.
        if (c != c)
            return 100.0f;
        return std::clamp(c, -1.0e6f, 1.0e6f);
    };
    return noise.getValue(coordinate(x), coordinate(y));
}

float SxBevelZuzInside::profile(float value, float x, float y, float scale) const
{
    if (value >= 1.0f)
        return 1.0f;
    if (value <= 0.0f)
        return 0.0f;
    return value > noiseAt(x, y, scale) ? 1.0f : 0.0f;
}

float SxBevelZuzOutside::profile(float value, float x, float y, float scale) const
{
    if (value >= 1.0f)
        return 1.0f;
    if (value <= 0.0f)
        return 0.0f;
    return value >= noiseAt(x, y, scale) ? 1.0f : 0.0f;
}
