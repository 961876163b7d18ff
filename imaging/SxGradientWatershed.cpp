#include "imaging/SxGradientWatershed.h"

#include "imaging/SxCImgSupport.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kRotationInvariant = 3;
constexpr int kSobel = 2;

/** The magnitude steps with the given gradient scheme; throws as CImg does. */
void magnitudeSteps(SxCImgFloat& image, float sigma, float gamma, bool normalize, int scheme)
{
    if (sigma > 0.0f)
        image.blur(sigma, sigma, 0.0f, 1u, false);
    const cimg_library::CImgList<float> g = image.get_gradient("xy", scheme);
    const float* gx = g[0].data();
    const float* gy = g[1].data();
    float* out = image.data();
    const size_t count = image.size();
    for (size_t i = 0; i < count; ++i)
        out[i] = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
    if (gamma != 1.0f)
        image.pow(gamma);
    if (normalize)
        image.normalize(0.0f, 1.0f);
}

/** 1 at the calm spots of a gradient plane: below the threshold and strictly below the four
    neighbours of the nearest inner pixel (positions held inside planes under 3 x 3). */
SxCImgFloat findSeeds(const SxCImgFloat& gradient, float threshold)
{
    const int w = gradient.width(), h = gradient.height();
    SxCImgFloat seeds(static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, 1, 0.0f);
    auto clampX = [w](int x) { return std::clamp(x, 0, w - 1); };
    auto clampY = [h](int y) { return std::clamp(y, 0, h - 1); };
    for (int y = 0; y < h; ++y)
    {
        const int yc = clampY(std::min(std::max(y, 1), h - 2));
        for (int x = 0; x < w; ++x)
        {
            const int xc = clampX(std::min(std::max(x, 1), w - 2));
            const float v = gradient(x, y);
            if (threshold > v && v < gradient(clampX(xc + 1), yc) && v < gradient(clampX(xc - 1), yc) &&
                v < gradient(xc, clampY(yc + 1)) && v < gradient(xc, clampY(yc - 1)))
                seeds(x, y) = 1.0f;
        }
    }
    return seeds;
}

/** Spreads the seed values over every channel of the image by the watershed of the negated
    gradient: pixels of the lowest gradient first, each taking the value of its nearest labelled
    neighbour's seed. CImg floods each channel alone from its non-zero pixels, so the flood runs
    once on seed numbers (never 0, so a seed whose value is 0 still spreads), and every pixel then
    takes its seed's value in each channel: the same as flooding each channel with all seeds, at a
    third of the cost for colour. Unreached pixels end at 0. Throws as CImg does. */
template <typename T>
void floodFromSeeds(cimg_library::CImg<T>& values, const SxCImgFloat& seeds, SxCImgFloat& gradient)
{
    const size_t plane = seeds.size();
    cimg_library::CImg<int> labels(seeds.width(), seeds.height(), 1, 1, 0);
    std::vector<size_t> seedAt;
    for (size_t i = 0; i < plane; ++i)
        if (seeds[i] != 0.0f)
        {
            seedAt.push_back(i);
            labels[i] = static_cast<int>(seedAt.size());
        }
    gradient *= -1.0f;
    labels.watershed(gradient, false);
    for (int c = 0; c < values.spectrum(); ++c)
    {
        T* v = values.data(0, 0, 0, c);
        std::vector<T> valueOf(seedAt.size());
        for (size_t k = 0; k < seedAt.size(); ++k)
            valueOf[k] = v[seedAt[k]];
        for (size_t i = 0; i < plane; ++i)
            v[i] = labels[i] > 0 ? valueOf[static_cast<size_t>(labels[i] - 1)] : T(0);
    }
}
} // namespace

void gradientMagnitude(SxCImgFloat& image, float sigma, float gamma, bool normalize)
{
    if (image.is_empty())
        return;
    SxCImgFloat work(image);
    if (cimgGuarded("gradient", [&] { magnitudeSteps(work, sigma, gamma, normalize, kRotationInvariant); }))
        work.move_to(image);
}

void gradientMagnitudeRgba(SxImageRgbaBytes& image, float sigma, float gamma, bool normalize)
{
    SxCImgFloat f = rgbaToCImgFloatRgb(image);
    if (f.is_empty() ||
        !cimgGuarded("gradient", [&] { magnitudeSteps(f, sigma, gamma, normalize, kRotationInvariant); }))
        return;
    const int w = image.width;
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(image.height);
    runInBands(image.height, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* p = image.getLinePointer(y);
                       const float* r = f.data(0, y);
                       for (int x = 0; x < w; ++x, p += 4)
                       {
                           const uint8_t v = sxTruncToByte((r[x] + r[x + plane] + r[x + 2 * plane]) * 85.0f);
                           p[1] = p[2] = p[3] = v;
                       }
                   }
               });
}

void gradientMagnitudeAlpha(SxImageAlphaByte& mask, float sigma, float gamma, bool normalize)
{
    SxCImgFloat f = alphaToCImgFloat(mask);
    if (f.is_empty() || !cimgGuarded("gradient", [&] { magnitudeSteps(f, sigma, gamma, normalize, kSobel); }))
        return;
    alphaFromCImgFloat(f, mask);
}

void watershedSegmentRgba(SxImageRgbaBytes& image, float threshold, float sigma)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    SxCImgFloat gradient = alphaToCImgFloat(SxImageAlphaByte(image));
    SxCImgFloat colours = rgbaToCImgFloatRgb(image);
    if (gradient.is_empty() || colours.is_empty())
        return;
    SxCImgBytes planes;
    const bool done = cimgGuarded("watershed",
                                  [&]
                                  {
                                      magnitudeSteps(gradient, sigma, 1.0f, false, kRotationInvariant);
                                      const SxCImgFloat seeds = findSeeds(gradient, threshold);
                                      colours *= 255.0f;
                                      if (sigma != 0.0f)
                                          colours.blur(sigma, sigma, 0.0f, 1u, false);
                                      planes.assign(colours.width(), colours.height(), 1, 3);
                                      cimg_foroff(colours, i) planes[i] = sxTruncToByte(colours[i]);
                                      colours.assign();
                                      floodFromSeeds(planes, seeds, gradient);
                                  });
    if (done)
        rgbaFromCImgRgb(planes, image);
}

void watershedSegmentAlpha(SxImageAlphaByte& mask, float threshold, float sigma)
{
    SxCImgFloat gradient = alphaToCImgFloat(mask);
    if (gradient.is_empty())
        return;
    SxCImgFloat values(gradient);
    const bool done = cimgGuarded("watershed",
                                  [&]
                                  {
                                      magnitudeSteps(gradient, sigma, 1.0f, false, kRotationInvariant);
                                      const SxCImgFloat seeds = findSeeds(gradient, threshold / 255.0f);
                                      if (sigma != 0.0f)
                                          values.blur(sigma, sigma, 0.0f, 1u, false);
                                      floodFromSeeds(values, seeds, gradient);
                                  });
    if (done)
        alphaFromCImgFloat(values, mask);
}
