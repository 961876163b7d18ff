// The streamline filters: pass counts, the loop bound written into the shader, the direction image
// against its formula, and walks that follow the field (along stripes, never across them).
#include "gpu/GfxLineIntegralFilters.h"

#include "GpuTestSupport.h"
#include "foundation/SxImageRgbaFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using FloatPtr = SxOwned<SxImageRgbaFloat>;

// Every pixel holds the same tensor (xx, xy, yy).
FloatPtr uniformTensors(int width, int height, float xx, float xy, float yy)
{
    // The first value of each pixel is not part of the tensor, which sits in the three that follow
    // it.
    FloatPtr tensors(new SxImageRgbaFloat(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tensors->setPixel(0.0f, xx, xy, yy, x, y);
    return tensors;
}

// The picture to smooth reaches the filter through setSource, and the picture being rendered is
// only a blank one of the same size. The source bytes are handed over as a pointer, so they must
// stay alive until the render is done. The angle step is in degrees.
ImagePtr runMultiPass(const SxImageRgbaBytes& source, const SxImageRgbaFloat& tensors, float sigma, float step,
                      float lengthFactor)
{
    GfxAnisotropic filter;
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and so
    // cannot stand in a function that returns a picture. After a failed set-up the function
    // therefore goes on.
    EXPECT_TRUE(filter.setup(&tensors, sigma, 0.0f, step, lengthFactor));
    filter.setSource(source.data, source.width, source.height);
    const ImagePtr blank(new SxImageRgbaBytes(source.width, source.height));
    ImagePtr result = renderWhole(*blank, &filter, &filter);
    filter.releaseResources();
    return result;
}

// Unlike the multi-pass helper, the filter reads the very picture that is rendered, so there is no
// setSource call. The start angle is in radians.
ImagePtr runSinglePass(const SxImageRgbaBytes& image, const SxImageRgbaFloat& tensors, float sigma, float lengthFactor,
                       float startAngle)
{
    GfxAnisotropicSinglePass filter;
    EXPECT_TRUE(filter.setup(&tensors, sigma, 0.0f, lengthFactor, startAngle));
    ImagePtr result = renderWhole(image, &filter, &filter);
    filter.releaseResources();
    return result;
}
} // namespace

TEST(GfxStreamlineSettings, AngleStepsGivePassCountsWithinOneToThreeSixty)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float step;
        int passes;
        float usedStep;
    };
    // The count is 360 / step with the fraction cut off: 7 degrees gives 51.4 and so 51 passes,
    // and the step stays 7. Zero, negative and NaN steps become one pass of 360, while 400 also
    // gives one pass but keeps its value. Steps below 1 are raised to 1, which caps the count at
    // 360. For 1.0e-30 the plain quotient would be far too large for an int.
    for (const Case c : {Case{90.0f, 4, 90.0f}, Case{120.0f, 3, 120.0f}, Case{45.0f, 8, 45.0f}, Case{7.0f, 51, 7.0f},
                         Case{0.0f, 1, 360.0f}, Case{-30.0f, 1, 360.0f}, Case{nan, 1, 360.0f}, Case{400.0f, 1, 400.0f},
                         Case{0.25f, 360, 1.0f}, Case{1.0e-30f, 360, 1.0f}})
    {
        EXPECT_EQ(GfxAnisotropic::passesFor(c.step), c.passes) << c.step;
        EXPECT_EQ(GfxAnisotropic::stepFor(c.step), c.usedStep) << c.step;
    }
}

