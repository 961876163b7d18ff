// Gaussian kernels, the line filters, and the unsharp masks checked against a plain row-by-row,
// column-by-column reference.
#include "imaging/SxUnsharpMask.h"
#include "ImagingTestImages.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxGaussianLine.h"
#include "imaging/SxImageLines.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imagingtest;

namespace
{
// The generator's sequence is fixed by the standard, so a seed gives the same line on each
// platform. The channels are interleaved, as in an image row.
std::vector<uint8_t> noiseLine(int n, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> line(size_t(n) * size_t(channels));
    for (auto& v : line)
        v = uint8_t(rng() & 255u);
    return line;
}

// The line convolution written out: every tap whose input lies in the line, normalised by the
// weight used unless every tap was used.
std::vector<uint8_t> slowConvolve(const std::vector<double>& kernel, const std::vector<uint8_t>& src, int n, int ch)
{
    // Tap k reads position o - h + k. For 5 taps, h is 2, so at o = 0 the first two taps fall off
    // the line and the sum is divided by the weight of the remaining ones. This keeps the ends
    // from darkening.
    const int taps = int(kernel.size()), h = taps / 2;
    std::vector<uint8_t> out(src.size());
    for (int o = 0; o < n; ++o)
        for (int c = 0; c < ch; ++c)
        {
            double sum = 0, weight = 0;
            int used = 0;
            for (int k = 0; k < taps; ++k)
            {
                const int i = o - h + k;
                if (i < 0 || i >= n)
                    continue;
                sum += kernel[size_t(k)] * src[size_t(i) * size_t(ch) + size_t(c)];
                weight += kernel[size_t(k)];
                ++used;
            }
            // Adding 0.5 before the cut to int rounds to nearest, as neither the values nor the
            // weights are negative.
            const double v = (used == taps && n >= taps ? sum : sum / weight) + 0.5;
            out[size_t(o) * size_t(ch) + size_t(c)] = uint8_t(std::min(255, int(v)));
        }
    return out;
}

std::vector<uint8_t> slowBox(int w, int alignment, const std::vector<uint8_t>& src, int n, int ch)
{
    // An odd width is centred. An even width cannot be, so alignment picks the longer side: width
    // 4 reaches 2 back and 1 ahead for a positive alignment, otherwise 1 back and 2 ahead.
    int before = (w - 1) / 2, after = (w - 1) / 2;
    if (w % 2 == 0)
        before = alignment > 0 ? w / 2 : w / 2 - 1, after = alignment > 0 ? w / 2 - 1 : w / 2;
    std::vector<uint8_t> out(src.size());
    for (int o = 0; o < n; ++o)
        for (int c = 0; c < ch; ++c)
        {
            unsigned sum = 0, m = 0;
            // The window is clipped to the line and m counts what is left. Position o itself is
            // always inside, so m is at least 1 and the division below is valid; adding m / 2
            // rounds to nearest.
            for (int i = std::max(0, o - before); i <= std::min(n - 1, o + after); ++i, ++m)
                sum += src[size_t(i) * size_t(ch) + size_t(c)];
            out[size_t(o) * size_t(ch) + size_t(c)] = uint8_t((sum + m / 2) / m);
        }
    return out;
}

// Step by step as the filter is described: rows through the line filter, then every column on its
// own through the same filter, then the sharpening formula in double.
SxImageRgbaBytes referenceUnsharp(const SxImageRgbaBytes& source, double sigma, double amount)
{
    const int w = source.width, h = source.height;
    // The result ends in b, while a may be overwritten as scratch space by the box passes. Both
    // callers refill a before each line.
    auto filter = [&](std::vector<uint8_t>& a, std::vector<uint8_t>& b, int n)
    {
        if (sigma < 10.0)
        {
            std::vector<double> kernel;
            const int taps = makeGaussianKernel(sigma, kernel);
            convolveLine(kernel.data(), taps, a.data(), b.data(), n, 4);
            return;
        }
        // From sigma 10 on, three box passes stand in for the Gaussian, with a width of about 1.88
        // * sigma: sigma 10 gives 19 and sigma 20 gives 38. The casts to float are part of the
        // formula, since a tiny change of the constant can move the width by one near a rounding
        // limit.
        const int d = int(double(float(std::sqrt(double(float(2.0 * 3.14159265358979))))) * (3.0 * sigma) * 0.25 + 0.5);
        if (d % 2 == 1)
        {
            boxBlurLinePass(d, 0, a.data(), b.data(), n, 4);
            boxBlurLinePass(d, 0, b.data(), a.data(), n, 4);
            boxBlurLinePass(d, 0, a.data(), b.data(), n, 4);
        }
        else
        {
            // Two even boxes with opposite alignments cancel each other's half-pixel shift, and
            // the third is made odd so that it is centred. Using one alignment twice would shift
            // the picture.
            boxBlurLinePass(d, -1, a.data(), b.data(), n, 4);
            boxBlurLinePass(d, 1, b.data(), a.data(), n, 4);
            boxBlurLinePass(d + 1, 0, a.data(), b.data(), n, 4);
        }
    };
    SxImageRgbaBytes blurred(w, h);
    // The same pair serves rows and columns, so it is sized for the longer side at 4 bytes a
    // pixel.
    std::vector<uint8_t> a(size_t(std::max(w, h)) * 4), b(a.size());
    for (int y = 0; y < h; ++y)
    {
        getImageRow(source, a.data(), y);
        filter(a, b, w);
        setImageRow(blurred, b.data(), y);
    }
    for (int x = 0; x < w; ++x)
    {
        getImageColumnBytes(blurred, a.data(), x);
        filter(a, b, h);
        setImageColumnBytes(blurred, b.data(), x);
    }
    SxImageRgbaBytes out(w, h);
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i)
    {
        const double v = source.data[i] + (double(source.data[i]) - blurred.data[i]) * amount;
        out.data[i] = uint8_t(std::clamp(int(v), 0, 255));
    }
    return out;
}
} // namespace

