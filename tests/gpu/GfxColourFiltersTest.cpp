// Lab conversions, contrast, convolution, saturation/contrast/gamma and motion blur against CPU
// formulas.
#include "gpu/GfxColourFilters.h"

#include "GpuTestSupport.h"
#include "gpu/GfxImageOperations.h"
#include "gpu/GfxShaderText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>

namespace
{
// The CPU reference: sRGB (D65) to L*a*b* with the bytes L* x 2.55, a* + 128, b* + 128.
void referenceLab(int r, int g, int b, int out[3])
{
    // Bytes up to 10 take the straight-line branch, since 10/255 = 0.0392 lies under the threshold
    // and 11/255 = 0.0431 over it. The two branches meet at about 0.00313, so the curve has no
    // jump there.
    auto linear = [](double c) { return c <= 0.0404482362771076 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The straight part replaces the cube root near zero, and both give about 0.2069 at the join.
    // For t = 0 it yields 0.137931, which makes 116 * f - 16 come out at 0, so black has L* = 0.
    auto f = [](double t) { return t >= 0.008856451679035631 ? std::cbrt(t) : t * 7.787037037037037 + 0.137931034; };
    const double lr = linear(r / 255.0), lg = linear(g / 255.0), lb = linear(b / 255.0);
    const double x = 0.41239558896741424 * lr + 0.3575834307637148 * lg + 0.18049264738170157 * lb;
    const double y = 0.21258623078559555 * lr + 0.7151703037034108 * lg + 0.07220049864333623 * lb;
    const double z = 0.019297215491746945 * lr + 0.11918386458084854 * lg + 0.9504971251315798 * lb;
    // Dividing by the white point brings the three ratios close to 1 for white. For a grey they
    // are then nearly equal, so fx - fy and fy - fz vanish and both a* and b* land on byte 128.
    const double fx = f(x / 0.950456), fy = f(y), fz = f(z / 1.088754);
    // White gives fy close to 1, so 100 * 2.55 fills the byte at 255. The clamp comes before the
    // rounding, which keeps the result within a byte.
    out[0] = int(std::lround(std::clamp((116.0 * fy - 16.0) * 2.55, 0.0, 255.0)));
    out[1] = int(std::lround(std::clamp(500.0 * (fx - fy) + 128.0, 0.0, 255.0)));
    out[2] = int(std::lround(std::clamp(200.0 * (fy - fz) + 128.0, 0.0, 255.0)));
}

// A colour grid of `levels` steps per channel, one pixel per colour, alpha varying.
ImagePtr colourGrid(int levels)
{
    // The grid is a single row, so callers walk x alone with y = 0; six levels make 216 pixels.
    // There must be at least two levels, because the step below divides by levels - 1.
    const int count = levels * levels * levels;
    ImagePtr image(new SxImageRgbaBytes(count, 1));
    int i = 0;
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b, ++i)
            {
                // With six levels the values are 0, 51, 102, 153, 204 and 255, so both ends of the
                // range are included.
                const auto level = [levels](int v) { return uint8_t(v * 255 / (levels - 1)); };
                // Alpha runs from 40 to 239 and starts again at pixel 200. A filter that forced
                // alpha to a constant or mixed it into the colours would therefore be caught.
                image->setPixel(sxPackColour(uint8_t(40 + i % 200), level(r), level(g), level(b)), i, 0);
            }
    return image;
}

// Opens up the float uniforms waiting for the next draw, so that a test can check what a setter
// stored without rendering.
class StagedScg : public GfxSaturateContrastGamma
{
public:
    // Counts entries under one name, because a setter that appended instead of replacing would
    // leave two entries, which a plain lookup by name would hide.
    int countFloat(const char* name) const
    {
        int n = 0;
        // The loop variable hides the member of the same name inside the body, but the range
        // expression is evaluated before that variable is in scope and so still means the member.
        for (const auto& staged : staged.floatNames)
            n += staged == name ? 1 : 0;
        return n;
    }
    // Names and values are parallel lists, so the position of the name selects the value. The name
    // must already be staged, because the index is used unchecked.
    float floatValue(const char* name) const { return staged.floats[size_t(staged.floatNames.indexOf(name))]; }
};

// The blur runs two programs with separate staging lists. These two readers share one signature,
// so a test can loop over them as member pointers.
class StagedMotionBlur : public GfxMotionBlur
{
public:
    float first(const char* name) const { return staged.floats[size_t(staged.floatNames.indexOf(name))]; }
    float second(const char* name) const { return secondStaged.floats[size_t(secondStaged.floatNames.indexOf(name))]; }
};

// Comma as the decimal point, as many user locales have.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};
} // namespace

