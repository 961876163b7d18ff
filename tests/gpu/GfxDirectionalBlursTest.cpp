// The directional blur and the blur-size filter against plain CPU averages.
#include "gpu/GfxDirectionalBlurs.h"

#include "GpuTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Each byte averaged over `taps` taps `step` apart along (dx, dy), clamped at the edges. */
ImagePtr averageAlong(const SxImageRgbaBytes& in, int dx, int dy, int halfTaps, int step, const float* weights)
{
    // The averages go to a separate image, because writing into the input would feed finished
    // pixels into their neighbours' sums.
    ImagePtr out(new SxImageRgbaBytes(in.width, in.height));
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int byte = 0; byte < 4; ++byte)
            {
                double sum = 0.0;
                for (int i = -halfTaps; i <= halfTaps; ++i)
                {
                    const int sx = std::clamp(x + i * step * dx, 0, in.width - 1);
                    const int sy = std::clamp(y + i * step * dy, 0, in.height - 1);
                    // The weights hold 2 * halfTaps + 1 entries with the centre at index halfTaps,
                    // so i = -4 with four half taps reads index 0. They must sum to about 1, or
                    // the result would not fit a byte.
                    sum += weights[i + halfTaps] * in.getLinePointer(sy)[sx * 4 + byte];
                }
                out->getLinePointer(y)[x * 4 + byte] = uint8_t(std::lround(sum));
            }
    return out;
}

class InspectedBlurSize : public GfxImmediateBlurSizeFilter
{
public:
    // Both programs are checked, since a value staged for just one of them would still be waiting
    // for a draw.
    bool nothingStaged() const { return staged.floatNames.isEmpty() && secondStaged.floatNames.isEmpty(); }
};

} // namespace

using GfxDirectionalBlurs = GpuTest;

TEST_F(GfxDirectionalBlurs, DirectionalBlurAveragesNineTapsAlongTheAngleAtTheSpread)
{
    const float ninth[9] = {1 / 9.0f, 1 / 9.0f, 1 / 9.0f, 1 / 9.0f, 1 / 9.0f, 1 / 9.0f, 1 / 9.0f, 1 / 9.0f, 1 / 9.0f};
    const ImagePtr image = makeNoiseImage(40, 36, 11);
    struct Case
    {
        // The first two fields drive the filter; the rest describe the same blur for averageAlong.
        // Spread 2, for instance, matches a step of two pixels.
        float angle, spread;
        int dx, dy, step, repeats;
    } cases[] = {
        {0.0f, 1.0f, 1, 0, 1, 1},
        {0.0f, 2.0f, 1, 0, 2, 1},
        // Down the columns: the vertical step is a texel's height, not nothing.
        {-juce::MathConstants<float>::halfPi, 1.0f, 0, 1, 1, 1},
        {0.0f, 1.0f, 1, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " spread " << c.spread << " repeats " << c.repeats);
        GfxDirectionalBlur blur;
        ASSERT_TRUE(blur.initialise());
        // The defaults are checked before the setters run, as later values would hide them.
        EXPECT_FLOAT_EQ(blur.getBlurSpread(), 1.0f);
        EXPECT_EQ(blur.getRepeatCount(), 1);
        blur.setAngle(c.angle);
        blur.setBlurSpread(c.spread);
        blur.setRepeatCount(c.repeats);
        const ImagePtr result = runFilter(*image, blur);
        ImagePtr expected(image->clone());
        // One repeat is two passes along the same direction, so a repeat count of 2 averages four
        // times.
        for (int pass = 0; pass < 2 * c.repeats; ++pass)
            expected = averageAlong(*expected, c.dx, c.dy, 4, c.step, ninth);
        // Rounding adds up with the passes, so the limit grows from 2 bytes for one repeat to 4
        // for two.
        EXPECT_LE(maxByteDifference(*result, *expected), 2 * c.repeats);
    }
}

TEST_F(GfxDirectionalBlurs, BlurSizeIsSentAtOnceAndSetsTheTapDistance)
{
    // Three taps with the lighter weight in the middle: 0.4 + 0.2 + 0.4 = 1, so flat areas keep
    // their value.
    const float weights[3] = {0.4f, 0.2f, 0.4f};
    const ImagePtr image = makeNoiseImage(30, 20, 5);
    InspectedBlurSize blur;
    ASSERT_TRUE(blur.initialise());
    EXPECT_FLOAT_EQ(blur.getBlurSize(), 1.0f);
    blur.setBlurSize(3.0f);
    // The setter must have sent the size to the programs already. The render below then proves
    // that it arrived, with taps 3 pixels apart.
    EXPECT_TRUE(blur.nothingStaged()) << "nothing waits for the next draw";
    const ImagePtr result = runFilter(*image, blur);
    // The inner call runs first, so the columns are averaged before the rows.
    const ImagePtr expected = averageAlong(*averageAlong(*image, 0, 1, 1, 3, weights), 1, 0, 1, 3, weights);
    EXPECT_LE(maxByteDifference(*result, *expected), 2);
}
