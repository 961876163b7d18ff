// The CImg bridge: converters, fitted tensor fields (sizes, scale, orientation) and the filters.
#include "imaging/SxCImgBridge.h"
#include "ImagingTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace imagingtest;

namespace
{
SxImageAlphaByte stripes(int w, int h, bool alongX, float period)
{
    SxImageAlphaByte mask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float t = float(alongX ? y : x) * 6.2831853f / period;
            mask.data[y * w + x] = uint8_t(127.5f + 120.0f * std::sin(t));
        }
    return mask;
}

/** Mean and spread of one channel over a column range. */
void channelStats(const SxImageRgbaBytes& image, int channel, int x0, int x1, double& mean, double& spread)
{
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const double v = image.getLinePointer(y)[x * 4 + channel];
            sum += v;
            sum2 += v * v;
            ++n;
        }
    mean = sum / n;
    spread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}
} // namespace

TEST(CImgBridge, ConvertersKeepPlanesAndAlpha)
{
    const SxImageRgbaBytes image = noiseImage(13, 7, 2);
    const SxCImgBytes planes = rgbaToCImgRgb(image);
    ASSERT_EQ(planes.width(), 13);
    ASSERT_EQ(planes.height(), 7);
    ASSERT_EQ(planes.spectrum(), 3);
    const SxPixel p = image.getPixel(4, 5);
    EXPECT_EQ(planes(4, 5, 0, 0), p.r);
    EXPECT_EQ(planes(4, 5, 0, 1), p.g);
    EXPECT_EQ(planes(4, 5, 0, 2), p.b);

    // Back into an image with other colours: colour replaced, alpha kept.
    SxImageRgbaBytes other = noiseImage(13, 7, 3);
    rgbaFromCImgRgb(planes, other);
    for (int i = 0; i < 13 * 7; ++i)
    {
        ASSERT_EQ(other.data[i * 4 + 1], image.data[i * 4 + 1]);
        ASSERT_EQ(other.data[i * 4 + 3], image.data[i * 4 + 3]);
        ASSERT_EQ(other.data[i * 4], noiseImage(13, 7, 3).data[i * 4]);
    }

    // Float planes hold value / 255; back to bytes by truncation, alpha kept or made opaque, and
    // out-of-range values clamped.
    SxCImgFloat floats = rgbaToCImgFloatRgb(image);
    EXPECT_FLOAT_EQ(floats(4, 5, 0, 1), p.g / 255.0f);
    floats(0, 0, 0, 0) = 1.7f;
    floats(1, 0, 0, 0) = -0.5f;
    SxImageRgbaBytes kept(image), opaque(image);
    rgbaFromCImgFloatRgb(floats, kept);
    rgbaFromCImgFloatOpaque(floats, opaque);
    EXPECT_EQ(kept.getPixel(0, 0).r, 255);
    EXPECT_EQ(kept.getPixel(1, 0).r, 0);
    EXPECT_EQ(kept.getPixel(4, 5).toPacked(), p.toPacked());
    EXPECT_EQ(kept.getPixel(6, 6).a, image.getPixel(6, 6).a);
    for (int i = 0; i < 13 * 7; ++i)
        ASSERT_EQ(opaque.data[i * 4], 255);

    const SxImageAlphaByte mask = noiseMask(9, 4, 8);
    SxImageAlphaByte back(9, 4), backFloat(9, 4);
    alphaFromCImg(alphaToCImg(mask), back);
    alphaFromCImgFloat(alphaToCImgFloat(mask), backFloat);
    EXPECT_TRUE(sameBytes(back, mask));
    EXPECT_TRUE(sameBytes(backFloat, mask));

    // Writing into a smaller image copies the overlap only; empty images give empty planes.
    SxImageAlphaByte small(3, 2);
    alphaFromCImg(alphaToCImg(mask), small);
    EXPECT_EQ(small.data[4], mask.data[9 + 1]);
    EXPECT_TRUE(rgbaToCImgRgb(SxImageRgbaBytes()).is_empty());
    EXPECT_TRUE(alphaToCImg(SxImageAlphaByte()).is_empty());
}