using GfxColourFilters = GpuTest;

TEST_F(GfxColourFilters, ContrastTwoPushesQuartersToTheEndsAndKeepsAlpha)
{
    ImagePtr image(new SxImageRgbaBytes(2, 1));
    // Scaling about one half by 2 takes 63/255 = 0.247 to -0.006 and 192/255 = 0.753 to 1.006.
    // Both lie just outside the range, so they end as 0 and 255, while the differing alphas must
    // come through unchanged.
    image->setPixel(sxPackColour(77, 63, 63, 63), 0, 0);
    image->setPixel(sxPackColour(200, 192, 192, 192), 1, 0);
    GfxContrastFilter filter;
    ASSERT_TRUE(filter.initialise());
    EXPECT_FLOAT_EQ(filter.getContrast(), 2.0f);
    const ImagePtr result = runFilter(*image, filter);
    EXPECT_EQ(result->getPixel(0, 0).toPacked(), sxPackColour(77, 0, 0, 0));
    EXPECT_EQ(result->getPixel(1, 0).toPacked(), sxPackColour(200, 255, 255, 255));
}

TEST_F(GfxColourFilters, LabMatchesTheCpuFormulaBothWaysAndRoundTrips)
{
    const ImagePtr grid = colourGrid(6);
    ImagePtr lab(grid->clone());
    // The conversion works in place, so it gets a clone and the grid stays available as the input
    // to compare with.
    ASSERT_TRUE(convertRgbToLabOnGpu(*lab).wasOk());
    int worst = 0;
    for (int x = 0; x < grid->width; ++x)
    {
        const SxPixel in = grid->getPixel(x, 0), out = lab->getPixel(x, 0);
        int expected[3];
        referenceLab(in.r, in.g, in.b, expected);
        // The converted image carries L* in r, a* in g and b* in b, the order in which
        // referenceLab fills its array. One maximum over the grid gives a single verdict instead
        // of hundreds of failures.
        worst = std::max(
            {worst, std::abs(out.r - expected[0]), std::abs(out.g - expected[1]), std::abs(out.b - expected[2])});
        EXPECT_EQ(out.a, in.a);
    }
    EXPECT_LE(worst, 1) << "RGB to Lab strays from the CPU formula";

    // Back: from the CPU's Lab bytes to RGB, and the whole round trip.
    ImagePtr back(lab->clone());
    // The clone holds the Lab bytes the GPU has just written, so the error measured below includes
    // the rounding of both conversions.
    ASSERT_TRUE(convertLabToRgbOnGpu(*back).wasOk());
    double totalError = 0.0;
    for (int x = 0; x < grid->width; ++x)
    {
        const SxPixel in = grid->getPixel(x, 0), out = back->getPixel(x, 0);
        totalError += std::abs(out.r - in.r) + std::abs(out.g - in.g) + std::abs(out.b - in.b);
        EXPECT_EQ(out.a, in.a);
    }
    // The mean is limited, not the maximum, because Lab rounded to bytes cannot bring back each
    // colour exactly. The divisor is 216 * 3 = 648 channel values, as the image is one row high.
    EXPECT_LT(totalError / (grid->width * 3.0), 1.0) << "mean round-trip error";

    ImagePtr greys(new SxImageRgbaBytes(256, 1));
    for (int v = 0; v < 256; ++v)
        greys->setPixel(sxPackColour(255, uint8_t(v), uint8_t(v), uint8_t(v)), v, 0);
    ImagePtr trip(greys->clone());
    // The same image goes there and back in place, so the a* check has to sit between the two
    // conversions.
    ASSERT_TRUE(convertRgbToLabOnGpu(*trip).wasOk());
    for (int v = 0; v < 256; ++v)
        EXPECT_NEAR(trip->getPixel(v, 0).g, 128, 1) << "a grey has no a*";
    ASSERT_TRUE(convertLabToRgbOnGpu(*trip).wasOk());
    for (int v = 0; v < 256; ++v)
    {
        EXPECT_NEAR(trip->getPixel(v, 0).r, v, 1);
        EXPECT_NEAR(trip->getPixel(v, 0).b, v, 1);
    }
}

