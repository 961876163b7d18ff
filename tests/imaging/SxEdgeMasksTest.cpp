// Edge maps, the stroke edge mask and its fitted form, the edge glow, the GPU mask refinement on
// the software renderer, jittered seed grids, and empty images through every structure filter.
#include "imaging/SxEdgeMasks.h"
#include "ImagingTestImages.h"
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxBevelProfiles.h"
#include "imaging/SxGradientWatershed.h"
#include "imaging/SxMaskRefinement.h"
#include "imaging/SxMaskThinning.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxSeedGrid.h"
#include "imaging/SxSusanEdges.h"
#include "imaging/SxTensorSmoothing.h"
#include "imaging/SxTensorStreamlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace imagingtest;

namespace
{
/** The Sobel strength at one inner pixel, written out. */
int slowSobel(const uint8_t* d, int w, int x, int y, int stride, int channel)
{
    // The stride is the number of bytes per pixel, 1 for a mask and 4 for a colour image. Nothing
    // checks bounds, so (x, y) needs a neighbour on all four sides. The cast to int lets the
    // differences below go negative.
    auto v = [&](int xx, int yy) { return int(d[(yy * w + xx) * stride + channel]); };
    const int gx =
        (v(x - 1, y - 1) + 2 * v(x - 1, y) + v(x - 1, y + 1)) - (v(x + 1, y - 1) + 2 * v(x + 1, y) + v(x + 1, y + 1));
    const int gy =
        (v(x - 1, y + 1) + 2 * v(x, y + 1) + v(x + 1, y + 1)) - (v(x - 1, y - 1) + 2 * v(x, y - 1) + v(x + 1, y - 1));
    // Each of gx and gy can reach 4 * 255 = 1020, hence the clamp: a straight vertical step of 10
    // levels gives 40, while a step of 100 gives 400 and ends at 255.
    return std::min(std::abs(gx) + std::abs(gy), 255);
}

// Value 230 over the middle half of each side. At 200 x 160 the rectangle runs from (50, 40) to
// (150, 120), which is where the glow test takes its edge samples.
SxImageAlphaByte squareMask(int w, int h)
{
    SxImageAlphaByte m(w, h);
    m.fillRect(float(w / 4), float(h / 4), float(w * 3 / 4), float(h * 3 / 4), 230);
    return m;
}
} // namespace

TEST(EdgeMasks, SobelAgainstThePlainFormula)
{
    const SxImageAlphaByte noise = noiseMask(37, 23, 4);
    SxImageAlphaByte edges(37, 23);
    sobelEdgesAlpha(noise, edges);
    const SxImageRgbaBytes colour = noiseImage(37, 23, 5);
    // The colour output starts as noise, so that an alpha byte written by mistake or a border
    // pixel left unwritten shows up.
    SxImageRgbaBytes colourEdges = noiseImage(37, 23, 6);
    const SxImageRgbaBytes before(colourEdges);
    sobelEdgesRgba(colour, colourEdges);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
        {
            // The filters must write 0 in the outermost ring. The conditionals below also keep
            // slowSobel from being called there, where it would read outside the image.
            const bool border = x == 0 || y == 0 || x == 36 || y == 22;
            ASSERT_EQ(edges.data[y * 37 + x], border ? 0 : slowSobel(noise.data, 37, x, y, 1, 0)) << x << ", " << y;
            const uint8_t* p = colourEdges.data + (y * 37 + x) * 4;
            ASSERT_EQ(p[0], before.data[(y * 37 + x) * 4]) << "alpha written";
            for (int c = 1; c < 4; ++c)
                ASSERT_EQ(p[c], border ? 0 : slowSobel(colour.data, 37, x, y, 4, c)) << x << ", " << y << " c " << c;
        }

    // In place gives the same; a constant mask has no edges.
    expectEveryPathAgrees(
        noise, [](const SxImageAlphaByte& s, SxImageAlphaByte& d) { sobelEdgesAlpha(s, d); }, "sobel");
    SxImageRgbaBytes inPlace(colour), separate(colour);
    sobelEdgesRgba(inPlace, inPlace);
    sobelEdgesRgba(colour, separate);
    EXPECT_TRUE(sameBytes(inPlace, separate));
    SxImageAlphaByte constant(20, 10);
    constant.fill(180);
    sobelEdgesAlpha(constant, constant);
    EXPECT_EQ(*std::max_element(constant.data, constant.data + 200), 0);
}