TEST(GfxStreamlineSettings, TheLoopBoundIsWrittenAsAFiniteCappedFloatLiteral)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float sigma, lengthFactor;
        const char* text;
        int reach;
    };
    // With a length factor of 1 the bound is the square root of 2 x sigma, at least 1 and at most
    // 256: sigma 8 gives 4, and sigma 10 gives 4.4721. Whole values keep their ".0" because a bare
    // 4 is an integer literal in GLSL. A NaN in either argument must not reach the shader text.
    // The reach is the margin in pixels and grows with the bound, from 5 at bound 1 to 14 at bound
    // 4.
    for (const Case c : {Case{8.0f, 1.0f, "4.0", 14}, Case{2.0f, 1.0f, "2.0", 8}, Case{0.0f, 3.0f, "1.0", 5},
                         Case{-4.0f, 1.0f, "1.0", 5}, Case{nan, 1.0f, "1.0", 5}, Case{10.0f, 1.0f, "4.4721", 17},
                         Case{1.0e12f, 1.0f, "256.0", 727}, Case{8.0f, nan, "4.0", 14}})
    {
        EXPECT_EQ(GfxStreamlineWalk::boundText(c.sigma, c.lengthFactor), juce::String(c.text)) << c.sigma;
        EXPECT_EQ(GfxStreamlineWalk::reachFor(c.sigma, c.lengthFactor), c.reach) << c.sigma;
    }
}

TEST(GfxStreamlineSettings, DirectionBytesFollowTheFormula)
{
    // The rows cover no direction at all, each axis alone, mixed and negative entries, and one
    // tensor so small that the 0.00001 in the formula outweighs it. At angle 0 that last one gives
    // only about 130 and 132, close to the resting value 128.
    const float tensorsOf[][3] = {{0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 1.0f},
                                  {0.3f, -0.4f, 0.9f}, {-2.0f, 0.5f, 0.1f}, {1.0e-4f, 2.0e-4f, -3.0e-4f}};
    FloatPtr tensors(new SxImageRgbaFloat(6, 1));
    // The 9 goes into the value outside the tensor. The formula below has no place for it, so a
    // result that used it would differ.
    for (int i = 0; i < 6; ++i)
        tensors->setPixel(9.0f, tensorsOf[i][0], tensorsOf[i][1], tensorsOf[i][2], i, 0);

    for (const float angle : {0.0f, 90.0f, 30.0f, 215.0f})
    {
        SxOwned<SxImageRgbaBytes> directions(buildTensorDirectionImage(*tensors, angle));
        ASSERT_EQ(directions->width, 6);
        const double t = double(float(double(angle) * M_PI / 180.0));
        for (int i = 0; i < 6; ++i)
        {
            const double xx = tensorsOf[i][0], xy = tensorsOf[i][1], yy = tensorsOf[i][2];
            // The tensor times the unit vector (cos t, sin t), then scaled to a length of at most
            // 1.1. The constant under the root avoids a division by zero. For the tensor (1, 0, 0)
            // at angle 0, x is 1.1 x 64 + 128 = 198.4, cut to 198, and y is 128. Since 1.1 x 64 is
            // 70.4, the bytes stay within 57 to 198.
            const double l = xx * std::cos(t) + xy * std::sin(t);
            const double h = yy * std::sin(t) + xy * std::cos(t);
            const double m = 1.1 / std::sqrt(l * l + 0.00001 + h * h);
            const int x = std::clamp(int(m * l * 64.0 + 128.0), 0, 255);
            const int y = std::clamp(int(m * h * 64.0 + 128.0), 0, 255);
            const uint8_t* pixel = directions->data + i * 4;
            SCOPED_TRACE(testing::Message() << "angle " << angle << " tensor " << i);
            // One step of tolerance is needed because the value is cut, not rounded. At 90 degrees
            // the float angle lies a little above a quarter turn, so x for the tensor (1, 0, 0)
            // comes out just below 128 and is cut to 127.
            EXPECT_NEAR(pixel[0], x, 1) << "A holds x";
            EXPECT_NEAR(pixel[1], y, 1) << "R holds y";
            EXPECT_EQ(pixel[2], 0);
            EXPECT_EQ(pixel[3], 0);
        }
        // Pixel 0 holds the zero tensor, so both products are exactly 0 and the byte is 128 at
        // every angle.
        EXPECT_EQ(directions->data[0], 128) << "a zero tensor barely moves";
        EXPECT_EQ(directions->data[1], 128);
    }
}

using GfxLineIntegralFilters = GpuTest;

