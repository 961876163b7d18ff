// Streamline averaging along tensor fields: direction counts, pixels without a path, a plain
// reference on a small picture, and that stripes survive while noise along them goes.
#include "imaging/SxTensorStreamlines.h"
#include "ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace imagingtest;

namespace
{
SxCImgBytes constantPlanes(int w, int h, unsigned char v)
{
    SxCImgBytes planes(w, h, 1, 3);
    planes.fill(v);
    return planes;
}

/** A field whose tensors all point along (dx, dy). */
SxCImgFloat uniformField(int w, int h, float dx, float dy)
{
    SxCImgFloat field(w, h, 1, 3);
    field.get_shared_channel(0).fill(dx * dx);
    field.get_shared_channel(1).fill(dx * dy);
    field.get_shared_channel(2).fill(dy * dy);
    return field;
}

/** The averaging written out plainly, one pixel and one direction at a time. */
SxCImgBytes slowStreamlines(const SxCImgBytes& in, const SxCImgFloat& g, float amplitude, float stepLength,
                            float angleStep, float lengthFactor, const SxImageAlphaByte* mask)
{
    const int w = in.width(), h = in.height();
    const float rx = float(g.width()) / float(w), ry = float(g.height()) / float(h);
    std::vector<float> sum(size_t(w) * size_t(h) * 3, 0.0f);
    for (float theta = float(360 % int(angleStep)) * 0.5f; theta < 360.0f; theta += angleStep)
    {
        const float vx = std::cos(theta * 3.14159265358979f / 180.0f),
                    vy = std::sin(theta * 3.14159265358979f / 180.0f);
        auto step = [&](int cx, int cy, float& fx, float& fy)
        {
            const int gx = int(float(cx) * rx), gy = int(float(cy) * ry);
            const float u = g(gx, gy, 0, 0) * vx + g(gx, gy, 0, 1) * vy;
            const float v = g(gx, gy, 0, 1) * vx + g(gx, gy, 0, 2) * vy;
            const float l = 1.1f / std::sqrt(u * u + 1e-5f + v * v);
            fx = float(int(l * u * 64 + 128) - 128) / 64.0f;
            fy = float(int(l * v * 64 + 128) - 128) / 64.0f;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float fx, fy;
                step(x, y, fx, fy);
                float length = std::sqrt(fx * fx + 1e-5f + fy * fy) * std::sqrt(2 * amplitude) * lengthFactor;
                if (mask != nullptr)
                    length *= float(mask->data[y * w + x]) / 255.0f;
                float val[3] = {0, 0, 0};
                int k = 0;
                float X = float(x), Y = float(y), L = 0;
                while (length > 0 && X >= 0 && X <= float(w - 1) && Y >= 0 && Y <= float(h - 1))
                {
                    const int cx = int(X + 0.5f), cy = int(Y + 0.5f);
                    step(cx, cy, fx, fy);
                    L += stepLength;
                    ++k;
                    for (int c = 0; c < 3; ++c)
                        val[c] += in(cx, cy, 0, c);
                    X += fx;
                    Y += fy;
                    if (L >= length)
                        break;
                }
                for (int c = 0; c < 3; ++c)
                    sum[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] +=
                        k == 0 ? float(in(x, y, 0, c)) : val[c] / float(k);
            }
    }
    SxCImgBytes out(w, h, 1, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out(x, y, 0, c) = uint8_t(std::clamp(
                    int(sum[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] / (360.0f / angleStep) + 0.5f), 0,
                    255));
    return out;
}
} // namespace

TEST(TensorStreamlines, DirectionCountFollowsTheAngleStep)
{
    // On a constant picture every direction's mean is the value, so the result is
    // directions * value / (360 / angleStep).
    struct Case
    {
        float angleStep;
        int expected;
    };
    const Case cases[] = {
        {30.0f, 120},  // 0, 30, ..., 330: 12 directions, 360 / 30 = 12
        {70.0f, 140},  // 5, 75, 145, 215, 285, 355: 6 directions, divided by 360 / 70
        {100.0f, 133}, // 30, 130, 230, 330: 4 directions, divided by 3.6
        {0.5f, 120},   // below 1 degree: 1 degree, 360 directions (not an endless loop)
        {0.0f, 120},   {-5.0f, 120},
    };
    const SxCImgFloat field = uniformField(8, 6, 1.0f, 0.0f);
    for (const Case& c : cases)
    {
        SxCImgBytes planes = constantPlanes(8, 6, 120);
        smoothAlongTensorStreamlines(planes, field, 10.0f, 1.0f, c.angleStep, 1.0f, nullptr);
        EXPECT_EQ(planes.min(), c.expected) << "angle step " << c.angleStep;
        EXPECT_EQ(planes.max(), c.expected) << "angle step " << c.angleStep;
    }
}

TEST(TensorStreamlines, PixelsWithoutAPathKeepTheirValue)
{
    // Mask 0, amplitude 0, length factor 0 and a step length of 0 all leave every pixel without a
    // sample: noise comes back byte for byte (no drift from twelve truncations).
    const SxImageRgbaBytes noise = noiseImage(23, 17, 5);
    const SxCImgBytes before = rgbaToCImgRgb(noise);
    const SxCImgFloat field = uniformField(23, 17, 0.6f, 0.8f);
    const SxImageAlphaByte zeroMask(23, 17);
    struct Case
    {
        const char* what;
        float amplitude, stepLength, lengthFactor;
        const SxImageAlphaByte* mask;
    };
    const Case cases[] = {{"mask 0", 20.0f, 1.0f, 1.0f, &zeroMask},
                          {"amplitude 0", 0.0f, 1.0f, 1.0f, nullptr},
                          {"length factor 0", 20.0f, 1.0f, 0.0f, nullptr},
                          {"step length 0", 20.0f, 0.0f, 1.0f, nullptr}};
    for (const Case& c : cases)
    {
        SxCImgBytes planes(before);
        smoothAlongTensorStreamlines(planes, field, c.amplitude, c.stepLength, 30.0f, c.lengthFactor, c.mask);
        EXPECT_TRUE(planes == before) << c.what;
    }
}

TEST(TensorStreamlines, MatchesAPlainReference)
{
    // A field smaller than the picture and bending from place to place, a mask of several levels.
    const SxImageRgbaBytes noise = noiseImage(31, 19, 9);
    const SxCImgBytes before = rgbaToCImgRgb(noise);
    SxCImgFloat field(11, 7, 1, 3);
    cimg_forXY(field, x, y)
    {
        const float a = float(x) * 0.4f + float(y) * 0.3f;
        field(x, y, 0, 0) = std::cos(a) * std::cos(a);
        field(x, y, 0, 1) = std::cos(a) * std::sin(a);
        field(x, y, 0, 2) = std::sin(a) * std::sin(a) + 0.1f;
    }
    SxImageAlphaByte mask(31, 19);
    for (int i = 0; i < 31 * 19; ++i)
        mask.data[i] = uint8_t((i * 37) % 256);
    const SxImageAlphaByte* const masks[] = {nullptr, &mask};
    for (const SxImageAlphaByte* m : masks)
    {
        SxCImgBytes planes(before);
        smoothAlongTensorStreamlines(planes, field, 12.0f, 0.7f, 45.0f, 1.3f, m);
        const SxCImgBytes expected = slowStreamlines(before, field, 12.0f, 0.7f, 45.0f, 1.3f, m);
        int worst = 0;
        cimg_foroff(planes, i) worst = std::max(worst, std::abs(int(planes[i]) - int(expected[i])));
        EXPECT_LE(worst, 1) << (m ? "with mask" : "without mask"); // float sums in another order
    }
}

TEST(TensorStreamlines, RgbaSmoothsAlongStripesAndKeepsAlpha)
{
    // Stripes across y with grain: along the stripes the grain is averaged away, across them the
    // stripes stay.
    const int w = 96, h = 64;
    SxImageRgbaBytes image(w, h);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int stripe = (y / 8) % 2 ? 200 : 60;
            const uint8_t v = uint8_t(std::clamp(stripe + int(rng() % 61) - 30, 0, 255));
            image.setPixel(SxPixel{uint8_t(x * 2 + y), v, v, v}.toPacked(), x, y);
        }
    SxImageRgbaBytes smoothed(image);
    smoothAlongTensorsRgba(smoothed, 30.0f, 1.0f, 30.0f, 1.0f, nullptr, nullptr);

