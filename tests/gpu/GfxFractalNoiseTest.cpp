// Fractal noise: the octave weights, the permutation texture, the GPU noise against a CPU
// evaluation over the same tables, the two ways of applying it, and tiles against one piece.
#include "gpu/GfxFractalNoise.h"

#include "GpuTestSupport.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxProcessSettings.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/MaskComparison.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace
{
// Uses EXPECT because ASSERT works only in functions returning void. After a failure the mask is
// still returned, so the calling test goes on and may report more errors.
MaskPtr noiseMask(int width, int height, float scale, float roughness, float seed)
{
    MaskPtr mask(new SxImageAlphaByte(width, height));
    EXPECT_TRUE(generateFractalNoiseOnGpu(*mask, scale, roughness, seed).wasOk());
    return mask;
}

// The shader's noise, evaluated on the CPU in single precision from the same texels.
struct CpuNoise
{
    std::vector<uint8_t> texels = buildNoisePermutationTexels();

    // Dot product of the gradient stored for a grid corner with the offset from that corner. The &
    // 255 turns the corner index 256, which the caller reaches by adding 1 to cell 255, back into
    // 0, so the pattern repeats without a seam. The x cell selects the row and the y cell the
    // column, matching how the texels are laid out.
    float gradientDot(float cellX, float cellY, float fx, float fy) const
    {
        const int row = int(cellX) & 255, column = int(cellY) & 255;
        const uint8_t* texel = texels.data() + (size_t(row) * 256 + size_t(column)) * 4;
        // Undoes the packing (g + 1) * 64: bytes 0, 64 and 128 become -1, 0 and 1. Adding 0.5
        // before the floor rounds to the nearest step, so 128 gives floor(2.5) - 1 = 1.
        const float gx = std::floor(float(texel[0]) / 64.0f + 0.5f) - 1.0f;
        const float gy = std::floor(float(texel[1]) / 64.0f + 0.5f) - 1.0f;
        return gx * fx + gy * fy;
    }

    // Blending curve that runs from 0 to 1 and passes 0.5 at t = 0.5, where 0.125 * (0.5 * -12 +
    // 10) = 0.5. Its slope is zero at both ends, so neighbouring cells join without a crease.
    static float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

    // Blends the contributions of the four corners around a point, first along x and then along y.
    // Exactly on a grid corner the offset is zero and so is the result.
    float gradientNoise(float px, float py) const
    {
        const float lx = std::floor(px), ly = std::floor(py);
        const float fx = px - lx, fy = py - ly;
        // Wraps the cell into 0 to 255 and handles negative cells too: -1 becomes -1 + 256 = 255.
        // The fractions above come from the unwrapped cell, so wrapping does not disturb them.
        const float cx = lx - 256.0f * std::floor(lx / 256.0f), cy = ly - 256.0f * std::floor(ly / 256.0f);
        const float n00 = gradientDot(cx, cy, fx, fy);
        const float n10 = gradientDot(cx + 1.0f, cy, fx - 1.0f, fy);
        const float n01 = gradientDot(cx, cy + 1.0f, fx, fy - 1.0f);
        const float n11 = gradientDot(cx + 1.0f, cy + 1.0f, fx - 1.0f, fy - 1.0f);
        const float ux = fade(fx), uy = fade(fy);
        const float a = n00 + (n10 - n00) * ux, b = n01 + (n11 - n01) * ux;
        return a + (b - a) * uy;
    }

    // The byte expected at one pixel of a whole picture: seven octaves of gradient noise,
    // weighted, summed and mapped around middle grey.
    int at(int x, int y, int width, int height, float scale, float roughness, float seed) const
    {
        // The cell size follows the longer side, so the pattern keeps its look at other picture
        // sizes. For 160 x 120 at scale 0.5 it is 0.1625 * 200 * 160 / 1024, about 5.08 pixels.
        // The lower bound of 0.001 keeps a scale of zero from causing a division by zero.
        const float cellSize = std::max(scale * 0.325f, 0.001f) * 200.0f * float(std::max(width, height)) / 1024.0f;
        // The added half takes the sample at the pixel's centre, where a fragment shader samples
        // as well.
        const float px = (float(x) + 0.5f) / cellSize, py = (float(y) + 0.5f) / cellSize;
        const auto wrap = [](float v) { return v - 256.0f * std::floor(v / 256.0f); };
        // The seed only shifts the pattern. Seed 11 gives 188.441 and 351.703, the latter wrapped
        // to 95.703; since the noise repeats every 256 cells, wrapping changes nothing but keeps
        // the numbers small for single precision.
        const float sx = wrap(seed * 17.131f), sy = wrap(seed * 31.973f);
        // Multiples of (37, 71) modulo 256, so each octave reads another part of the table. For
        // octave 4, 4 * 71 = 284 becomes 28. Without the shifts, the octaves' zero points would
        // coincide at shared grid corners.
        const float offsets[7][2] = {{0, 0}, {37, 71}, {74, 142}, {111, 213}, {148, 28}, {185, 99}, {222, 170}};
        const auto weights = fractalNoiseOctaveWeights(roughness);
        float sum = 0.0f, frequency = 1.0f;
        for (int k = 0; k < 7; ++k, frequency *= 2.0f)
            sum += weights[size_t(k)] *
                   gradientNoise(px * frequency + sx + offsets[k][0], py * frequency + sy + offsets[k][1]);
        // A sum of 0 becomes middle grey and a sum of 0.2 becomes 0.82, byte 209. The clamp
        // matters because the factor 1.6 can push strong noise outside 0 to 1.
        return int(std::lround(std::clamp(0.5f + sum * 1.6f, 0.0f, 1.0f) * 255.0f));
    }
};
} // namespace