TEST_F(GfxLineIntegralFilters, WalksFollowTheFieldAlongStripesAndNotAcrossThem)
{
    // A field along x: the walks run along rows, so horizontal stripes stay crisp and vertical
    // ones blur. 90 degree steps: the 90 and 270 degree walks meet zero directions and stay put.
    const FloatPtr alongX = uniformTensors(64, 48, 1.0f, 0.0f, 0.0f);
    const ImagePtr rows = makeStripes(64, 48, true, 3);
    const ImagePtr columns = makeStripes(64, 48, false, 3);
    struct Case
    {
        const char* name;
        std::function<ImagePtr(const SxImageRgbaBytes&)> run;
    };
    // The multi-pass filter gets a step in degrees, which makes four passes, and the single pass a
    // start angle of 0. Both must meet the same limits.
    const std::vector<Case> cases = {
        {"multi-pass", [&](const SxImageRgbaBytes& i) { return runMultiPass(i, *alongX, 8.0f, 90.0f, 1.0f); }},
        {"single pass", [&](const SxImageRgbaBytes& i) { return runSinglePass(i, *alongX, 8.0f, 1.0f, 0.0f); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ImagePtr smoothedRows = c.run(*rows);
        EXPECT_LE(largestGrey(*smoothedRows, 2), 8) << "walks crossed the rows";
        EXPECT_GT(largestGrey(*c.run(*columns), 2), 60) << "walks did not run along the rows";
        EXPECT_EQ(smoothedRows->getLinePointer(10)[20 * 4], 255) << "alpha becomes opaque";
    }

    // Turned by a quarter turn the single walk runs down the columns instead.
    EXPECT_LE(largestGrey(*runSinglePass(*columns, *alongX, 8.0f, 1.0f, float(M_PI / 2.0)), 2), 8);
    // By the formula in the test above, the field (1, 0, 0) has a zero direction at 90 degrees,
    // and rows would stay crisp. Here they must blur, so the start angle has to turn the walk
    // itself instead of being multiplied with the tensor.
    EXPECT_GT(largestGrey(*runSinglePass(*rows, *alongX, 8.0f, 1.0f, float(M_PI / 2.0)), 2), 60);
}

TEST_F(GfxLineIntegralFilters, WithoutATensorImageTheSetUpFails)
{
    // One filter gets no image and the other an image without pixels, and set-up must report both.
    // Releasing after a failed set-up must work too, since nothing may have been created by then.
    GfxAnisotropic multiPass;
    EXPECT_FALSE(multiPass.setup(nullptr, 8.0f, 0.0f, 90.0f, 1.0f));
    multiPass.releaseResources();
    GfxAnisotropicSinglePass singlePass;
    const SxImageRgbaFloat empty;
    EXPECT_FALSE(singlePass.setup(&empty, 8.0f, 0.0f, 1.0f, 0.0f));
    singlePass.releaseResources();
}

TEST_F(GfxLineIntegralFilters, ZeroMaskOrZeroTensorsKeepEveryPixelToItself)
{
    const FloatPtr alongX = uniformTensors(40, 30, 1.0f, 0.0f, 0.0f);
    const FloatPtr zero = uniformTensors(40, 30, 0.0f, 0.0f, 0.0f);
    // The last argument is the stripes' alpha, which the filters use as their mask: 0 here, 255 in
    // the opaque picture.
    const ImagePtr masked = makeStripes(40, 30, false, 2, 0);
    const ImagePtr opaque = makeStripes(40, 30, false, 2, 255);
    // Four passes each add a quarter of the pixel's own colour: at most two steps of rounding.
    EXPECT_LE(largestGrey(*runMultiPass(*masked, *alongX, 8.0f, 90.0f, 1.0f), 2), 2) << "alpha 0 walks one step";
    EXPECT_LE(largestGrey(*runMultiPass(*opaque, *zero, 8.0f, 90.0f, 1.0f), 2), 2) << "zero tensors move 0.0078 a step";
    // A single walk has no sum over several passes to round, so the stripes must come back with no
    // grey at all.
    EXPECT_EQ(largestGrey(*runSinglePass(*masked, *alongX, 8.0f, 1.0f, 0.0f), 2), 0);
    EXPECT_EQ(largestGrey(*runSinglePass(*opaque, *zero, 8.0f, 1.0f, 0.0f), 2), 0);
}