    auto grainAndStripes = [&](const SxImageRgbaBytes& im, double& grain, double& contrast)
    {
        // Rows 2..5 of each stripe, away from the stripe edges.
        double dev = 0, brightSum = 0, darkSum = 0;
        int n = 0, bright = 0, dark = 0;
        for (int y = 0; y < h; ++y)
        {
            if (y % 8 < 2 || y % 8 > 5)
                continue;
            double mean = 0;
            for (int x = 8; x < w - 8; ++x)
                mean += im.getPixel(x, y).r;
            mean /= (w - 16);
            for (int x = 8; x < w - 8; ++x)
            {
                dev += std::abs(im.getPixel(x, y).r - mean);
                ++n;
            }
            ((y / 8) % 2 ? brightSum : darkSum) += mean;
            ++((y / 8) % 2 ? bright : dark);
        }
        grain = dev / n;
        contrast = brightSum / bright - darkSum / dark;
    };
    double grainBefore, contrastBefore, grainAfter, contrastAfter;
    grainAndStripes(image, grainBefore, contrastBefore);
    grainAndStripes(smoothed, grainAfter, contrastAfter);
    EXPECT_LT(grainAfter, grainBefore * 0.5);
    EXPECT_GT(contrastAfter, contrastBefore * 0.85);
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(smoothed.data[i * 4], image.data[i * 4]) << "alpha changed at " << i;