TEST(GfxFractalNoiseSettings, OctaveWeightsSumToOneAndFallByTheRoughnessRatio)
{
    struct Case
    {
        float roughness, ratio;
    };
    for (const Case c : {Case{0.0f, 0.55f}, Case{1.0f, 0.85f}, Case{0.5f, 0.7f}, Case{1.4f, 0.97f}})
    {
        const auto w = fractalNoiseOctaveWeights(c.roughness);
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0f), 1.0f, 1.0e-5f) << c.roughness;
        for (size_t k = 1; k < w.size(); ++k)
            EXPECT_NEAR(w[k] / w[k - 1], c.ratio, 1.0e-5f) << c.roughness << " octave " << k;
        EXPECT_EQ(std::max_element(w.begin(), w.end()), w.begin()) << "the first octave leads below 1.5";
    }
    // A roughness that would cancel the weights (p = -1) or is not a number still sums to 1.
    for (const float odd : {-5.1666667f, std::numeric_limits<float>::quiet_NaN()})
    {
        const auto w = fractalNoiseOctaveWeights(odd);
        // A weight that is not a number would make the sum one too, and EXPECT_NEAR fails on that,
        // so this also proves the weights usable.
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0f), 1.0f, 1.0e-5f);
    }
}

TEST(GfxFractalNoiseSettings, MarginGrowsWithScaleAndSizeWithinBounds)
{
    struct Case
    {
        float scale;
        int width, height, margin;
    };
    // The expected margins fit 2 * scale * longer side / 1024: scale 3 at 1024 gives 6. The first
    // two cases swap width and height to show that the longer side counts. Negative and
    // not-a-number scales give 0, and scale 1000 stops at 64 instead of 8000.
    for (const Case c : {Case{1.0f, 4096, 300, 8}, Case{1.0f, 300, 4096, 8}, Case{0.5f, 2048, 2048, 2},
                         Case{3.0f, 1024, 10, 6}, Case{-2.0f, 4096, 4096, 0},
                         Case{std::numeric_limits<float>::quiet_NaN(), 4096, 4096, 0}, Case{1000.0f, 4096, 10, 64}})
        EXPECT_EQ(fractalNoiseMargin(c.scale, c.width, c.height), c.margin) << c.scale << " " << c.width;
}

