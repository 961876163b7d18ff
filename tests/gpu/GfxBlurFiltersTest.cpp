/*
 * Checks which stages a Gaussian blur is built from and what those stages draw. setSigma or setup
 * must configure a filter before renderWhole draws a picture through it, and releaseResources
 * follows once the result is in hand. Results are judged by the reach of a single bright column,
 * against a box blur computed on the CPU, and by the symmetry and total brightness of a blurred
 * spot. The last test compares blurs of premultiplied pictures with and without de-multiplying.
 */
#include "gpu/GfxBlurFilters.h"

#include "GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
enum class Stage
{
    fractional,
    box,
    box8,
    box12
};

// A member that is none of the three classes tested here counts as box8, and so does a null
// pointer.
Stage kindOf(GfxOutput* member)
{
    if (dynamic_cast<GfxFractionalBoxBlurFilter*>(member) != nullptr)
        return Stage::fractional;
    if (dynamic_cast<GfxBoxBlur*>(member) != nullptr)
        return Stage::box;
    if (dynamic_cast<GfxBox12BlurFilter*>(member) != nullptr)
        return Stage::box12;
    return Stage::box8;
}

// One byte of a pixel: 0 alpha, 1 red, 2 green, 3 blue.
int byteAt(const SxImageRgbaBytes& image, int x, int y, int channel)
{
    return image.getLinePointer(y)[x * 4 + channel];
}

// The generated box blur on the CPU: a vertical then a horizontal pass of 4n + 1 texels (the two
// outermost on each side weighted by w) with edges clamped, each pass rounded to bytes as the
// framebuffer stores it.
ImagePtr cpuBoxBlur(const SxImageRgbaBytes& source, float radius)
{
    // Radius 5 gives h = 2.5, n = 3 and w = 0.5: 13 texels, the inner nine weighted 0.5 and the
    // outer two on each side 0.25, which add up to the divisor 5.5.
    const float h = std::min(radius, 12.0f) * 0.5f;
    const int n = int(std::ceil(h));
    const float w = 1.0f - (float(n) - h);
    std::vector<float> weights(size_t(2 * n + 1), 0.5f);
    // Radius 0 leaves a single texel; without this test the index 2n - 1 would wrap round to a
    // huge value.
    if (n > 0)
        weights[size_t(2 * n)] = weights[size_t(2 * n - 1)] = 0.5f * w;
    // This is the sum of all tap weights, so a flat area keeps its value. It holds for n = 0 too,
    // where 0.5 - 2 + 2 equals the single weight.
    const float divisor = 0.5f + 2.0f * float(n - 1) + 2.0f * w;

    auto pass = [&](const SxImageRgbaBytes& in, bool vertical)
    {
        ImagePtr out(new SxImageRgbaBytes(in.width, in.height));
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    float sum = 0.0f;
                    for (int k = -2 * n; k <= 2 * n; ++k)
                    {
                        const int sx = vertical ? x : std::clamp(x + k, 0, in.width - 1);
                        const int sy = vertical ? std::clamp(y + k, 0, in.height - 1) : y;
                        sum += float(byteAt(in, sx, sy, c)) * weights[size_t(std::abs(k))];
                    }
                    out->getLinePointer(y)[x * 4 + c] = uint8_t(std::lround(std::clamp(sum / divisor, 0.0f, 255.0f)));
                }
        return out;
    };
    // The order matters because the first pass is rounded before the second reads it; the
    // intermediate picture must live until the second pass is done.
    ImagePtr vertical = pass(source, true);
    return pass(*vertical, false);
}

// A premultiplied picture of opaque red 4 x 4 blocks between transparent ones.
ImagePtr makeAlphaBlocks(int width, int height)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool opaque = ((x / 4) + (y / 4)) % 2 == 0;
            // Transparent blocks are black, as premultiplied colour requires, and this black
            // darkens the red when a plain blur averages it in.
            image->setPixel(opaque ? sxPackColour(255, 200, 30, 30) : 0u, x, y);
        }
    return image;
}
} // namespace

using GfxBlurFilters = GpuTest;

