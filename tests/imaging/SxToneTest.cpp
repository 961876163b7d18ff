// Tone curves, brightness and contrast tables, fractional sharpening and the median filter.
#include "ImagingTestImages.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxMedian.h"
#include "imaging/SxSharpen.h"
#include "imaging/SxToneCurve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace imagingtest;

// Control points run from 0 to 1 on both axes, and the table turns them into 256 integers from 0
// to 255. The builder may add end points to the vector it is given, so the points are passed as
// named, changeable vectors.
TEST(ToneCurve, TablesThroughControlPoints)
{
    std::vector<SxPoint> diagonal{{0.0f, 0.0f}, {1.0f, 1.0f}};
    std::vector<int> table;
    buildToneCurveTable(table, diagonal);
    ASSERT_EQ(table.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[size_t(i)], i) << i;

    std::vector<SxPoint> single{{0.4f, 0.7f}};
    std::vector<int> flat;
    buildToneCurveTable(flat, single);
    EXPECT_EQ(single.size(), 3u); // extended to both ends at its own height
    // Table values are truncated, not rounded: 0.7 * 255 = 178.5 is expected as 178.
    for (int v : flat)
        EXPECT_EQ(v, int(0.7f * 255.0f));

    // An S curve through the middle: darker below, lighter above, ends kept.
    std::vector<SxPoint> s{{0.0f, 0.0f}, {0.25f, 0.15f}, {0.75f, 0.85f}, {1.0f, 1.0f}};
    std::vector<int> curve;
    buildToneCurveTable(curve, s);
    EXPECT_EQ(curve.front(), 0);
    EXPECT_EQ(curve.back(), 255);
    // Entries 64 and 191 lie almost at x = 0.25 and 0.75, the two inner control points, where the
    // curve departs clearly from the diagonal.
    EXPECT_LT(curve[64], 64);
    EXPECT_GT(curve[191], 191);
    // The control points rise throughout, so an entry below its predecessor would mean that the
    // spline overshoots.
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_GE(curve[i], curve[i - 1]);
}

