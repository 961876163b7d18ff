#pragma once
// Small synthetic images and slow, obvious reference filters for the imaging tests.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxFilterSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace imagingtest
{
/** A copy of the image with its own pixels. */
inline SxImageRgbaBytes copyOf(const SxImageRgbaBytes& image)
{
    SxImageRgbaBytes copy(image.width, image.height);
    copy.copyFrom(image);
    return copy;
}

/** A mask of noise from a fixed seed. */
inline SxImageAlphaByte noiseMask(int w, int h, unsigned seed)
{
    SxImageAlphaByte mask(w, h);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        mask.data[i] = uint8_t(rng() & 255u);
    return mask;
}

/** A mask of one value. */
inline SxImageAlphaByte filledMask(int w, int h, uint8_t v)
{
    SxImageAlphaByte mask(w, h);
    mask.fill(v);
    return mask;
}

/** A colour image of noise (every byte, alpha included) from a fixed seed. */
inline SxImageRgbaBytes noiseImage(int w, int h, unsigned seed)
{
    SxImageRgbaBytes image(w, h);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i)
        image.data[i] = uint8_t(rng() & 255u);
    return image;
}

inline bool sameBytes(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    return a.width == b.width && a.height == b.height &&
           std::equal(a.data, a.data + size_t(a.width) * size_t(a.height) * 4, b.data);
}

inline bool sameBytes(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    return a.width == b.width && a.height == b.height &&
           std::equal(a.data, a.data + size_t(a.width) * size_t(a.height), b.data);
}

/** How many pixels of two same-sized images differ in any byte. */
inline int countDiffering(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    int count = 0;
    for (size_t i = 0; i < size_t(a.width) * size_t(a.height); ++i)
        count += std::memcmp(a.data + i * 4, b.data + i * 4, 4) != 0 ? 1 : 0;
    return count;
}

/** The plain box mean of one channel at (x, y): every pixel of the (2h + 1)^2 window inside the
    image summed, divided as floats, truncated. */
inline int slowBoxMean(const uint8_t* data, int w, int hgt, int channels, int channel, int x, int y, int h)
{
    double sum = 0;
    int count = 0;
    for (int yy = std::max(0, y - h); yy <= std::min(hgt - 1, y + h); ++yy)
        for (int xx = std::max(0, x - h); xx <= std::min(w - 1, x + h); ++xx)
        {
            sum += data[(size_t(yy) * size_t(w) + size_t(xx)) * size_t(channels) + size_t(channel)];
            ++count;
        }
    return int(float(sum) / float(count));
}

/** Restores the thread limit when a test ends. */
struct ThreadLimit
{
    explicit ThreadLimit(int n) { setImagingThreadLimit(n); }
    ~ThreadLimit() { setImagingThreadLimit(0); }
};

/** Expects the same bytes from one thread, from all cores and in place (the input's copy as its own
    destination). filter(source, destination) runs the filter under test; what names the case. */
template <typename Image, typename Filter>
void expectEveryPathAgrees(const Image& input, Filter filter, const std::string& what)
{
    Image oneThread(input.width, input.height);
    {
        ThreadLimit limit(1);
        filter(input, oneThread);
    }
    Image separate(input.width, input.height);
    filter(input, separate);
    Image inPlace(input);
    filter(inPlace, inPlace);
    EXPECT_TRUE(sameBytes(oneThread, separate)) << what;
    EXPECT_TRUE(sameBytes(separate, inPlace)) << what;
}
/** Checks a seeded scatter: spread 0 keeps the input, one seed gives one result, another seed
    another, and a spread moves something. scatter(input, spread, seed) returns the scattered
    image. */
template <typename Image, typename Scatter>
void expectRepeatableScatter(const Image& input, float spread, Scatter scatter)
{
    EXPECT_TRUE(sameBytes(scatter(input, 0.0f, 1), input));
    const Image once = scatter(input, spread, 21);
    EXPECT_TRUE(sameBytes(once, scatter(input, spread, 21)));
    EXPECT_FALSE(sameBytes(once, scatter(input, spread, 22)));
    EXPECT_FALSE(sameBytes(once, input));
}
} // namespace imagingtest