TEST_F(GfxBlurFilters, GaussianChoosesItsStagesBySigma)
{
    struct Case
    {
        float sigma;
        int passes;
        Stage first;
        float firstSize; // blur size, radius or spread
        int firstPasses;
        int stageCount;
        Stage second;
        int secondPasses;
    };
    // The first size is half of sigma up to sigma 24. The two-stage rows switch to a spread: a
    // tenth of the radius at 30 and 175, so radius 15 gives 1.5, and 0.07 of it at 176. The rows 3
    // and 3.0001, and likewise 175 and 176, stand on either side of a change of stages.
    const Case cases[] = {
        {1.0f, 2, Stage::fractional, 0.5f, 2, 1, Stage::fractional, 0}, // the drawing effects' pre-blur
        {3.0f, 1, Stage::fractional, 1.5f, 1, 1, Stage::fractional, 0},
        {3.0001f, 1, Stage::box, 1.50005f, 1, 1, Stage::box, 0},
        {24.0f, 2, Stage::box, 12.0f, 2, 1, Stage::box, 0},
        {30.0f, 2, Stage::box8, 1.5f, 2, 2, Stage::box8, 2},
        {175.0f, 1, Stage::box8, 8.75f, 1, 2, Stage::box8, 1},
        {176.0f, 2, Stage::box8, 88.0f * 0.07f, 4, 2, Stage::box12, 3},
    };

    // One group reconfigured case after case: every setSigma replaces the stages.
    GfxGaussianBlur group;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sigma);
        group.setSigma(c.sigma, c.passes, false);
        EXPECT_FLOAT_EQ(group.getRadius(), c.sigma * 0.5f);
        ASSERT_EQ(group.getNumMembers(), c.stageCount);
        ASSERT_EQ(group.initialFilters.size(), 1u);
        // The picture enters at the first member; the pointers are compared as GfxInput because
        // that is the type the list holds.
        EXPECT_EQ(group.initialFilters[0], static_cast<GfxInput*>(group.getMember(0)));
        EXPECT_EQ(group.terminalFilter, group.getMember(c.stageCount - 1));

        GfxOutput* first = group.getMember(0);
        ASSERT_EQ(kindOf(first), c.first);
        if (auto* f = dynamic_cast<GfxFractionalBoxBlurFilter*>(first))
        {
            EXPECT_FLOAT_EQ(f->getBlurSize(), c.firstSize);
            EXPECT_EQ(f->getPasses(), c.firstPasses);
            EXPECT_TRUE(f->useProgramCache);
        }
        else if (auto* b = dynamic_cast<GfxBoxBlur*>(first))
        {
            EXPECT_FLOAT_EQ(b->getRadius(), c.firstSize);
            EXPECT_FLOAT_EQ(b->getSpread(), 1.0f);
            EXPECT_EQ(b->getPasses(), c.firstPasses);
            // Without a key prefix the generated box program is not taken from the cache; the next
            // test shows the other case.
            EXPECT_FALSE(b->useProgramCache);
            EXPECT_TRUE(b->replaceCachedProgram);
        }
        else
        {
            auto* box = dynamic_cast<GfxBox4BlurFilter*>(first);
            EXPECT_FLOAT_EQ(box->getBlurSpread(), c.firstSize);
            EXPECT_EQ(box->getPasses(), c.firstPasses);
        }

        if (c.stageCount == 2)
        {
            auto* second = dynamic_cast<GfxBox4BlurFilter*>(group.getMember(1));
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(kindOf(second), c.second);
            EXPECT_FLOAT_EQ(second->getBlurSpread(), 1.0f);
            EXPECT_EQ(second->getPasses(), c.secondPasses);
            ASSERT_EQ(first->getTargets().size(), 1u);
            EXPECT_EQ(first->getTargets()[0], static_cast<GfxInput*>(second));
            EXPECT_EQ(group.inputFilterToIgnoreForUpdates, static_cast<GfxInput*>(second));
        }
    }
    group.releaseResources();
    EXPECT_EQ(group.getNumMembers(), 0);
}

TEST_F(GfxBlurFilters, BoxStageOfAGroupWithAPrefixSharesItsProgram)
{
    GfxGaussianBlur group;
    // The prefix is set before setSigma, because that call creates the stage and gives it its key.
    // Sigma 10 means radius 5, which falls in the range of the generated box blur.
    group.cacheKeyPrefix = "Sharpen";
    group.setSigma(10.0f, 1, false);
    auto* stage = dynamic_cast<GfxBoxBlur*>(group.getMember(0));
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->useProgramCache);
    EXPECT_EQ(stage->cacheKey, "SharpenGfxBoxBlur");
    group.releaseResources();
}