TEST(EdgeMasks, StrokeMaskRewritesTheSourceAsMedian)
{
    const SxImageAlphaByte input = noiseMask(60, 45, 9);
    for (bool keepPolarity : {true, false})
    {
        // The call overwrites its source, so each polarity starts from a fresh copy, and the input
        // stays available for the expected median.
        SxImageAlphaByte source(input), destination(60, 45);
        buildEdgeStrokeMask(source, destination, 0.8f, 0.3f, 0.0f, keepPolarity, 1.0f);
        SxImageAlphaByte median(60, 45);
        // The median's size is truncated, not rounded: 0.3 * 9 + 3 = 5.7 becomes 5.
        medianFilterAlpha(input, median, int((0.3f * 9 + 3) * 1.0f));
        if (!keepPolarity)
            median.invert();
        EXPECT_TRUE(sameBytes(source, median)) << "keepPolarity " << keepPolarity;
        EXPECT_FALSE(sameBytes(destination, SxImageAlphaByte(60, 45)));
    }

    // A dark mask lightens the result (screen), never darkens it.
    const SxImageAlphaByte square = squareMask(64, 48);
    SxImageAlphaByte plainSource(square), plain(64, 48), darkSource(square), withDark(64, 48);
    buildEdgeStrokeMask(plainSource, plain, 1.0f, 0.2f, 0.0f, true, 1.0f);
    buildEdgeStrokeMask(darkSource, withDark, 1.0f, 0.2f, 2.0f, true, 1.0f);
    int lighter = 0;
    for (int i = 0; i < 64 * 48; ++i)
    {
        ASSERT_GE(withDark.data[i], plain.data[i]);
        lighter += withDark.data[i] > plain.data[i];
    }
    // The loop above would also pass if the fifth argument did nothing, so more than 100 of the
    // 3072 pixels must be strictly lighter.
    EXPECT_GT(lighter, 100);
}

