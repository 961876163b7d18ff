/*
 * Checks the tiling of a scaled alpha texture against a slow per-pixel calculation of the same
 * result. The expected value follows one of two routes, chosen by the scale factor, and must match
 * the target exactly, without a tolerance. Further tests cover the repeat distance at scale one
 * and the factors or textures that cannot be tiled.
 */
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxResampling.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void fillPattern(SxImageAlphaByte& t)
{
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            t.data[y * t.width + x] = uint8_t((x * 37 + y * 91 + (x * y) % 13) & 255);
}

struct Texture : SxImageAlphaByte
{
    Texture(int w, int h) : SxImageAlphaByte(w, h) { fillPattern(*this); }
};
} // namespace

TEST(TileScaledAlphaTexture, MatchesTheRepeatingLookUpAtEveryValue)
{
    const Texture texture(23, 17);
    // Wide enough that rows are split across cores; factors on both sides of the 0.5 switch.
    const struct
    {
        float factor, dx, dy;
    } cases[] = {
        {1.0f, 0.0f, 0.0f}, {1.7f, 5.0f, 3.5f}, {0.5f, 2.0f, 0.0f}, {0.35f, 3.0f, 1.0f}, {0.26f, 0.0f, 7.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        SxImageAlphaByte target(1500, 260);
        tileScaledAlphaTexture(target, texture, c.factor, c.dx, c.dy);

        // The reduced size is truncated, not rounded: at 0.35 the 23 by 17 texture becomes 8 by 5.
        const int sw = int(texture.width * c.factor), sh = int(texture.height * c.factor);
        SxImageAlphaByte small(sw, sh);
        if (c.factor < 0.5f)
        {
            small.drawScaled(texture, SxRect(0, 0, float(texture.width - 1), float(texture.height - 1)),
                             SxRect(0, 0, float(sw - 1), float(sh - 1)), SxInterpolationMethod::bilinear);
        }
        for (int y = 0; y < target.height; y += 7)
            for (int x = 0; x < target.width; x += 5)
            {
                uint8_t expected;
                // Below 0.5 the texture is reduced once and then read by whole pixels: at 0.35, x
                // = 10 with dx = 3 gives 13, which wraps to column 5 of 8. From 0.5 upwards, 0.5
                // included, the position is divided by the factor and sampled in the full texture.
                if (c.factor < 0.5f)
                    expected = small.data[int(std::fmod(double(y) + c.dy, double(sh))) * sw +
                                          int(std::fmod(double(x) + c.dx, double(sw)))];
                else
                    expected = texture.sample(float(std::fmod((double(x) + c.dx) / c.factor, double(texture.width))),
                                              float(std::fmod((double(y) + c.dy) / c.factor, double(texture.height))),
                                              SxInterpolationMethod::bilinear);
                ASSERT_EQ(target.data[y * target.width + x], expected) << x << ", " << y;
            }
    }
}

TEST(TileScaledAlphaTexture, RepeatsWithTheTexturePeriodAtScaleOne)
{
    const Texture texture(16, 8);
    SxImageAlphaByte target(64, 32);
    tileScaledAlphaTexture(target, texture, 1.0f, 0.0f, 0.0f);
    // The bounds stop one period short of the 64 by 32 target, so x + 16 and y + 8 stay inside it.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
        {
            ASSERT_EQ(target.data[y * 64 + x], texture.data[(y % 8) * 16 + x % 16]);
            ASSERT_EQ(target.data[y * 64 + x], target.data[(y + 8) * 64 + x + 16]);
        }
}

TEST(TileScaledAlphaTexture, DegenerateInputsLeaveTheTargetAloneOrStayInside)
{
    SxImageAlphaByte target(10, 10);
    target.fill(77);
    tileScaledAlphaTexture(target, SxImageAlphaByte(), 1.0f, 0, 0);
    tileScaledAlphaTexture(target, Texture(4, 4), 0.0f, 0, 0);
    tileScaledAlphaTexture(target, Texture(4, 4), -2.0f, 0, 0);
    // NaN compares false with everything, so a guard written only as "factor <= 0" would let it
    // through.
    tileScaledAlphaTexture(target, Texture(4, 4), std::nanf(""), 0, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(target.data[i], 77);

    // A factor so small that the reduced texture would have no pixels still fills every value
    // from a one-pixel texture instead of dividing by zero.
    const Texture texture(8, 8);
    tileScaledAlphaTexture(target, texture, 0.01f, 0, 0);
    // 8 * 0.01 truncates to 0 pixels. With a single pixel each position wraps onto it, so the
    // values are all equal.
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(target.data[i], target.data[0]);
}