TEST_F(GfxBlurFilters, BoxRadiusIsCappedAtTwelveAndSpreadWidensTheReach)
{
    // One bright column: how far the blur carries it shows the reach of the generated taps.
    ImagePtr image(new SxImageRgbaBytes(81, 9));
    for (int y = 0; y < 9; ++y)
        image->setPixel(0xffffffffu, 40, y);
    auto blurred = [&](float radius, float spread)
    {
        GfxBoxBlur blur;
        blur.setup(radius, spread, 1, false);
        ImagePtr result = renderWhole(*image, &blur, &blur);
        blur.releaseResources();
        return result;
    };
    // Looks along the middle row. The source is the same in every row, so the vertical pass
    // changes nothing and the horizontal taps alone set the distance.
    auto reach = [](const SxImageRgbaBytes& picture)
    {
        int furthest = 0;
        for (int x = 0; x < picture.width; ++x)
            if (byteAt(picture, x, 4, 1) > 0)
                furthest = std::max(furthest, std::abs(x - 40));
        return furthest;
    };

    const ImagePtr four = blurred(4.0f, 1.0f);
    EXPECT_EQ(reach(*four), 4);
    // Radius 4 gives n = 2 and taps out to 4 texels; radius 5 gives n = 3 and taps out to 6, the
    // outermost weighing 0.25 of 5.5, about 12 of 255.
    EXPECT_EQ(reach(*blurred(5.0f, 1.0f)), 6) << "the half-weighted outer tap reaches one pixel further";

    // Beyond 12 the taps stop growing: radius 30 draws what radius 12 draws.
    EXPECT_EQ(countDifferentBytes(*blurred(30.0f, 1.0f), *blurred(12.0f, 1.0f)), 0u);

    // Spread 2 places every tap twice as far out: the outer one, 3.5 texels between two pixels at
    // spread 1, lands exactly on the pixel 7 away.
    EXPECT_EQ(reach(*blurred(4.0f, 2.0f)), 7);
}

TEST_F(GfxBlurFilters, BoxBlurMatchesItsKernelOnTheCpu)
{
    // These radii give 5, 13 and 21 texels per pass; 2 has a full outer weight, 5 and 9 a half
    // one.
    for (float radius : {2.0f, 5.0f, 9.0f})
    {
        SCOPED_TRACE(radius);
        ImagePtr image = makeNoiseImage(53, 41, 11);
        GfxBoxBlur blur;
        blur.setup(radius, 1.0f, 1, false);
        ImagePtr gpu = renderWhole(*image, &blur, &blur);
        ImagePtr cpu = cpuBoxBlur(*image, radius);

        int worst = 0;
        for (size_t i = 0; i < size_t(image->width) * image->height * 4; ++i)
            worst = std::max(worst, std::abs(int(gpu->data[i]) - int(cpu->data[i])));
        EXPECT_LE(worst, 2) << "linear filtering between two texels rounds on the GPU";
        blur.releaseResources();
    }
}