TEST(EdgeMasks, SizesBelowTwoChangeNothing)
{
    const SxImageAlphaByte square = squareMask(50, 40);
    // 1.99 sits just under the limit. NaN compares false with every number, so a guard written as
    // size < 2 would let it through; here it has to count as too small.
    for (float size : {1.99f, 1.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SxImageAlphaByte glow = noiseMask(50, 40, 1);
        const SxImageAlphaByte glowBefore(glow);
        edgeGlowMask(square, glow, 1.0f, size);
        EXPECT_TRUE(sameBytes(glow, glowBefore)) << size;
        SxImageAlphaByte fitted(square);
        buildEdgeStrokeMaskFitted(fitted, 1.0f, 0.5f, size);
        EXPECT_TRUE(sameBytes(fitted, square)) << size;
    }
}

TEST(EdgeMasks, GlowAndFittedMaskFollowTheEdges)
{
    // Bright along the square's outline, dark far from it.
    const SxImageAlphaByte square = squareMask(200, 160);
    SxImageAlphaByte glow(200, 160), fitted(square);
    edgeGlowMask(square, glow, 1.0f, 100.0f);
    buildEdgeStrokeMaskFitted(fitted, 1.0f, 0.5f, 100.0f);
    for (const SxImageAlphaByte* m : {&glow, &fitted})
    {
        // The index is y * 200 + x: the left edge is sampled at (50, 80) and the top edge at (100,
        // 40), each halfway along its side.
        EXPECT_GT(m->data[80 * 200 + 50], 60) << "left edge";
        EXPECT_GT(m->data[40 * 200 + 100], 60) << "top edge";
        EXPECT_LT(m->data[80 * 200 + 100], 10) << "centre";
        EXPECT_LT(m->data[5 * 200 + 5], 10) << "corner";
    }
    // In place, the glow reads the source before writing.
    SxImageAlphaByte inPlace(square);
    edgeGlowMask(inPlace, inPlace, 1.0f, 100.0f);
    EXPECT_TRUE(sameBytes(inPlace, glow));
}

TEST(EdgeMasks, RefineStrokeMaskOnTheSoftwareGpu)
{
    // Thick strokes with grain: the refinement smooths along them, cuts them by the adaptive
    // threshold and inverts, so the strokes come out as clean light lines on dark.
    SxImageAlphaByte mask(160, 120);
    mask.fill(230);
    // Stroke k runs from (10 + 25k, 10) to (30 + 25k, 110), so it drifts 20 pixels to the right
    // over 100 rows.
    for (int k = 0; k < 6; ++k)
        mask.drawThickLine(10 + k * 25, 10, 30 + k * 25, 110, 30, 5.0f);
    std::mt19937 rng(4);
    for (int i = 0; i < 160 * 120; ++i)
        mask.data[i] = uint8_t(std::clamp(int(mask.data[i]) + int(rng() % 41) - 20, 0, 255));
    const SxImageAlphaByte before(mask);
    const juce::Result result = refineMaskAlongTensors(mask, 0.5f, 40.0f, 6.0f); // threshold radius 6 pixels
    // The contexts are released before the assertion, because a failed ASSERT returns from the
    // test at once and would skip the release.
    GfxOpenGLESContext::releaseAll();
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE(sameBytes(mask, before));
    // On a stroke (dark before) the result is light, between strokes it is dark.
    const int onStroke = mask.data[60 * 160 + 45], between = mask.data[60 * 160 + 60];
    EXPECT_GT(onStroke, between + 60) << onStroke << " vs " << between;

    SxImageAlphaByte empty;
    EXPECT_TRUE(refineMaskAlongTensors(empty, 0.5f, 3.0f, 6.0f).wasOk());
}

TEST(EdgeMasks, JitteredGridPoints)
{
    const std::vector<SxPoint> points = jitteredGridPoints(100, 50, 10, 77);
    // Each axis has size / spacing + 2 points, 100 / 10 + 2 = 12 and 50 / 10 + 2 = 7, so the grid
    // runs one step past the far borders, to 110 and 60.
    ASSERT_EQ(points.size(), 84u); // 12 columns, 7 rows
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Points are stored row by row, so i % 12 is the column and i / 12 the row. The jitter may
        // move a point by at most half the spacing.
        const float gx = float(i % 12) * 10.0f, gy = float(i / 12) * 10.0f;
        EXPECT_LE(std::abs(points[i].x - gx), 5.0f) << i;
        EXPECT_LE(std::abs(points[i].y - gy), 5.0f) << i;
        EXPECT_EQ(points[i].x, std::trunc(points[i].x));
    }
    const std::vector<SxPoint> again = jitteredGridPoints(100, 50, 10, 77);
    const std::vector<SxPoint> other = jitteredGridPoints(100, 50, 10, 78);
    bool differs = false;
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ(points[i].x, again[i].x);
        EXPECT_EQ(points[i].y, again[i].y);
        differs = differs || points[i].x != other[i].x || points[i].y != other[i].y;
    }
    EXPECT_TRUE(differs);

    struct Case
    {
        int width, height, spacing;
        size_t count;
    };
    // A size of 0 still gives 2 x 2 = 4 points, as does a spacing larger than the picture. A
    // spacing of 0 or less, or a negative width, gives none. About 2^30 points along each axis
    // would make 2^60, far more than an int can count, and the result must then be empty.
    const Case cases[] = {{100, 50, 0, 0}, {100, 50, -4, 0},         {0, 0, 10, 4},
                          {7, 3, 100, 4},  {1 << 30, 1 << 30, 1, 0}, {-100, 50, 10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(jitteredGridPoints(c.width, c.height, c.spacing, 1).size(), c.count)
            << c.width << " x " << c.height << " / " << c.spacing;
}

TEST(EdgeMasks, EveryStructureFilterLeavesEmptyImagesAlone)
{
    // Empty images (no pixels at all) go through every filter of this family without a read.
    SxImageAlphaByte mask, other;
    SxImageRgbaBytes image, otherImage;
    sobelEdgesAlpha(mask, other);
    sobelEdgesRgba(image, otherImage);
    // The size of 50 is above the limit of 2 that stops the glow early, so here only the missing
    // pixels can stop it.
    edgeGlowMask(mask, other, 1.0f, 50.0f);
    buildEdgeStrokeMask(mask, other, 1.0f, 0.5f, 1.0f, false, 1.0f);
    buildEdgeStrokeMaskFitted(mask, 1.0f, 0.5f, 50.0f);
    bevelHeightProfile(mask, other, 5, true, nullptr);
    bevelBandProfile(mask, other, 5, false, nullptr);
    bevelHeightProfileBlurred(mask, other, 5, nullptr);
    susanEdgeMask(mask);
    thinMask(mask);
    gradientMagnitudeAlpha(mask, 1.0f, 1.0f, true);
    gradientMagnitudeRgba(image, 1.0f, 1.0f, true);
    watershedSegmentAlpha(mask, 10.0f, 1.0f);
    watershedSegmentRgba(image, 0.1f, 1.0f);
    smoothMaskAlongOwnTensors(mask, 1.0f, 0.6f, 1);
    smoothRgbaAlongOwnTensors(image, 1.0f, 0.6f, 1);
    smoothMaskAlongTensorsPreset(mask, 1.0f, 1.0f, true, 1, 1);
    sharpenAndSmoothMaskAlongTensors(mask, 1.0f, 0.0f, true);
    diffuseMaskAlongTensors(mask, 1.0f, 0, nullptr);
    diffuseRgbaAlongTensors(image, 1.0f, 0);
    smoothAlongTensorsRgba(image, 10.0f, 1.0f, 30.0f, 1.0f, nullptr, nullptr);
    // The pointers are still null, so no in-place filter has allocated pixels for an empty
    // picture.
    EXPECT_EQ(mask.data, nullptr);
    EXPECT_EQ(image.data, nullptr);
}