TEST(GaussianKernel, WorkedTapsAndSizes)
{
    std::vector<double> kernel;
    // Sigma 0 does not mean no blur: it still yields 5 taps, with only about 40 percent of the
    // weight in the middle.
    ASSERT_EQ(makeGaussianKernel(0.0, kernel), 5);
    const double zero[] = {0.04568, 0.25266, 0.40331};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(kernel[size_t(k)], zero[k], 1e-5) << k;
        EXPECT_EQ(kernel[size_t(k)], kernel[size_t(4 - k)]);
    }
    ASSERT_EQ(makeGaussianKernel(double(0.65f), kernel), 7);
    const double small[] = {0.04322, 0.12217, 0.20922, 0.25076};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(kernel[size_t(k)], small[k], 1e-5) << k;
    // These sizes fit 2r + 1 with r = 2 * (|sigma| + 1) rounded: sigma 3 gives r = 8 and 17 taps,
    // and 9.99 gives 21.98, so r = 22 and 45 taps. The sign of sigma does not matter.
    const struct
    {
        double sigma;
        int taps;
    } sizes[] = {{1.0, 9}, {-1.0, 9}, {9.99, 45}, {3.0, 17}};
    for (const auto& s : sizes)
    {
        EXPECT_EQ(makeGaussianKernel(s.sigma, kernel), s.taps) << s.sigma;
        double total = 0;
        for (double tap : kernel)
            total += tap;
        EXPECT_NEAR(total, 1.0, 1e-12);
    }
}