TEST(CImgBridge, FittedTensorFieldSizes)
{
    const struct
    {
        int w, h, workW, workH;
    } cases[] = {{2000, 1000, 1001, 501}, {600, 800, 751, 1001}, {500, 300, 1001, 601}};
    for (const auto& c : cases)
    {
        const SxImageAlphaByte grey = stripes(c.w, c.h, true, 40.0f);
        const SxCImgFloat work = computeDiffusionTensorsFitted(grey, 1.75f, 1.0f, false, false);
        EXPECT_EQ(work.width(), c.workW) << c.w << "x" << c.h;
        EXPECT_EQ(work.height(), c.workH) << c.w << "x" << c.h;
        EXPECT_EQ(work.spectrum(), 3);
        if (c.w == 2000)
        {
            const SxCImgFloat back = computeDiffusionTensorsFitted(grey, 1.75f, 1.0f, true, false);
            ASSERT_EQ(back.width(), 2000);
            ASSERT_EQ(back.height(), 1000);
            // Nearest neighbour: each work pixel covers a block of about 2 x 2.
            EXPECT_EQ(back(1000, 500, 0, 0), work(500, 250, 0, 0));
            EXPECT_EQ(back(1001, 501, 0, 2), work(500, 250, 0, 2));
        }
    }
    EXPECT_TRUE(computeDiffusionTensorsFitted(SxImageAlphaByte(), 1.75f, 1.0f, false, false).is_empty());
}

TEST(CImgBridge, TensorsScaleWithTheImageSize)
{
    // A 2048 x 1024 mask made by doubling every pixel of a 1024 x 512 one reaches the same work
    // image; its tensors are twice as large (s = 2 against 1).
    const SxImageAlphaByte small = stripes(1024, 512, true, 37.0f);
    SxImageAlphaByte large(2048, 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 2048; ++x)
            large.data[y * 2048 + x] = small.data[(y / 2) * 1024 + x / 2];
    const SxCImgFloat a = computeDiffusionTensorsFitted(small, 1.75f, 1.0f, false, false);
    const SxCImgFloat b = computeDiffusionTensorsFitted(large, 1.75f, 1.0f, false, false);
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int c = 0; c < 3; ++c)
        for (int y = 10; y < a.height(); y += 97)
            for (int x = 10; x < a.width(); x += 89)
                ASSERT_NEAR(b(x, y, 0, c), 2.0f * a(x, y, 0, c), 1e-4f + 1e-4f * std::fabs(a(x, y, 0, c)));
}

TEST(CImgBridge, TensorsOfStripesPointAlongThem)
{
    for (bool alongX : {true, false})
    {
        const SxImageAlphaByte grey = stripes(160, 120, alongX, 16.0f);
        SxImageRgbaBytes colour(160, 120);
        colour.setGreyFromAlpha(grey);
        const SxCImgFloat fields[] = {computeDiffusionTensorsFitted(grey, 1.75f, 1.0f, false, true),
                                      computeDiffusionTensorsFittedRgba(colour, 1.75f, 1.0f, true, true),
                                      computeDiffusionTensors(grey)};
        for (const SxCImgFloat& f : fields)
        {
            ASSERT_EQ(f.width(), 160);
            ASSERT_EQ(f.height(), 120);
            for (int y = 20; y < 100; y += 7)
                for (int x = 20; x < 140; x += 11)
                {
                    const float xx = f(x, y, 0, 0), xy = f(x, y, 0, 1), yy = f(x, y, 0, 2);
                    const float along = alongX ? xx : yy;
                    const float across = alongX ? yy : xx;
                    ASSERT_GT(along, 0.0f);
                    ASSERT_LT(across, 0.05f * along) << alongX << " " << x << "," << y;
                    ASSERT_LT(std::fabs(xy), 0.05f * along);
                }
        }
    }
}