TEST(GfxFractalNoiseSettings, PermutationTexelsFollowTheirFormula)
{
    const auto& p = noisePermutation();
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 6), (std::vector<int>{151, 160, 137, 91, 90, 15}));
    std::vector<int> sorted(p.begin(), p.end());
    // In a sorted copy, value i at index i for all 256 places means that each value occurs exactly
    // once.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[size_t(i)], i) << "not a permutation";

    const std::vector<uint8_t> texels = buildNoisePermutationTexels();
    ASSERT_EQ(texels.size(), size_t(256 * 256 * 4));
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {17, 200}, {255, 255}, {128, 3}})
    {
        // Two lookups in a row, with the sum wrapped in between. For the pair (255, 255) the sum
        // passes 255 whatever the first lookup gives, except for 0, so the modulo is needed to
        // stay inside the table.
        const int a = p[size_t((p[size_t(i)] + j) % 256)];
        const auto& g = noiseGradients()[size_t(a % 16)];
        const uint8_t* texel = texels.data() + (size_t(i) * 256 + size_t(j)) * 4;
        SCOPED_TRACE(testing::Message() << "texel " << i << ", " << j);
        // Gradient parts are -1, 0 or 1, stored as 0, 64 or 128 because a byte cannot hold a
        // negative number.
        EXPECT_EQ(texel[0], (g[0] + 1) * 64);
        EXPECT_EQ(texel[1], (g[1] + 1) * 64);
        EXPECT_EQ(texel[2], (g[2] + 1) * 64);
        EXPECT_EQ(texel[3], a);
    }
    // Texel (0, 0): P[P[0]] = P[151] = 17, gradient 1 of the table (0, 1, -1).
    EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 4), (std::vector<int>{64, 128, 0, 17}));
}

using GfxFractalNoise = GpuTest;

TEST_F(GfxFractalNoise, TheTextureHoldsTheTexelsRowByRow)
{
    const GLuint texture = gfxNoisePermutationTexture();
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(gfxNoisePermutationTexture(), texture) << "made once and kept";
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // glReadPixels reads from a framebuffer, so the texture is attached to a temporary one to get
    // its contents back.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> read(size_t(256 * 256 * 4));
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    // Puts the default framebuffer back before the temporary one is deleted. The texture itself is
    // left alone, since it is kept for later use.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_TRUE(read == buildNoisePermutationTexels());
}

TEST_F(GfxFractalNoise, GpuNoiseMatchesACpuEvaluationOfTheSameTables)
{
    const CpuNoise cpu;
    struct Case
    {
        int width, height;
        float scale, roughness, seed;
    };
    // The cases cover a wide, a tall and a square picture, both ends of the roughness range 0 to
    // 1, and seed 0, where the pattern is not shifted at all.
    for (const Case c :
         {Case{160, 120, 0.5f, 0.4f, 3.0f}, Case{90, 200, 0.1f, 1.0f, 11.0f}, Case{64, 64, 2.0f, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " scale " << c.scale);
        const MaskPtr mask = noiseMask(c.width, c.height, c.scale, c.roughness, c.seed);
        int largest = 0, low = 255, high = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const int gpu = mask->getLinePointer(y)[x];
                largest =
                    std::max(largest, std::abs(gpu - cpu.at(x, y, c.width, c.height, c.scale, c.roughness, c.seed)));
                low = std::min(low, gpu);
                high = std::max(high, gpu);
            }
        EXPECT_LE(largest, 2);
        // Guards the comparison above: two nearly flat results would also agree within 2.
        EXPECT_GT(high - low, 100) << "the noise spans the range";
    }
}