TEST(ToneCurve, EvaluationStepsAndFourPointForm)
{
    std::vector<SxPoint> line{{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Between two table steps the value is that of the next step up.
    EXPECT_NEAR(evalToneCurve(0.5f / 255.0f, line), 1.0f / 255.0f, 1e-5f);
    std::vector<SxPoint> none;
    // With no points there is no curve, and the result is 0 rather than the input value.
    EXPECT_EQ(evalToneCurve(0.3f, none), 0.0f);

    const SxPoint a{0.0f, 0.0f}, b{0.3f, 0.3f}, c{0.6f, 0.6f}, d{0.9f, 0.2f};
    std::vector<SxPoint> same{a, b, c, d};
    // The position 0.45 lies between b and c, so both neighbours a and d shape this segment. The
    // four-point form must agree with the vector form there.
    EXPECT_FLOAT_EQ(evalToneCurve4(0.45f, a, b, c, d), evalToneCurve(0.45f, same));
    EXPECT_FLOAT_EQ(evalToneCurve4(1.5f, a, b, c, d), 0.2f); // outside every segment: the fourth y
}

// Contrast bends each half of the range about the middle with a power. For c = 0.5 the exponent is
// 1 / (1 - c) = 2: 64 becomes (2 * 64 / 255)^2 / 2 * 255 = 32.1, so 32. For c = -0.5 it is 1 + c =
// 0.5: 64 becomes sqrt(0.502) / 2 * 255 = 90.3, so 90. The upper half mirrors the lower one.
TEST(BrightnessContrast, ContrastCurveSamples)
{
    SxImageAlphaByte ramp(10, 1);
    const uint8_t samples[] = {0, 32, 64, 96, 127, 128, 160, 192, 224, 255};
    std::copy(std::begin(samples), std::end(samples), ramp.data);
    const struct
    {
        float c;
        uint8_t expected[10];
    } cases[] = {{0.5f, {0, 8, 32, 72, 126, 128, 184, 223, 247, 255}},
                 {-0.5f, {0, 63, 90, 110, 127, 127, 144, 165, 192, 255}},
                 {0.0f, {0, 32, 64, 96, 127, 128, 160, 192, 224, 255}}};
    for (const auto& t : cases)
    {
        SxImageAlphaByte out(10, 1);
        brightnessContrastAlpha(out, ramp, 0.0f, t.c);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(out.data[i], t.expected[i]) << "c " << t.c << " v " << int(samples[i]);

        SxImageRgbaBytes image(10, 1);
        for (int i = 0; i < 10; ++i)
            image.setPixel(sxPackColour(33, samples[i], samples[i], samples[i]), i, 0);
        // Source and destination are the same image, and alpha 33 must survive; the colours have
        // to match the mask version sample by sample.
        brightnessContrastRgba(image, image, 0.0f, t.c);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(image.getPixel(i, 0).toPacked(), sxPackColour(33, t.expected[i], t.expected[i], t.expected[i]));
    }

    // The image operations limit contrast to 0.99.
    SxImageAlphaByte one(10, 1), almost(10, 1);
    // Without the limit, 1 / (1 - c) would divide by zero at full contrast. At 0.99 the exponent
    // is 100.
    brightnessContrastAlpha(one, ramp, 0.0f, 1.0f);
    brightnessContrastAlpha(almost, ramp, 0.0f, 0.99f);
    EXPECT_TRUE(sameBytes(one, almost));
}

TEST(BrightnessContrast, BrightnessAndValues)
{
    const SxImageAlphaByte mask = noiseMask(20, 20, 61u);
    SxImageAlphaByte out(20, 20);
    brightnessContrastAlpha(out, mask, 0.0f, 0.0f);
    EXPECT_TRUE(sameBytes(out, mask));
    brightnessContrastAlpha(out, mask, -0.5f, 0.0f);
    // Negative brightness scales the value by 1 + b, here by one half.
    EXPECT_EQ(out.data[7], int(0.5f * float(mask.data[7])));
    brightnessContrastAlpha(out, mask, 0.5f, 0.0f);
    // Positive brightness covers the fraction b of the distance to 255: a value of 100 would
    // become 100 + 155 * 0.5 = 177.5 and be cut to 177. Black is therefore lifted, which plain
    // scaling could not do.
    EXPECT_EQ(out.data[7], int((1.0f - float(mask.data[7]) / 255.0f) * 0.5f * 255.0f + float(mask.data[7])));

    SxImageRgbaBytes image(1, 1);
    image.setPixel(sxPackColour(1, 100, 0, 250), 0, 0);
    // In this form the offset is counted in hundredths and added in byte levels, so 0.2 adds 20,
    // and 250 + 20 is held at 255.
    brightnessContrastRgbaLevels(image, image, 0.2f, 0.0f);
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), sxPackColour(1, 120, 20, 255));
    brightnessContrastRgbaLevels(image, image, -0.2f, 0.0f); // a negative offset darkens
    // Blue comes back as 235 and not as 250, because the first call had already clamped it; the
    // two offsets cancel only where nothing was clamped.
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), sxPackColour(1, 100, 0, 235));

    EXPECT_FLOAT_EQ(brightnessContrastValue(0.3f, 0.0f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ(brightnessContrastValue(0.3f, -0.5f, 0.0f), 0.15f);
    EXPECT_FLOAT_EQ(brightnessContrastValue(0.25f, 0.0f, 0.5f), 0.125f); // (0.5)^2 / 2
    // With the exponent 127, (2 * 0.45)^127 / 2 is about 8e-7. This single-value form accepts a
    // contrast of 1, where the image operations would stop at 0.99.
    EXPECT_LT(brightnessContrastValue(0.45f, 0.0f, 1.0f), 1e-6f);        // exponent 127 at exactly 1
    EXPECT_GT(brightnessContrastValue(0.55f, 0.0f, 1.0f), 1.0f - 1e-6f);
}

TEST(BrightnessContrast, CachedPixelTablesAreSafeAcrossThreads)
{
    // Two threads alternate between their own settings; each must always see its own tables.
    auto expectedFor = [](float b, float c)
    {
        // The expected values come from the image operation on a ramp of all 256 levels, computed
        // before the second thread starts.
        SxImageAlphaByte ramp(256, 1), out(256, 1);
        for (int i = 0; i < 256; ++i)
            ramp.data[i] = uint8_t(i);
        brightnessContrastAlpha(out, ramp, b, c);
        return std::vector<uint8_t>(out.data, out.data + 256);
    };
    const auto firstExpected = expectedFor(0.3f, 0.5f);
    const auto secondExpected = expectedFor(-0.4f, -0.6f);
    // Both threads count into this, so it is atomic. Checks inside the loop only add to the count,
    // and the one assertion follows the join.
    std::atomic<int> mismatches{0};
    auto run = [&](float b, float c, const std::vector<uint8_t>& expected)
    {
        for (int round = 0; round < 200; ++round)
            for (int v = 0; v < 256; ++v)
            {
                // The pixel and the grey function are called in turn with the same settings, so
                // tables shared between threads would be overwritten by the other thread's
                // settings during these 200 rounds.
                SxPixel p{9, uint8_t(v), uint8_t(v), uint8_t(v)};
                brightnessContrastPixel(p, b, c);
                uint8_t g = uint8_t(v);
                brightnessContrastGrey(g, b, c);
                if (p.r != expected[size_t(v)] || p.b != expected[size_t(v)] || g != expected[size_t(v)] || p.a != 9)
                    ++mismatches;
            }
    };
    std::thread other([&] { run(-0.4f, -0.6f, secondExpected); });
    run(0.3f, 0.5f, firstExpected);
    // The thread refers to local variables by reference, so it must finish before they go out of
    // scope and before the count is read.
    other.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Sharpen, FractionalRadiusBlendsTwoBlurs)
{
    const SxImageAlphaByte mask = noiseMask(30, 20, 62u);
    // The reference sharpening is v + (v - blur) * amount, truncated and then clamped. The order
    // matters near the limits: a negative or too large result has to be clamped as an int, before
    // it is narrowed to a byte.
    auto sharpenAgainst = [&](const SxImageAlphaByte& blur, float amount)
    {
        SxImageAlphaByte out(30, 20);
        for (int i = 0; i < 600; ++i)
        {
            const float v = float(mask.data[i]) + float(mask.data[i] - blur.data[i]) * amount;
            out.data[i] = uint8_t(std::clamp(int(v), 0, 255));
        }
        return out;
    };

    SxImageAlphaByte blurThree(30, 20);
    boxBlurAlpha(mask, blurThree, 3.0f);
    SxImageAlphaByte three(mask);
    // A whole radius leaves no fraction to mix, so the result must equal sharpening against the
    // radius-3 blur alone. Source and destination are the same image here.
    sharpenAlphaFractional(three, three, 0.8f, 3.0f);
    EXPECT_TRUE(sameBytes(three, sharpenAgainst(blurThree, 0.8f)));

    // Radius 0.3: the unblurred copy mixed with the radius-1 blur by 0.3.
    SxImageAlphaByte blurOne(30, 20), mixed(mask);
    boxBlurAlpha(mask, blurOne, 1.0f);
    mixed.mixWith(blurOne, 0.3f);
    SxImageAlphaByte small(30, 20);
    sharpenAlphaFractional(small, mask, 1.5f, 0.3f);
    EXPECT_TRUE(sameBytes(small, sharpenAgainst(mixed, 1.5f)));

    // Colour: alpha comes from the source; in place equals separate.
    const SxImageRgbaBytes image = noiseImage(30, 20, 63u);
    SxImageRgbaBytes separate(30, 20), inPlace(image);
    sharpenRgbaFractional(separate, image, nullptr, 0.7f, 2.4f);
    sharpenRgbaFractional(inPlace, inPlace, &image, 0.7f, 2.4f);
    EXPECT_TRUE(sameBytes(separate, inPlace));
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(separate.data[i * 4], image.data[i * 4]);
}

// The sliding filter is compared with a full sort of each 5 x 5 window. Sampled positions include
// the corners and edges, where coordinates are clamped: at the top left corner the corner pixel
// fills 9 of the 25 places.
TEST(Median, MatchesASortedWindowAndItsCopyRules)
{
    const SxImageRgbaBytes image = noiseImage(23, 19, 64u);
    SxImageRgbaBytes out(23, 19);
    out.fill(sxPackColour(45, 0, 0, 0));
    medianFilterRgbaSliding(image, out, 2.0f);
    for (int y : {0, 1, 9, 18})
        for (int x : {0, 2, 11, 22})
            for (int c = 1; c < 4; ++c)
            {
                std::vector<int> window;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                    {
                        const int sx = std::clamp(x + dx, 0, 22), sy = std::clamp(y + dy, 0, 18);
                        window.push_back(image.data[(size_t(sy) * 23 + size_t(sx)) * 4 + size_t(c)]);
                    }
                std::sort(window.begin(), window.end());
                // Index 12 is the middle of 25 sorted values.
                EXPECT_EQ(out.data[(size_t(y) * 23 + size_t(x)) * 4 + size_t(c)], window[12]) << x << "," << y;
                EXPECT_EQ(out.data[(size_t(y) * 23 + size_t(x)) * 4], 45); // the destination keeps its alpha
            }

    SxImageRgbaBytes inPlace(image);
    medianFilterRgbaSliding(inPlace, inPlace, 2.0f);
    // This starts as a copy of the image and not empty, because the filter leaves the
    // destination's alpha as it is; an empty image would differ from the in-place result in alpha.
    SxImageRgbaBytes separate(image);
    medianFilterRgbaSliding(image, separate, 2.0f);
    EXPECT_TRUE(sameBytes(inPlace, separate));

    // Radius 0.4 rounds to a 1 x 1 window: colours copied, alpha kept. Radius 0 and radii whose
    // triple exceeds the size copy the whole image.
    SxImageRgbaBytes tiny(23, 19);
    medianFilterRgbaSliding(image, tiny, 0.4f);
    for (int i = 0; i < 23 * 19 * 4; ++i)
        ASSERT_EQ(tiny.data[i], i % 4 == 0 ? 0 : image.data[i]);
    // On a 23 x 19 image radius 7 gives 3 * 7 = 21, more than the height of 19. In these two cases
    // alpha is copied as well, unlike at radius 0.4.
    for (float r : {0.0f, 7.0f})
    {
        SxImageRgbaBytes copied(23, 19);
        medianFilterRgbaSliding(image, copied, r);
        EXPECT_TRUE(sameBytes(copied, image)) << r;
    }

    int histogram[256] = {};
    histogram[0] = 2, histogram[3] = 5, histogram[200] = 1;
    // The rank counts from 1 through the running total: the counts 2, 5 and 1 put ranks 1 and 2 at
    // level 0, ranks 3 to 7 at level 3 and rank 8 at level 200. Rank 9 exceeds the total of 8 and
    // gives 0.
    EXPECT_EQ(histogramLevelAt(histogram, 1), 0);
    EXPECT_EQ(histogramLevelAt(histogram, 3), 3);
    EXPECT_EQ(histogramLevelAt(histogram, 8), 200);
    EXPECT_EQ(histogramLevelAt(histogram, 9), 0);
}