TEST(LineFilters, MatchPlainWeightedSumsAndMeans)
{
    for (double sigma : {0.0, 0.65, 2.0, 9.99})
    {
        std::vector<double> kernel;
        const int taps = makeGaussianKernel(sigma, kernel);
        // Lengths just below, at and just above the tap count surround the point where a position
        // can first use the whole kernel. Lengths 1 and 3 are shorter than even the smallest
        // kernel of 5 taps.
        for (int n : {1, 3, taps - 1, taps, taps + 1, 60})
            for (int ch : {1, 4, 64})
            {
                const auto src = noiseLine(n, ch, unsigned(n * ch));
                std::vector<uint8_t> dst(src.size());
                convolveLine(kernel.data(), taps, src.data(), dst.data(), n, ch);
                ASSERT_EQ(dst, slowConvolve(kernel, src, n, ch)) << "sigma " << sigma << " n " << n << " ch " << ch;
            }
    }
    // Some widths exceed the line, such as 38 on 20 samples, so that both ends of a window are
    // clipped at once.
    for (int w : {1, 2, 3, 4, 7, 8, 19, 38})
        for (int alignment : {-1, 0, 1})
            for (int n : {1, 5, 20, 100})
                for (int ch : {1, 4, 64})
                {
                    const auto src = noiseLine(n, ch, unsigned(w * 1000 + n));
                    std::vector<uint8_t> dst(src.size());
                    boxBlurLinePass(w, alignment, src.data(), dst.data(), n, ch);
                    ASSERT_EQ(dst, slowBox(w, alignment, src, n, ch))
                        << "w " << w << " alignment " << alignment << " n " << n << " ch " << ch;
                }
}

TEST(UnsharpMask, GaussianMatchesTheReference)
{
    const struct
    {
        int w, h;
        // The sizes and sigmas reach each branch of the reference. Width 3 is narrower than the 7
        // taps of sigma 0.65; 9.99 and 10.0 lie on either side of the switch to boxes; 10 gives
        // the odd width 19, and 20 and 37 give the even widths 38 and 70. The last box is wider
        // than its 33-pixel image.
        double sigma, amount;
    } cases[] = {{41, 29, 0.0, 1.0},          {41, 29, double(0.65f), double(0.65f)},
                 {3, 12, double(0.65f), 2.0}, {41, 29, 2.5, 0.8},
                 {60, 50, 9.99, 1.5},         {60, 50, 10.0, 1.0},
                 {70, 64, 20.0, 0.5},         {33, 90, 37.0, 3.0}};
    for (const auto& c : cases)
    {
        const SxImageRgbaBytes image = noiseImage(c.w, c.h, unsigned(c.w * c.h));
        SxImageRgbaBytes out(c.w, c.h);
        unsharpMaskRgba(out, image, c.sigma, c.amount);
        EXPECT_TRUE(sameBytes(out, referenceUnsharp(image, c.sigma, c.amount)))
            << c.w << "x" << c.h << " sigma " << c.sigma << " amount " << c.amount;
    }
}

TEST(UnsharpMask, BoxFormsSharpenAgainstTheBoxBlur)
{
    const SxImageRgbaBytes image = noiseImage(37, 21, 71u);
    SxImageRgbaBytes blurred(37, 21), out(37, 21);
    // The box form blurs with a radius of 1.75 * sigma, so sigma 2 is checked against radius 3.5.
    // The radius is narrowed to float, as boxBlurRgba is called with one.
    boxBlurRgba(image, blurred, float(2.0 * 1.75));
    unsharpMaskRgbaBox(out, image, 2.0, 0.9);
    for (size_t i = 0; i < 37 * 21 * 4; ++i)
        ASSERT_EQ(out.data[i],
                  std::clamp(int(image.data[i] + (double(image.data[i]) - blurred.data[i]) * 0.9), 0, 255));

    const SxImageAlphaByte mask = noiseMask(37, 21, 72u);
    SxImageAlphaByte maskBlurred(37, 21), maskOut(mask);
    boxBlurAlpha(mask, maskBlurred, float(3.0 * 1.75));
    unsharpMaskAlpha(maskOut, maskOut, 3.0, 1.0);
    // With amount 1, v + (v - blur) is 2v - blur, which stays in integers and needs no rounding.
    for (size_t i = 0; i < 37 * 21; ++i)
        ASSERT_EQ(maskOut.data[i], std::clamp(2 * int(mask.data[i]) - int(maskBlurred.data[i]), 0, 255));

    // s = 250 beside 150s blurs to 200 and sharpens past 255: clamped.
    SxImageAlphaByte edge(3, 1);
    edge.data[0] = 250, edge.data[1] = 150, edge.data[2] = 150;
    // The sharpened value is 250 + (250 - 200) = 300, which would wrap to 44 if it were narrowed
    // without the clamp.
    unsharpMaskAlpha(edge, edge, 0.6, 1.0);
    EXPECT_EQ(edge.data[0], 255);
}