TEST_F(GfxFractalNoise, EqualArgumentsGiveEqualNoiseAndTilesAgreeWithOnePiece)
{
    const MaskPtr first = noiseMask(300, 220, 0.4f, 0.6f, 5.0f);
    EXPECT_TRUE(sameMask(*first, *noiseMask(300, 220, 0.4f, 0.6f, 5.0f)));
    EXPECT_FALSE(sameMask(*first, *noiseMask(300, 220, 0.4f, 0.6f, 6.0f))) << "the seed moves the noise";
    EXPECT_FALSE(sameMask(*first, *noiseMask(300, 220, 0.8f, 0.6f, 5.0f))) << "the scale changes it";
    EXPECT_FALSE(sameMask(*first, *noiseMask(300, 220, 0.4f, 1.0f, 5.0f))) << "the roughness changes it";

    const ImagePtr photo = makeNoiseImage(300, 220, 4);
    // The reference pictures must be made before the override below, which then stays active to
    // the end of the test.
    ImagePtr whole(photo->clone()), wholeAlt(photo->clone());
    ASSERT_TRUE(applyFractalNoiseOnGpu(*whole, 0.4f, 0.5f, 0.6f, 5.0f).wasOk());
    ASSERT_TRUE(applyFractalNoiseAltOnGpu(*wholeAlt, 0.4f, 0.5f, 0.6f, 5.0f).wasOk());

    const GfxMaxTextureSizeOverride smallGpu(100); // tiles of 100 less the margin: 9 or more tiles
    // The noise at a pixel depends on its place in the whole picture. A tile that counted from its
    // own corner would restart the pattern, so here the result must match exactly, with no
    // rounding allowance.
    EXPECT_TRUE(sameMask(*first, *noiseMask(300, 220, 0.4f, 0.6f, 5.0f)));
    ImagePtr tiled(photo->clone()), tiledAlt(photo->clone());
    ASSERT_TRUE(applyFractalNoiseOnGpu(*tiled, 0.4f, 0.5f, 0.6f, 5.0f).wasOk());
    ASSERT_TRUE(applyFractalNoiseAltOnGpu(*tiledAlt, 0.4f, 0.5f, 0.6f, 5.0f).wasOk());
    EXPECT_TRUE(tiled->equals(*whole));
    EXPECT_TRUE(tiledAlt->equals(*wholeAlt));
}

TEST_F(GfxFractalNoise, ApplyingAddsOrMultipliesTheNoiseAndKeepsAlpha)
{
    const int width = 120, height = 90;
    // Scale 0.3, roughness 0.5 and seed 2 must match the calls below, where the strength stands
    // between scale and roughness. Only then is this mask the noise that those calls apply.
    const MaskPtr noise = noiseMask(width, height, 0.3f, 0.5f, 2.0f);
    ImagePtr photo(new SxImageRgbaBytes(width, height));
    // Alpha rises with x from 0 to 238, so any change to it would show at many levels, while green
    // changes with y.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo->setPixel(sxPackColour(uint8_t(x * 2), 120, uint8_t(60 + y), 200), x, y);

    ImagePtr added(photo->clone()), multiplied(photo->clone());
    const float strength = 0.4f;
    ASSERT_TRUE(applyFractalNoiseOnGpu(*added, 0.3f, strength, 0.5f, 2.0f).wasOk());
    ASSERT_TRUE(applyFractalNoiseAltOnGpu(*multiplied, 0.3f, strength, 0.5f, 2.0f).wasOk());
    int largestAdd = 0, largestMultiply = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Centres the noise on zero, from -0.5 to 0.5, so middle grey leaves a colour as it
            // is.
            const double n = noise->getLinePointer(y)[x] / 255.0 - 0.5;
            const uint8_t* before = photo->getLinePointer(y) + x * 4;
            const uint8_t* plus = added->getLinePointer(y) + x * 4;
            const uint8_t* times = multiplied->getLinePointer(y) + x * 4;
            EXPECT_EQ(plus[0], before[0]);
            EXPECT_EQ(times[0], before[0]);
            for (int c = 1; c < 4; ++c)
            {
                // With byte 120, n = 0.25 and strength 0.4, adding gives 120 + 25.5 = 145.5 and
                // multiplying gives 120 * 1.2 = 144. Adding shifts every colour by the same
                // amount, while multiplying shifts bright ones more and leaves black black.
                const double sum = std::clamp(before[c] + n * strength * 255.0, 0.0, 255.0);
                const double product = std::clamp(before[c] * (1.0 + n * 2.0 * strength), 0.0, 255.0);
                largestAdd = std::max(largestAdd, int(std::abs(plus[c] - sum) + 0.5));
                largestMultiply = std::max(largestMultiply, int(std::abs(times[c] - product) + 0.5));
            }
        }
    // The mask's noise is itself rounded to a byte.
    EXPECT_LE(largestAdd, 2);
    EXPECT_LE(largestMultiply, 2);
}