TEST(CImgBridge, BilateralBlurKeepsAStepAndSmoothsTheNoise)
{
    // Two flat halves with noise: the pastel effect's blur takes the noise out but keeps the step,
    // where a plain blur of the same size smears it.
    SxImageRgbaBytes image(160, 90);
    const SxImageRgbaBytes noise = noiseImage(160, 90, 31);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const int base = x < 80 ? 50 : 200;
            uint8_t* p = image.getLinePointer(y) + x * 4;
            p[0] = uint8_t(100 + (x & 7));
            for (int c = 1; c < 4; ++c)
                p[c] = uint8_t(base + noise.getLinePointer(y)[x * 4 + c] % 21 - 10);
        }
    const SxImageRgbaBytes original(image);
    SxImageRgbaBytes plain(image);

    bilateralBlurRgba(image, 8.0f, 18.0f, 8.0f, 3);
    recursiveBlurRgba(plain, 8.0f);

    for (int c = 1; c < 4; ++c)
    {
        double meanL, spreadL, meanR, spreadR, beforeL, beforeSpread;
        channelStats(original, c, 0, 75, beforeL, beforeSpread);
        channelStats(image, c, 0, 75, meanL, spreadL);
        channelStats(image, c, 84, 159, meanR, spreadR);
        EXPECT_NEAR(meanL, 50.0, 3.0);
        EXPECT_NEAR(meanR, 200.0, 3.0);
        EXPECT_LT(spreadL, beforeSpread / 2.0);
        EXPECT_LT(spreadR, beforeSpread / 2.0);
        // Right at the step: two pixels either side stay on their own level.
        for (int y = 5; y < 85; y += 10)
        {
            EXPECT_LT(image.getLinePointer(y)[77 * 4 + c], 65) << y;
            EXPECT_GT(image.getLinePointer(y)[82 * 4 + c], 185) << y;
            EXPECT_GT(plain.getLinePointer(y)[77 * 4 + c], 80) << y; // what a plain blur does
        }
    }
    for (int i = 0; i < 160 * 90; ++i)
        ASSERT_EQ(image.data[i * 4], original.data[i * 4]); // alpha untouched
}

TEST(CImgBridge, BilateralBlurGivesCImgsOwnResult)
{
    // The blur splits its work over the cores; CImg's own filter, run plane by plane on one thread
    // with the same grid, must give the same bytes.
    const int w = 701, h = 903;
    SxImageRgbaBytes image = noiseImage(w, h, 77);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = image.getLinePointer(y) + x * 4;
            const int base = (x / 90 + y / 70) % 2 ? 40 : 190;
            for (int c = 1; c < 4; ++c)
                p[c] = uint8_t(base + p[c] % 41 - 20 + c * 5);
        }
    for (int passes : {1, 2})
    {
        SxCImgBytes expected = rgbaToCImgRgb(image);
        const float sx = float(w) / float(w * 8 / 100), sy = float(h) / float(h * 8 / 100);
        for (int pass = 0; pass < passes; ++pass)
        {
            const float sr = (1.0f + float(expected.max()) - float(expected.min())) / 32.0f;
            for (int c = 0; c < 3; ++c)
            {
                SxCImgBytes plane = expected.get_channel(c);
                const SxCImgBytes guide(plane);
                plane.blur_bilateral(guide, 8.0f, 8.0f, 8.0f, 18.0f, sx, sy, sx, sr);
                expected.draw_image(0, 0, 0, c, plane);
            }
        }
        SxImageRgbaBytes ours(image);
        bilateralBlurRgba(ours, 8.0f, 18.0f, 8.0f, passes);
        const SxCImgBytes got = rgbaToCImgRgb(ours);
        ASSERT_TRUE(got == expected) << passes << " passes";
    }
}

TEST(CImgBridge, FittedTensorsFollowTheirSteps)
{
    // The fitted field against the steps done with CImg directly: the grey in three planes,
    // nearest-neighbour resized to the work size, CImg's tensors, scaled by s, resized back.
    const int w = 1500, h = 700;
    const SxImageAlphaByte grey = noiseMask(w, h, 12);
    SxCImgBytes planes(w, h, 1, 3);
    for (int c = 0; c < 3; ++c)
        std::copy_n(grey.data, size_t(w) * h, planes.data(0, 0, 0, c));
    planes.resize(1001, 467, -100, -100, 1); // 1500 x 700 fitted into 1000 x 1000, plus one
    SxCImgFloat expected = SxCImgFloat(planes).get_diffusion_tensors(0.0f, 1.0f, 1.0f, 2.75f, false);
    expected *= 1500.0f / 1024.0f;

    const SxCImgFloat work = computeDiffusionTensorsFitted(grey, 1.75f, 1.0f, false, false);
    ASSERT_EQ(work.width(), expected.width());
    ASSERT_EQ(work.height(), expected.height());
    ASSERT_TRUE(work == expected) << (work - expected).abs().max();
    const SxCImgFloat back = computeDiffusionTensorsFitted(grey, 1.75f, 1.0f, true, false);
    ASSERT_TRUE(back == expected.get_resize(w, h, -100, -100, 1));
}