    // Without a field the picture's own is used: the same bytes as passing it.
    const SxCImgFloat own = computeDiffusionTensors(SxImageAlphaByte(image));
    SxImageRgbaBytes withField(image);
    smoothAlongTensorsRgba(withField, 30.0f, 1.0f, 30.0f, 1.0f, &own, nullptr);
    EXPECT_TRUE(sameBytes(withField, smoothed));
}

TEST(TensorStreamlines, SplitRowsGiveOneThreadsBytes)
{
    const SxImageRgbaBytes noise = noiseImage(700, 800, 13);
    SxImageRgbaBytes oneThread(noise), allCores(noise);
    const SxCImgFloat field = uniformField(350, 400, 0.8f, 0.6f);
    {
        ThreadLimit limit(1);
        smoothAlongTensorsRgba(oneThread, 3.0f, 1.0f, 90.0f, 1.0f, &field, nullptr);
    }
    smoothAlongTensorsRgba(allCores, 3.0f, 1.0f, 90.0f, 1.0f, &field, nullptr);
    EXPECT_TRUE(sameBytes(oneThread, allCores));
    EXPECT_FALSE(sameBytes(oneThread, noise));
}

TEST(TensorStreamlines, EndlessPathsEnd)
{
    // A zero field stands every path still; an endless length, or a tiny step length, would
    // sample the pixel itself forever. Each path ends at its sample limit and keeps the value.
    const SxImageRgbaBytes noise = noiseImage(9, 7, 12);
    const SxCImgBytes before = rgbaToCImgRgb(noise);
    const SxCImgFloat still(9, 7, 1, 3, 0.0f);
    SxCImgBytes endless(before), tinySteps(before);
    smoothAlongTensorStreamlines(endless, still, 10.0f, 1.0f, 30.0f, std::numeric_limits<float>::infinity(), nullptr);
    smoothAlongTensorStreamlines(tinySteps, still, 10.0f, 1.0e-30f, 90.0f, 1.0f, nullptr);
    EXPECT_TRUE(endless == before);
    EXPECT_TRUE(tinySteps == before);
}

TEST(TensorStreamlines, UnusableInputsLeaveThePictureAlone)
{
    const SxImageRgbaBytes noise = noiseImage(12, 9, 4);
    const SxCImgBytes before = rgbaToCImgRgb(noise);
    const SxImageAlphaByte wrongMask(5, 5);
    SxCImgBytes planes(before);
    smoothAlongTensorStreamlines(planes, SxCImgFloat(), 10.0f, 1.0f, 30.0f, 1.0f, nullptr);
    smoothAlongTensorStreamlines(planes, SxCImgFloat(12, 9, 1, 2, 0.5f), 10.0f, 1.0f, 30.0f, 1.0f, nullptr);
    smoothAlongTensorStreamlines(planes, uniformField(12, 9, 1, 0), 10.0f, 1.0f, 30.0f, 1.0f, &wrongMask);
    EXPECT_TRUE(planes == before);

    SxImageRgbaBytes empty;
    smoothAlongTensorsRgba(empty, 10.0f, 1.0f, 30.0f, 1.0f, nullptr, nullptr);
    EXPECT_EQ(empty.data, nullptr);
}