TEST_F(GfxColourFilters, ConvolutionWeightsTheNineNeighboursAsTheKernelSays)
{
    const ImagePtr image = makeNoiseImage(9, 7, 5);
    Gfx3x3ConvolutionFilter filter;
    ASSERT_TRUE(filter.initialise());
    // Index 4 is the centre of the kernel, and its default of 1 is what a kernel that passes the
    // picture through would hold.
    EXPECT_FLOAT_EQ(filter.getKernel()[4], 1.0f);
    // Top-left counts 0.5, right 0.25, bottom 0.25.
    const float kernel[9] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.25f, 0.0f};
    // Entries run row by row from the top-left, so index 5 is the right neighbour and index 7 the
    // one below. The lopsided weights expose a flipped or transposed kernel, and their sum of 1
    // keeps the expected values within a byte.
    filter.setConvolutionKernel(kernel);
    const ImagePtr result = runFilter(*image, filter);
    // Coordinates outside the 9 x 7 picture use the nearest edge pixel, so the borders are tested
    // as well as the middle.
    auto at = [&](int x, int y, int byte)
    { return int(image->getLinePointer(std::clamp(y, 0, 6))[std::clamp(x, 0, 8) * 4 + byte]); };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int byte = 0; byte < 4; ++byte)
            {
                // The byte loop includes alpha, which is convolved like the colours here.
                const double expected =
                    0.5 * at(x - 1, y - 1, byte) + 0.25 * at(x + 1, y, byte) + 0.25 * at(x, y + 1, byte);
                EXPECT_NEAR(result->getLinePointer(y)[x * 4 + byte], expected, 1.0) << x << "," << y;
            }
}

TEST_F(GfxColourFilters, SaturationContrastGammaStageFactorsAndAdjustAsTheFormulaSays)
{
    StagedScg staging;
    ASSERT_TRUE(staging.initialise());
    // The setter stages one plus its argument: 0 becomes the neutral factor 1, and 0.5 becomes
    // 1.5.
    staging.setContrast(0.0f);
    EXPECT_FLOAT_EQ(staging.floatValue("contrastAmount"), 1.0f);
    staging.setContrast(0.5f);
    EXPECT_EQ(staging.countFloat("contrastAmount"), 1) << "a second value replaces the first";
    EXPECT_FLOAT_EQ(staging.floatValue("contrastAmount"), 1.5f);
    staging.releaseResources();

    const ImagePtr image = makeNoiseImage(12, 8, 3);
    // The reference below uses 0.3, 0.6 and 0.1 for red, green and blue. The leading 9 must
    // therefore have no effect, and reading the weights from index 0 would show at once.
    const float weights[4] = {9.0f, 0.3f, 0.6f, 0.1f};
    struct Case
    {
        float saturation, contrast, gamma;
    };
    // The cases are neutral, fully grey, contrast alone, and saturation with gamma. Contrast is
    // passed here as the factor itself, with 1 as neutral, unlike setContrast, where 0 is neutral.
    for (const Case c : {Case{1, 1, 1}, Case{0, 1, 1}, Case{1, 1.5f, 1}, Case{0.5f, 1, 2.2f}})
    {
        ImagePtr result(image->clone());
        ASSERT_TRUE(saturateContrastGammaOnGpu(*result, c.saturation, c.contrast, c.gamma, weights).wasOk());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const SxPixel in = image->getPixel(x, y), out = result->getPixel(x, y);
                const double rgb[3] = {in.r / 255.0, in.g / 255.0, in.b / 255.0};
                const double grey = rgb[0] * 0.3 + rgb[1] * 0.6 + rgb[2] * 0.1;
                const int got[3] = {out.r, out.g, out.b};
                for (int k = 0; k < 3; ++k)
                {
                    // Saturation moves the channel away from or towards the weighted grey: 0
                    // leaves the grey alone and 1 returns the channel unchanged.
                    double v = grey + (rgb[k] - grey) * c.saturation;
                    // The clamp has to come before the power, since a negative base with a
                    // fractional exponent gives NaN. At contrast 1.5 a value of 0.1 becomes -0.1
                    // and is held at 0.
                    v = std::clamp((v - 0.5) * c.contrast + 0.5, 0.0, 1.0);
                    v = std::pow(v, 1.0 / c.gamma);
                    // One byte step is allowed for rounding, with a little slack for the
                    // floating-point comparison.
                    EXPECT_NEAR(got[k], v * 255.0, 1.01) << c.saturation << " " << c.contrast << " " << c.gamma;
                }
                EXPECT_EQ(out.a, in.a);
            }
    }
}