TEST(CImgBridge, BilateralBlurLeavesWhatItShould)
{
    const SxImageRgbaBytes noise = noiseImage(40, 30, 5);
    SxImageRgbaBytes none(noise);
    bilateralBlurRgba(none, 8.0f, 18.0f, 8.0f, 0);
    EXPECT_TRUE(sameBytes(none, noise));

    SxImageRgbaBytes flat(40, 30);
    flat.fill(sxPackColour(90, 200, 17, 255));
    const SxImageRgbaBytes flatBefore(flat);
    bilateralBlurRgba(flat, 8.0f, 18.0f, 8.0f, 3);
    EXPECT_TRUE(sameBytes(flat, flatBefore));

    // A tiny image and a negative (percentage) sigma still work.
    SxImageRgbaBytes tiny = noiseImage(3, 2, 6);
    bilateralBlurRgba(tiny, -10.0f, 18.0f, 8.0f, 2);
    SxImageRgbaBytes empty;
    bilateralBlurRgba(empty, 8.0f, 18.0f, 8.0f, 3);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(CImgBridge, SmallFilters)
{
    // Recursive blur: an impulse spreads, alpha stays.
    SxImageRgbaBytes dot(21, 21);
    dot.fill(sxPackColour(33, 0, 0, 0));
    reinterpret_cast<SxPixel*>(dot.getLinePointer(10))[10] = SxPixel{33, 255, 255, 255};
    recursiveBlurRgba(dot, 2.0f);
    EXPECT_LT(dot.getPixel(10, 10).r, 255);
    EXPECT_GT(dot.getPixel(11, 10).r, 0);
    EXPECT_EQ(dot.getPixel(11, 10).r, dot.getPixel(10, 11).r);
    EXPECT_EQ(dot.getPixel(0, 0).a, 33);

    // Quantisation: two levels leave at most two values per channel.
    SxImageRgbaBytes q = noiseImage(30, 20, 9);
    const SxImageRgbaBytes qBefore(q);
    quantizeRgbaLevels(q, 2);
    for (int c = 1; c < 4; ++c)
    {
        std::set<int> values;
        for (int i = 0; i < 600; ++i)
            values.insert(q.data[i * 4 + c]);
        EXPECT_LE(values.size(), 2u);
    }
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(q.data[i * 4], qBefore.data[i * 4]);
    // CImg refuses 0 levels by throwing; the exception stops at the bridge and the image stays.
    SxImageRgbaBytes untouched(qBefore);
    quantizeRgbaLevels(untouched, 0);
    EXPECT_TRUE(sameBytes(untouched, qBefore));
}

TEST(CImgBridge, LanczosResizeKeepsTheImageObject)
{
    auto* image = new SxImageRgbaBytes(100, 60);
    image->fill(sxPackColour(77, 10, 120, 240));
    const juce::String id = image->id;
    resizeRgbaLanczos(*image, 50.9f, 30.0f);
    EXPECT_EQ(image->width, 50);
    EXPECT_EQ(image->height, 30);
    EXPECT_EQ(image->id, id);
    EXPECT_EQ(image->getReferenceCount(), 1);
    EXPECT_EQ(image->getPixel(25, 15).toPacked(), sxPackColour(77, 10, 120, 240)); // flat stays flat

    // A size no image can hold, or one below a pixel, leaves the image as it was.
    resizeRgbaLanczos(*image, 999999.0f, 999999.0f);
    EXPECT_EQ(image->width, 50);
    resizeRgbaLanczos(*image, 0.5f, 10.0f);
    EXPECT_EQ(image->width, 50);
    EXPECT_EQ(image->getPixel(49, 29).toPacked(), sxPackColour(77, 10, 120, 240));

    // A negative size is a percentage of the old one.
    resizeRgbaLanczos(*image, -50.0f, -200.0f);
    EXPECT_EQ(image->width, 25);
    EXPECT_EQ(image->height, 60);
    image->release();
}