TEST(UnsharpMask, IdentitiesAndConstantImages)
{
    const SxImageRgbaBytes image = noiseImage(50, 40, 73u);
    for (double sigma : {0.0, 3.0, 15.0})
    {
        SxImageRgbaBytes out(50, 40);
        // Amount 0 cancels the blur term, so the source must return unchanged whatever sigma is.
        unsharpMaskRgba(out, image, sigma, 0.0);
        EXPECT_TRUE(sameBytes(out, image)) << sigma;
    }
    SxImageRgbaBytes constant(50, 40);
    constant.fill(sxPackColour(255, 17, 140, 230));
    SxImageAlphaByte constantMask(50, 40);
    constantMask.fill(99);
    // A flat image equals its own blur, so even amount 2 adds nothing. This holds at the borders
    // only if clipped windows are divided by the weight actually used, and sigma 120 puts that to
    // the test with boxes far larger than the image.
    for (double sigma : {0.0, 0.65, 4.0, 10.0, 25.0, 120.0})
    {
        SxImageRgbaBytes out(50, 40), boxOut(50, 40);
        unsharpMaskRgba(out, constant, sigma, 2.0);
        unsharpMaskRgbaBox(boxOut, constant, sigma, 2.0);
        EXPECT_TRUE(sameBytes(out, constant)) << sigma;
        EXPECT_TRUE(sameBytes(boxOut, constant)) << sigma;
        SxImageAlphaByte maskOut(50, 40);
        unsharpMaskAlpha(maskOut, constantMask, sigma, 2.0);
        EXPECT_TRUE(sameBytes(maskOut, constantMask)) << sigma;
    }
}

TEST(UnsharpMask, InPlaceSeparateAndThreadCountsAgree)
{
    // The three sigmas select the kernel, odd boxes (width 23) and even boxes (width 56) in turn.
    // The lambda swaps its arguments because unsharpMaskRgba takes the destination first.
    const SxImageRgbaBytes image = noiseImage(260, 190, 74u);
    for (double sigma : {1.3, 12.0, 30.0})
        expectEveryPathAgrees(
            image, [sigma](const SxImageRgbaBytes& s, SxImageRgbaBytes& d) { unsharpMaskRgba(d, s, sigma, 1.2); },
            ::testing::PrintToString(sigma));
}

TEST(UnsharpMask, SmallerDestinationReceivesTheOverlap)
{
    const SxImageRgbaBytes image = noiseImage(30, 20, 75u);
    // The destination is narrower but taller than the source. Its columns must equal those of the
    // full result, so the blur near x = 11 has to read source pixels beyond the destination's
    // edge. Rows 20 to 24 have no source and stay zero.
    SxImageRgbaBytes full(30, 20), small(12, 25);
    unsharpMaskRgba(full, image, 1.5, 1.0);
    unsharpMaskRgba(small, image, 1.5, 1.0);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(small.getPixel(x, y).toPacked(), y < 20 ? full.getPixel(x, y).toPacked() : 0u) << x << "," << y;
}

TEST(UnsharpMask, ImagesWiderThanSignedShortCoordinates)
{
    // A width of 33000 exceeds 32767, the largest signed 16-bit value, so a coordinate kept in a
    // short would go negative. Two rows keep the image small, and make the column pass clip its 9
    // taps at both ends.
    const SxImageRgbaBytes image = noiseImage(33000, 2, 76u);
    SxImageRgbaBytes out(33000, 2);
    unsharpMaskRgba(out, image, 1.0, 1.0);
    EXPECT_TRUE(sameBytes(out, referenceUnsharp(image, 1.0, 1.0)));
}