TEST_F(GfxBlurFilters, BrightSpotSpreadsEvenlyAndKeepsItsTotal)
{
    struct Case
    {
        float sigma;
        int passes;
        int spotSize; // a single pixel where the blur is small enough to keep it above rounding
        int imageSize;
    };
    // Spot and image sizes are odd, so one pixel is the exact centre: size 33 gives centre 16 with
    // 16 pixels on each side. Wider blurs need larger pictures, because light that reaches the
    // clamped border upsets the total.
    const Case cases[] = {
        {1.0f, 2, 1, 33}, {3.0f, 1, 1, 33}, {6.0f, 2, 7, 61}, {16.0f, 1, 15, 101}, {40.0f, 1, 21, 161}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sigma);
        ImagePtr image(new SxImageRgbaBytes(c.imageSize, c.imageSize));
        const int centre = c.imageSize / 2;
        const int half = c.spotSize / 2;
        for (int y = centre - half; y <= centre + half; ++y)
            for (int x = centre - half; x <= centre + half; ++x)
                image->setPixel(0xffffffffu, x, y);

        GfxGaussianBlur blur;
        blur.setSigma(c.sigma, c.passes, false);
        ImagePtr result = renderWhole(*image, &blur, &blur);

        double before = 0.0, after = 0.0;
        for (int y = 0; y < c.imageSize; ++y)
            for (int x = 0; x < c.imageSize; ++x)
            {
                before += byteAt(*image, x, y, 1);
                after += byteAt(*result, x, y, 1);
            }
        EXPECT_NEAR(after, before, before * 0.03);
        EXPECT_LT(byteAt(*result, centre, centre, 1), 255) << "it did blur";

        int worstMirror = 0, worstTurn = 0;
        // d and e run over one quadrant; each value is compared with its left and upper mirror
        // images and with the pixel whose offsets are swapped.
        for (int d = 0; d <= centre; ++d)
            for (int e = 0; e <= centre; ++e)
            {
                const int v = byteAt(*result, centre + d, centre + e, 1);
                worstMirror = std::max(worstMirror, std::abs(v - byteAt(*result, centre - d, centre + e, 1)));
                worstMirror = std::max(worstMirror, std::abs(v - byteAt(*result, centre + d, centre - e, 1)));
                worstTurn = std::max(worstTurn, std::abs(v - byteAt(*result, centre + e, centre + d, 1)));
            }
        EXPECT_LE(worstMirror, 1);
        EXPECT_LE(worstTurn, 2) << "the two passes round at different moments";
        blur.releaseResources();
    }
}

TEST_F(GfxBlurFilters, DeMultiplyingStagesKeepAlphaAndColourOfPremultipliedPictures)
{
    struct Case
    {
        const char* name;
        std::function<GfxTwoPassFilter*(bool)> make;
    };
    const Case cases[] = {
        {"fractional",
         [](bool d)
         {
             auto* f = new GfxFractionalBoxBlurFilter();
             // The flag goes in before setup in all four fixed-size cases, so that both shader
             // variants of a class meet in the cache.
             f->useProgramCache = true;
             f->setup(d);
             return f;
         }},
        {"box 4",
         [](bool d)
         {
             auto* f = new GfxBox4BlurFilter();
             f->useProgramCache = true;
             f->setup(d);
             return f;
         }},
        {"box 8",
         [](bool d)
         {
             auto* f = new GfxBox8BlurFilter();
             f->useProgramCache = true;
             f->setup(d);
             return f;
         }},
        {"box 12",
         [](bool d)
         {
             auto* f = new GfxBox12BlurFilter();
             f->useProgramCache = true;
             f->setup(d);
             return f;
         }},
        {"generated",
         [](bool d)
         {
             auto* f = new GfxBoxBlur();
             f->setup(5.0f, 1.0f, 1, d);
             return f;
         }},
    };

    ImagePtr image = makeAlphaBlocks(40, 32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Plain, de-multiplying, plain again: each variant keeps its own shader although the
        // programs of a class are shared through the cache.
        for (bool deMultiply : {false, true, false})
        {
            std::unique_ptr<GfxTwoPassFilter> blur(c.make(deMultiply));
            ImagePtr result = renderWhole(*image, blur.get(), blur.get());
            // Opaque pixels darken when transparent black is averaged in as colour.
            size_t alphaChanged = 0, darkened = 0;
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                {
                    alphaChanged += byteAt(*result, x, y, 0) != byteAt(*image, x, y, 0);
                    // Opaque red is 200, and 3 levels are allowed for rounding before a pixel that
                    // was opaque in the source counts as darkened.
                    if (byteAt(*image, x, y, 0) == 255 && byteAt(*result, x, y, 1) < 197)
                        ++darkened;
                }
            if (deMultiply)
            {
                // De-multiplying returns the source alpha unchanged to the last byte, and blocks
                // next to transparent ones keep their red.
                EXPECT_EQ(alphaChanged, 0u);
                EXPECT_EQ(darkened, 0u);
            }
            else
            {
                // The plain variant has to fail on both counts, which proves that the picture can
                // show the difference.
                EXPECT_GT(alphaChanged, 0u);
                EXPECT_GT(darkened, 0u);
            }
            blur->releaseResources();
        }
    }
}
