// Tensor-guided smoothing: the explicit diffusion against a plain sweep, its sweep count and edge
// cases, the same bytes from the wavefront and one thread; the CImg-based smoothers' pass rules.
#include "imaging/SxTensorSmoothing.h"
#include "ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace imagingtest;

namespace
{
/** sweeps explicit diffusion sweeps written out plainly on 16-bit values. */
SxImageAlphaByte slowDiffusion(const SxImageAlphaByte& mask, const SxCImgFloat& g, int sweeps)
{
    const int w = mask.width, h = mask.height;
    std::vector<int> u(size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        u[size_t(i)] = mask.data[i] * 256 + 255;
    auto at = [&](int x, int y) { return u[size_t(y * w + x)]; };
    for (int s = 0; s < sweeps; ++s)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int xm = std::max(x - 1, 0), xp = std::min(x + 1, w - 1);
                const int ym = std::max(y - 1, 0), yp = std::min(y + 1, h - 1);
                const int c = at(x, y);
                const float ixy = float(at(xp, yp) + at(xm, ym) - at(xp, ym) - at(xm, yp)) * 0.25f;
                const int ixx = at(xp, y) + at(xm, y) - 2 * c;
                const int iyy = at(x, yp) + at(x, ym) - 2 * c;
                const float v = float(c) + 0.3f * (2.0f * g(x, y, 0, 1) * ixy + g(x, y, 0, 0) * float(ixx) +
                                                   g(x, y, 0, 2) * float(iyy));
                u[size_t(y * w + x)] = std::clamp(int(v), 0, 65535);
            }
    SxImageAlphaByte out(w, h);
    for (int i = 0; i < w * h; ++i)
        out.data[i] = uint8_t(u[size_t(i)] >> 8);
    return out;
}

/** A field that varies from pixel to pixel, with all three components in play. */
SxCImgFloat swirlField(int w, int h)
{
    SxCImgFloat g(w, h, 1, 3);
    cimg_forXY(g, x, y)
    {
        const float a = float(x) * 0.13f - float(y) * 0.07f;
        g(x, y, 0, 0) = 0.2f + 0.8f * std::cos(a) * std::cos(a);
        g(x, y, 0, 1) = 0.8f * std::cos(a) * std::sin(a);
        g(x, y, 0, 2) = 0.2f + 0.8f * std::sin(a) * std::sin(a);
    }
    return g;
}

int maxDifference(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    int worst = 0;
    for (int i = 0; i < a.width * a.height; ++i)
        worst = std::max(worst, std::abs(int(a.data[i]) - int(b.data[i])));
    return worst;
}

/** Noisy stripes along x: along them the noise should go, across them the stripes stay. */
SxImageAlphaByte noisyStripes(int w, int h)
{
    SxImageAlphaByte m(w, h);
    std::mt19937 rng(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.data[y * w + x] = uint8_t(std::clamp(((y / 6) % 2 ? 190 : 70) + int(rng() % 51) - 25, 0, 255));
    return m;
}
} // namespace

TEST(TensorSmoothing, DiffusionSweepCount)
{
    // 64 x 48: s = 1 / 16, so N = int(amount * 0.75) and N + 1 sweeps run.
    const SxImageAlphaByte noise = noiseMask(64, 48, 3);
    const SxCImgFloat field = swirlField(64, 48);
    struct Case
    {
        float amount;
        int sweeps;
    };
    // Amounts that would sweep a million times or more, or are not numbers, run none rather than hang.
    const Case cases[] = {{0.0f, 1},  {1.0f, 1},    {4.0f, 4},   {-1.0f, 1},
                          {-2.0f, 0}, {-100.0f, 0}, {1.0e9f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
    {
        SxImageAlphaByte mask(noise);
        diffuseMaskAlongTensors(mask, c.amount, 0, &field);
        // The sums may round the last float step the other way (contraction), hence 1.
        EXPECT_LE(maxDifference(mask, slowDiffusion(noise, field, c.sweeps)), 1) << "amount " << c.amount;
        if (c.sweeps == 0)
            EXPECT_TRUE(sameBytes(mask, noise));
        else
            EXPECT_FALSE(sameBytes(mask, noise));
    }
}

TEST(TensorSmoothing, DiffusionEdgeCases)
{
    // A constant mask stays: every second difference is 0, and v * 256 + 255 maps back to v.
    for (uint8_t v : {0, 1, 128, 254, 255})
    {
        SxImageAlphaByte mask(50, 40);
        mask.fill(v);
        const SxImageAlphaByte before(mask);
        diffuseMaskAlongTensors(mask, 3.0f, 0, nullptr);
        EXPECT_TRUE(sameBytes(mask, before)) << int(v);
    }

    // A smaller field is resized (nearest) to the mask: the same as passing it at full size.
    const SxImageAlphaByte noise = noiseMask(60, 40, 8);
    const SxCImgFloat small = swirlField(15, 10);
    SxImageAlphaByte a(noise), b(noise);
    diffuseMaskAlongTensors(a, 20.0f, 0, &small);
    const SxCImgFloat full = small.get_resize(60, 40, 1, 3, 1);
    diffuseMaskAlongTensors(b, 20.0f, 0, &full);
    EXPECT_TRUE(sameBytes(a, b));

    // A field without three channels, or an empty one, leaves the mask alone.
    SxImageAlphaByte c(noise);
    const SxCImgFloat twoChannels(60, 40, 1, 2, 0.5f);
    diffuseMaskAlongTensors(c, 5.0f, 0, &twoChannels);
    const SxCImgFloat empty;
    diffuseMaskAlongTensors(c, 5.0f, 0, &empty);
    EXPECT_TRUE(sameBytes(c, noise));
}

TEST(TensorSmoothing, DiffusionWavefrontGivesOneThreadsBytes)
{
    // Large enough for several tiles in each direction, with an own field.
    const SxImageAlphaByte input = noisyStripes(1100, 600);
    SxImageAlphaByte oneThread(input), allCores(input);
    {
        ThreadLimit limit(1);
        diffuseMaskAlongTensors(oneThread, 1.0f, 0, nullptr);
    }
    diffuseMaskAlongTensors(allCores, 1.0f, 0, nullptr);
    EXPECT_TRUE(sameBytes(oneThread, allCores));
    EXPECT_FALSE(sameBytes(oneThread, input));
}

TEST(TensorSmoothing, DiffusionOfColourIsPerChannelAlongTheGrey)
{
    const SxImageRgbaBytes noise = noiseImage(48, 36, 6);
    SxImageRgbaBytes image(noise);
    diffuseRgbaAlongTensors(image, 6.0f, 0);
    const SxCImgFloat field = computeDiffusionTensors(SxImageAlphaByte(noise));
    for (int c = 0; c < 4; ++c)
    {
        SxImageAlphaByte channel(48, 36);
        for (int i = 0; i < 48 * 36; ++i)
            channel.data[i] = noise.data[i * 4 + c];
        if (c > 0)
            diffuseMaskAlongTensors(channel, 6.0f, 0, &field);
        for (int i = 0; i < 48 * 36; ++i)
            ASSERT_EQ(image.data[i * 4 + c], channel.data[i]) << "channel " << c;
    }
}

TEST(TensorSmoothing, CImgSmoothersRunAtLeastOnce)
{
    // Passes 0 and 1 give the same bytes, and both change the picture. The own-tensor fields are
    // scaled by the picture's size / 1024: the pictures are large enough for them to act.
    const SxImageAlphaByte mask = noisyStripes(512, 300);
    const SxImageRgbaBytes colour = noiseImage(400, 240, 2);
    using MaskFilter = void (*)(SxImageAlphaByte&, int);
    const std::pair<const char*, MaskFilter> maskFilters[] = {
        {"own tensors", [](SxImageAlphaByte& m, int p) { smoothMaskAlongOwnTensors(m, 1.0f, 0.6f, p); }},
        {"preset 0", [](SxImageAlphaByte& m, int p) { smoothMaskAlongTensorsPreset(m, 1.0f, 1.0f, false, 0, p); }},
        {"preset 1 clean", [](SxImageAlphaByte& m, int p) { smoothMaskAlongTensorsPreset(m, 1.0f, 1.0f, true, 1, p); }},
        {"preset 2", [](SxImageAlphaByte& m, int p) { smoothMaskAlongTensorsPreset(m, 1.0f, 1.0f, false, 2, p); }},
    };
    for (const auto& [what, filter] : maskFilters)
    {
        SxImageAlphaByte zero(mask), one(mask), two(mask);
        filter(zero, 0);
        filter(one, 1);
        filter(two, 2);
        EXPECT_TRUE(sameBytes(zero, one)) << what;
        EXPECT_FALSE(sameBytes(one, mask)) << what;
        EXPECT_FALSE(sameBytes(one, two)) << what;
    }
    SxImageRgbaBytes zero(colour), one(colour);
    smoothRgbaAlongOwnTensors(zero, 1.0f, 0.6f, 0);
    smoothRgbaAlongOwnTensors(one, 1.0f, 0.6f, 1);
    EXPECT_TRUE(sameBytes(zero, one));
    EXPECT_FALSE(sameBytes(one, colour));
    for (int i = 0; i < 400 * 240; ++i)
        ASSERT_EQ(one.data[i * 4], colour.data[i * 4]) << "alpha changed";
}

TEST(TensorSmoothing, OwnTensorSmoothingFollowsStripes)
{
    // Along the stripes the grain is averaged away; the stripes themselves stay.
    const SxImageAlphaByte mask = noisyStripes(512, 300);
    auto grainAndContrast = [](const SxImageAlphaByte& m, double& grain, double& contrast)
    {
        double dev = 0, bright = 0, dark = 0;
        int n = 0, nb = 0, nd = 0;
        for (int y = 0; y < m.height; ++y)
        {
            if (y % 6 < 2 || y % 6 > 3)
                continue;
            double mean = 0;
            for (int x = 10; x < m.width - 10; ++x)
                mean += m.data[y * m.width + x];
            mean /= (m.width - 20);
            for (int x = 10; x < m.width - 10; ++x, ++n)
                dev += std::abs(m.data[y * m.width + x] - mean);
            ((y / 6) % 2 ? bright : dark) += mean;
            ++((y / 6) % 2 ? nb : nd);
        }
        grain = dev / n;
        contrast = bright / nb - dark / nd;
    };
    double grain0, contrast0;
    grainAndContrast(mask, grain0, contrast0);
    SxImageAlphaByte own(mask), diffused(mask);
    smoothMaskAlongOwnTensors(own, 1.0f, 0.6f, 2);
    diffuseMaskAlongTensors(diffused, 10.0f, 0, nullptr);
    for (const SxImageAlphaByte* m : {&own, &diffused})
    {
        double grain, contrast;
        grainAndContrast(*m, grain, contrast);
        EXPECT_LT(grain, grain0 * 0.6);
        EXPECT_GT(contrast, contrast0 * 0.8);
    }

    // The sharpening form with equalisation ends stretched over the whole byte range.
    SxImageAlphaByte sharp(mask);
    sharpenAndSmoothMaskAlongTensors(sharp, 1.0f, 0.0f, true);
    EXPECT_EQ(*std::min_element(sharp.data, sharp.data + 512 * 300), 0);
    EXPECT_EQ(*std::max_element(sharp.data, sharp.data + 512 * 300), 255);
}