TEST_F(GfxFractalNoise, EmptyPicturesAndGpuFailuresChangeNothing)
{
    SxImageAlphaByte empty;
    // Nothing to draw counts as success, not as a failure, also when only one side is zero as in
    // the 0 x 5 picture below.
    EXPECT_TRUE(generateFractalNoiseOnGpu(empty, 1.0f, 0.5f, 1.0f).wasOk());
    SxImageRgbaBytes emptyColour(0, 5);
    EXPECT_TRUE(applyFractalNoiseOnGpu(emptyColour, 1.0f, 0.5f, 0.5f, 1.0f).wasOk());

    const ImagePtr photo = makeNoiseImage(80, 60, 8);
    MaskPtr mask(new SxImageAlphaByte(80, 60));
    // A known value other than zero, so that both a cleared and a partly written mask would be
    // noticed.
    mask->fill(77);
    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
    {
        ImagePtr picture(photo->clone()), pictureAlt(photo->clone());
        // Stays active to the end of this round and covers all three calls; the clones are made
        // before it.
        const GfxForcedFailureScope forced(failure);
        EXPECT_TRUE(applyFractalNoiseOnGpu(*picture, 0.5f, 0.5f, 0.5f, 1.0f).failed());
        EXPECT_TRUE(applyFractalNoiseAltOnGpu(*pictureAlt, 0.5f, 0.5f, 0.5f, 1.0f).failed());
        EXPECT_TRUE(generateFractalNoiseOnGpu(*mask, 0.5f, 0.5f, 1.0f).failed());
        EXPECT_TRUE(picture->equals(*photo));
        EXPECT_TRUE(pictureAlt->equals(*photo));
        EXPECT_EQ(mask->getLinePointer(30)[40], 77);
    }
}

TEST_F(GfxFractalNoise, NoisePictures)
{
    // Rough and smooth noise side by side, guarded at the GPU's rounding.
    const MaskPtr smooth = noiseMask(256, 192, 1.0f, 0.0f, 1.0f);
    // Same scale and seed as the smooth mask, so the two halves of the sheet differ through
    // roughness alone.
    const MaskPtr rough = noiseMask(256, 192, 1.0f, 1.0f, 1.0f);
    juce::Image sheet(juce::Image::RGB, 512, 192, true);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const uint8_t s = smooth->getLinePointer(y)[x], r = rough->getLinePointer(y)[x];
            sheet.setPixelAt(x, y, juce::Colour(s, s, s));
            sheet.setPixelAt(256 + x, y, juce::Colour(r, r, r));
        }
    // Written before the comparison, so the picture is there to look at when the golden check
    // fails.
    test_support::writeSnapshot(sheet, "gpu_fractal_noise.png");
    EXPECT_TRUE(test_support::matchesGolden(sheet, "gpu/fractal_noise", test_support::golden::gpuRounding));
}
