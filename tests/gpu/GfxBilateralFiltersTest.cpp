// The bilateral family: settings, the 26 x 26 formula on the CPU, edges kept, and the per-pass
// changes of the variants.
#include "gpu/GfxBilateralFilters.h"

#include "GpuTestSupport.h"
#include "gpu/GfxFilterOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Reads the value back from GL instead of trusting the filter's own copy. If the program has no
// such uniform, GL reports an error and leaves the variable alone, so the caller gets -1, which no
// test here expects.
float uniformOf(const GLProgram* program, const char* name)
{
    GLfloat value = -1.0f;
    glGetUniformfv(const_cast<GLProgram*>(program)->getProgramId(), program->getUniformLocation(name), &value);
    return value;
}

// Bilinear sample of one byte at a pixel position (pixel centres at whole numbers), clamped.
double sampleByte(const SxImageRgbaBytes& image, double x, double y, int byte)
{
    const auto at = [&](int px, int py)
    {
        // Positions outside the picture take the nearest border pixel, as a texture clamped to its
        // edge does.
        px = std::clamp(px, 0, image.width - 1);
        py = std::clamp(py, 0, image.height - 1);
        return double(image.getLinePointer(py)[px * 4 + byte]);
    };
    // Floor, not a plain cast, because positions go below zero: -0.5 gives x0 = -1 and fx = 0.5. A
    // cast would give x0 = 0 and fx = -0.5, a negative weight.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// The single-pass bilateral on the CPU, with range_sigma as the shader receives it.
ImagePtr cpuSinglePassBilateral(const SxImageRgbaBytes& image, float rangeUniform)
{
    // The range value must not be 0, since the weight below divides by its square.
    ImagePtr out(new SxImageRgbaBytes(image.width, image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            uint8_t* result = out->getLinePointer(y) + x * 4;
            result[0] = 255;
            // Byte 0 is alpha and is written as opaque; the three colour bytes are filtered
            // independently, each with range weights from its own differences.
            for (int byte = 1; byte < 4; ++byte)
            {
                const double centre = image.getLinePointer(y)[x * 4 + byte] / 255.0;
                double sum = 0.0, weights = 0.0;
                // The offsets run -12.5, -11.5 and so on to 12.5, which is 26 per axis and 676
                // samples per pixel. Each lies half a pixel off in both directions, so it blends
                // four neighbouring pixels and none falls on the centre itself.
                for (double i = -12.5; i <= 12.5; i += 1.0)
                    for (double j = -12.5; j <= 12.5; j += 1.0)
                    {
                        const double w = sampleByte(image, x + i, y + j, byte) / 255.0;
                        // Distance counts for little: at the window's corner the first factor is
                        // exp(-312.5 / 648), about 0.62. The second decides what is kept: a sample
                        // that differs from the centre by exactly the range value weighs exp(-1),
                        // about 0.37, and larger differences fade quickly.
                        const double k = std::exp(-(i * i + j * j) / 648.0) *
                                         std::exp(-(centre - w) * (centre - w) / (rangeUniform * rangeUniform));
                        sum += k * w;
                        weights += k;
                    }
                result[byte] = uint8_t(std::lround(sum / weights * 255.0));
            }
        }
    return out;
}

// Left half dark, right half light: the edge a bilateral must keep.
ImagePtr stepImage(int width, int height)
{
    // The edge lies before column width / 2: a width of 40 has columns 0 to 19 dark and 20 to 39
    // light.
    ImagePtr image(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixel(x < width / 2 ? sxPackColour(255, 50, 60, 70) : sxPackColour(255, 200, 190, 180), x, y);
    return image;
}
} // namespace

using GfxBilateralFilters = GpuTest;

TEST_F(GfxBilateralFilters, SettersTruncateTheRadiusAndScaleTheRangeSigma)
{
    GfxBilateralFilter separable;
    ASSERT_TRUE(separable.initialise());
    separable.setRadius(5.7f);
    separable.setRangeSigma(1.0f);
    // Cut, not rounded: 5.7 becomes 5, where rounding would give 6.
    EXPECT_EQ(separable.getRadius(), 5);
    // The separable filter runs two programs, and a setter that reached only one of them would
    // blur the two directions differently.
    for (const GLProgram* program : {separable.getProgram(), separable.getSecondProgram()})
    {
        EXPECT_FLOAT_EQ(uniformOf(program, "radius"), 5.0f);
        // The shader gets sigma * 0.09 + 0.005, so 1.0 arrives as 0.095.
        EXPECT_NEAR(uniformOf(program, "range_sigma"), 0.095f, 1e-6f);
        EXPECT_FLOAT_EQ(uniformOf(program, "blurMultiply"), 1.0f);
    }
    separable.releaseResources();

    GfxSinglePassBilateralFilter single;
    ASSERT_TRUE(single.initialise());
    EXPECT_EQ(single.getPassCount(), 1);
    single.setRangeSigma(1.0f);
    EXPECT_NEAR(uniformOf(single.getProgram(), "range_sigma"), 0.095f, 1e-6f);
    single.releaseResources();
}

TEST_F(GfxBilateralFilters, OnePassMatchesTheFormulaOnTheCpu)
{
    // The picture is smaller than the 26-sample window, so every pixel also reads past a border
    // and the clamping is tested along with the formula.
    const ImagePtr image = makeNoiseImage(14, 10, 21);
    GfxSinglePassBilateralFilter filter;
    ASSERT_TRUE(filter.initialise());
    filter.setRangeSigma(3.0f);
    const ImagePtr result = renderWhole(*image, &filter, &filter);
    filter.releaseResources();
    // A sigma of 3.0 reaches the shader as 0.275. Two levels of difference are allowed for the
    // GPU's lower precision in blending and exponentials.
    EXPECT_LE(maxByteDifference(*result, *cpuSinglePassBilateral(*image, 3.0f * 0.09f + 0.005f)), 2);
}

TEST_F(GfxBilateralFilters, EveryBilateralKeepsAStepAndAConstant)
{
    struct Case
    {
        const char* name;
        // Each run filters the picture it is given in place, which is why the originals are cloned
        // first.
        std::function<juce::Result(SxImageRgbaBytes&)> run;
    };
    // Sigma 0 is the edge case: the added 0.005 keeps the shader's value above zero, so the
    // weights do not divide by zero.
    const std::vector<Case> cases = {
        {"separable", [](SxImageRgbaBytes& i) { return bilateralOnGpu(i, 6.0f, 0.5f, 1.0f); }},
        {"single pass", [](SxImageRgbaBytes& i) { return singlePassBilateralOnGpu(i, 5.0f, 0.5f, 1.0f, 2); }},
        {"range sigma 0", [](SxImageRgbaBytes& i) { return bilateralOnGpu(i, 6.0f, 0.0f, 1.0f); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImagePtr step = stepImage(40, 12);
        const ImagePtr original(step->clone());
        ASSERT_TRUE(c.run(*step).wasOk());
        // By the CPU formula, sigma 0.5 gives 0.05, while the smallest step between the halves is
        // 110 / 255, about 0.43. Samples from across the edge then weigh next to nothing.
        EXPECT_LE(maxByteDifference(*step, *original), 1) << "the edge was smeared";

        ImagePtr flat(new SxImageRgbaBytes(30, 9));
        flat->fill(sxPackColour(255, 90, 120, 150));
        const ImagePtr flatOriginal(flat->clone());
        ASSERT_TRUE(c.run(*flat).wasOk());
        // A weighted mean of equal values is that value, so only rounding may show here.
        EXPECT_LE(maxByteDifference(*flat, *flatOriginal), 1) << "a constant changed (or went NaN)";
    }
}

TEST_F(GfxBilateralFilters, TheEdgeVariantOnlyDarkensAndKeepsAlpha)
{
    const ImagePtr image = makeNoiseImage(30, 20, 9);
    ImagePtr result(image->clone());
    ASSERT_TRUE(bilateralEdgeOnGpu(*result, 4.0f, 2.0f, 1.0f, 1).wasOk());
    size_t darker = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const uint8_t* in = image->getLinePointer(y) + x * 4;
            const uint8_t* out = result->getLinePointer(y) + x * 4;
            // Alpha is compared exactly, while the colours below get one level for rounding.
            EXPECT_EQ(out[0], in[0]);
            for (int byte = 1; byte < 4; ++byte)
            {
                EXPECT_LE(out[byte], in[byte] + 1);
                // Counts a byte only if it lost at least two levels: from 100, a 98 counts and a
                // 99 does not.
                darker += out[byte] + 1 < in[byte] ? 1 : 0;
            }
        }
    // Out of 1800 colour bytes; without this an untouched copy would pass the checks above.
    EXPECT_GT(darker, 100u) << "noise should lose its bright specks";
}

TEST_F(GfxBilateralFilters, PassesPingPongAndTheVariantsChangeTheirUniformsPerPass)
{
    const ImagePtr image = makeNoiseImage(16, 16, 2);

    GfxSinglePassBilateralFilter single;
    ASSERT_TRUE(single.initialise());
    single.setRangeSigma(1.0f);
    renderWhole(*image, &single, &single);
    EXPECT_EQ(single.getResultTexture(), single.getOutputTexture()) << "one pass stays in its own framebuffer";
    single.setPassCount(4);
    renderWhole(*image, &single, &single);
    // The passes alternate between the two framebuffers, so an even count ends in the second and
    // an odd count in the filter's own.
    EXPECT_EQ(single.getResultTexture(), single.getSecondTexture()) << "four passes end in the second one";
    single.releaseResources();

    GfxCartoonBilateralFilter cartoon;
    ASSERT_TRUE(cartoon.initialise());
    cartoon.setRangeSigma(1.0f);
    cartoon.setBlurMultiply(2.0f);
    cartoon.setPassCount(3);
    renderWhole(*image, &cartoon, &cartoon);
    ASSERT_EQ(cartoon.getPassUniforms().size(), 3u);
    EXPECT_FLOAT_EQ(cartoon.getPassUniforms()[0].blurMultiply, 2.0f);
    // Only the middle pass gets the raised multiplier; the third is back at the value that was
    // set.
    EXPECT_FLOAT_EQ(cartoon.getPassUniforms()[1].blurMultiply, 2.5f);
    EXPECT_FLOAT_EQ(cartoon.getPassUniforms()[2].blurMultiply, 2.0f);
    cartoon.releaseResources();

    GfxQuiddleBilateralFilter quiddle;
    ASSERT_TRUE(quiddle.initialise());
    quiddle.setRangeSigma(1.0f);
    quiddle.setBlurMultiply(2.0f);
    quiddle.setPassCount(4);
    renderWhole(*image, &quiddle, &quiddle);
    const auto& passes = quiddle.getPassUniforms();
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_FLOAT_EQ(passes[0].blurMultiply, 2.0f);
    EXPECT_FLOAT_EQ(passes[1].blurMultiply, 2.5f);
    EXPECT_NEAR(passes[1].rangeSigma, 0.095f, 1e-6f);
    // From the third pass on, the multiplier is 1.0 whatever was set, and the range value is
    // halved: 0.095 / 2 = 0.0475.
    EXPECT_FLOAT_EQ(passes[2].blurMultiply, 1.0f);
    EXPECT_NEAR(passes[2].rangeSigma, 0.0475f, 1e-6f);
    EXPECT_FLOAT_EQ(passes[3].blurMultiply, 1.0f);
    EXPECT_NEAR(passes[3].rangeSigma, 0.0475f, 1e-6f);
    quiddle.releaseResources();
}