TEST_F(GfxColourFilters, MotionBlurWritesItsLengthAndStagesItsAngleInBothPrograms)
{
    // The length is written into the shader text with two decimals, and the placeholder must be
    // gone afterwards. A new length therefore needs new shader text, whereas the angle is a
    // uniform.
    EXPECT_TRUE(GfxMotionBlur::fragmentShaderFor(7.5f).contains("7.50"));
    EXPECT_FALSE(GfxMotionBlur::fragmentShaderFor(7.5f).contains("HARD_CODED_LENGTH"));

    StagedMotionBlur blur;
    ASSERT_TRUE(blur.initWithLength(7.5f));
    // The angle is staged with its sign turned, so a quarter turn gives a sine of -1. The cosine
    // is compared with a tolerance because a float cannot hold half pi exactly.
    blur.setAngle(juce::MathConstants<float>::halfPi);
    for (auto value : {&StagedMotionBlur::first, &StagedMotionBlur::second})
    {
        EXPECT_NEAR((blur.*value)("cosa"), 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ((blur.*value)("sina"), -1.0f);
        EXPECT_FLOAT_EQ((blur.*value)("angle"), -juce::MathConstants<float>::halfPi);
    }
    blur.releaseResources();
}

TEST_F(GfxColourFilters, MotionBlurAveragesOneTexelStepsAlongTheAngleInBothPasses)
{
    const ImagePtr image = makeNoiseImage(24, 6, 8);
    GfxMotionBlur blur;
    ASSERT_TRUE(blur.initWithLength(4.0f)); // -2 .. 2: five taps per pass
    // Angle zero keeps the taps on one row, which lets the reference below be a plain horizontal
    // average.
    blur.setAngle(0.0f);
    const ImagePtr result = runFilter(*image, blur);

    auto boxAlongRows = [](const SxImageRgbaBytes& in)
    {
        ImagePtr out(new SxImageRgbaBytes(in.width, in.height));
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
                for (int byte = 0; byte < 4; ++byte)
                {
                    double sum = 0.0;
                    for (int i = -2; i <= 2; ++i)
                        sum += in.getLinePointer(y)[std::clamp(x + i, 0, in.width - 1) * 4 + byte];
                    // The average is rounded to a byte here because the second pass starts from
                    // stored bytes, not from exact sums.
                    out->getLinePointer(y)[x * 4 + byte] = uint8_t(std::lround(sum / 5.0));
                }
        return out;
    };
    // Running the five-tap box twice stands for the two passes. For each of them the result may
    // drift by one byte, hence the limit of 2.
    const ImagePtr expected = boxAlongRows(*boxAlongRows(*image));
    EXPECT_LE(maxByteDifference(*result, *expected), 2);
}

TEST_F(GfxColourFilters, ShaderNumbersAreFiniteAndUseAPointWhateverTheLocale)
{
    // The locale takes ownership of the facet, so nothing deletes it by hand. The call returns the
    // previous global locale, which is kept for restoring.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(gfxShaderNumber(7.5, 2), "7.50");
    // Values that are not finite become zero with the requested number of decimals, so the text
    // stays a valid shader literal.
    EXPECT_EQ(gfxShaderNumber(std::nan(""), 2), "0.00");
    EXPECT_EQ(gfxShaderNumber(INFINITY, 1), "0.0");
    EXPECT_EQ(gfxShaderNumber(-0.125, 3), "-0.125");
    // The global locale belongs to the whole process and would otherwise leak into later tests.
    // The checks above are EXPECTs, so a failing one still reaches this line.
    std::locale::global(before);
}
