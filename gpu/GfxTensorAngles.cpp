/*
 * Turns a picture into a field of stroke directions, either through a chain of GL filters or with
 * the same arithmetic on float planes on the processor. Both forms choose a working size, fill a
 * copy, pre-blur it if asked, form one orientation vector per pixel, blur those vectors and write
 * the direction into the four bytes of each pixel. The picture is overwritten only once the copy
 * is finished. Size, copy and blur steps come from shared helpers, but the arithmetic and rounding
 * exist twice, so a change in the shaders must be repeated in the processor's stages to keep the
 * two in agreement.
 */
#include "gpu/GfxTensorAngles.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"
#include "foundation/SxParallel.h"
#include "foundation/SxRect.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxTensorFilters.h"
#include "gpu/GfxTiledRunner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

void getTensorBlurSteps(float tensorRadius, float& spread, int& passCount)
{
    // Radius 12 itself still takes the single run, at spread 1.5; radius 13 already takes two runs
    // at spread 0.65.
    if (tensorRadius <= 12.0f)
    {
        spread = tensorRadius * 0.125f;
        passCount = 1;
    }
    else
    {
        spread = tensorRadius / 20.0f;
        // The cast drops the fraction: radius 20 gives int(3.0) = 3 runs at spread 1, radius 25
        // gives int(3.5) = 3 runs at spread 1.25.
        passCount = int(tensorRadius / 10.0f + 1.0f);
    }
}

namespace
{
// The size both forms work at: the picture's own, or fitted inside 1000 pixels.
void getWorkSize(const SxImageRgbaBytes& image, bool keepSize, int& workWidth, int& workHeight)
{
    workWidth = image.width;
    workHeight = image.height;
    if (!keepSize)
    {
        SxRect fitted(0.0f, 0.0f, float(image.width), float(image.height));
        // The limit is 999 because the rectangle's edges are then read as first and last pixel,
        // and the 1 added below makes a count of them: 2000 x 1000 fits as 999 x 499.5 and becomes
        // 1000 x 500. The added 1 also keeps the short side of a very thin picture from becoming
        // 0.
        fitted.fitAspectInside(0.0f, 0.0f, 999.0f, 999.0f);
        workWidth = int(fitted.right - fitted.left + 1.0f);
        workHeight = int(fitted.bottom - fitted.top + 1.0f);
    }
}

// Fills the working copy of getWorkSize: the picture itself, or drawn bilinearly to the fitted size
// straight from the picture. False when the copy could not be allocated.
bool fillWorkCopy(const SxImageRgbaBytes& image, bool keepSize, SxImageRgbaBytes& work)
{
    const int workWidth = work.width, workHeight = work.height;
    if (work.data == nullptr)
        return false;
    // The plain copy relies on work having the picture's own size, as getWorkSize gives it for
    // keepSize. The sizes are widened before multiplying so that a large picture can't overflow
    // int.
    if (keepSize)
        std::memcpy(work.data, image.data, size_t(image.width) * size_t(image.height) * 4);
    else
        work.drawScaled(image, SxRect(0.0f, 0.0f, float(image.width - 1), float(image.height - 1)),
                        SxRect(0.0f, 0.0f, float(workWidth - 1), float(workHeight - 1)),
                        SxInterpolationMethod::bilinear);
    return true;
}

void replaceByWork(SxImageRgbaBytes& image, const SxImageRgbaBytes& work)
{
    // The old pixels need no resampling, since copyFrom overwrites them all right after.
    if (image.width != work.width || image.height != work.height)
        image.resize(work.width, work.height, SxInterpolationMethod::noResample);
    image.copyFrom(work);
}

//==================================================================================================
// The processor's form of the three shaders and the small pre-blur, value for value: planes of
// floats, each stage rounded as the 8-bit textures between the GL stages round it, edges clamped as
// the textures clamp.
struct Plane
{
    // Rows lie one after another without padding, so pixel (x, y) is values[y * width + x]; the
    // tensor stage indexes the vector that way directly.
    int width = 0, height = 0;
    std::vector<float> values;

    Plane(int w, int h) : width(w), height(h), values(size_t(w) * size_t(h)) {}
    float* row(int y) noexcept { return values.data() + size_t(y) * size_t(width); }
    const float* row(int y) const noexcept { return values.data() + size_t(y) * size_t(width); }
};

// One weighted sample of a pass. The index is already clamped to the axis, so runPass reads it
// without a check.
struct Tap
{
    int index;
    float weight;
};

// A linearly interpolated tap at a fractional position along an axis of `size` texels.
void addLinearTap(std::vector<Tap>& taps, float position, float weight, int size)
{
    // Rounds down rather than towards zero, so the fraction stays in 0..1 left of the edge too.
    // Position 4.3 gives texel 4 with 0.7 of the weight and texel 5 with 0.3; position -0.5 gives
    // -1 and 0, both clamped to texel 0, which then carries the whole weight.
    const float first = std::floor(position);
    const float fraction = position - first;
    const int i = int(first);
    taps.push_back({std::clamp(i, 0, size - 1), weight * (1.0f - fraction)});
    taps.push_back({std::clamp(i + 1, 0, size - 1), weight * fraction});
}

// One separable pass over several planes alike: every output is finish(sum of weighted taps along
// the axis), the taps of each position along it given by tapsAt.
template <typename TapsAt, typename Finish>
void runPass(std::vector<Plane*> planes, std::vector<Plane*> outputs, bool vertical, TapsAt tapsAt, Finish finish)
{
    // All planes and outputs must have the size of the first plane. An output must not be one of
    // the inputs: in a vertical pass one band would overwrite rows that another still reads.
    const int width = planes[0]->width, height = planes[0]->height;
    const int size = vertical ? height : width;
    // The taps depend only on the position along the axis, so they are worked out once and then
    // shared, read-only, by all bands and planes.
    std::vector<std::vector<Tap>> tapLists(static_cast<size_t>(size));
    for (int p = 0; p < size; ++p)
        tapsAt(tapLists[size_t(p)], p, size);

    sxParallelBands(height, std::max(8, sxMinRowsPerBand(width) / 8),
                    [&](int begin, int end)
                    {
                        // Each band has its own row of sums, so the bands share nothing that they
                        // write.
                        std::vector<float> sum(static_cast<size_t>(width));
                        for (size_t plane = 0; plane < planes.size(); ++plane)
                            for (int y = begin; y < end; ++y)
                            {
                                std::fill(sum.begin(), sum.end(), 0.0f);
                                if (vertical)
                                {
                                    // Adds whole source rows, one per tap, instead of walking down
                                    // each column, so memory is read in row order.
                                    for (const Tap& tap : tapLists[size_t(y)])
                                    {
                                        const float* source = planes[plane]->row(tap.index);
                                        for (int x = 0; x < width; ++x)
                                            sum[size_t(x)] += source[x] * tap.weight;
                                    }
                                }
                                else
                                {
                                    const float* source = planes[plane]->row(y);
                                    for (int x = 0; x < width; ++x)
                                    {
                                        float s = 0.0f;
                                        for (const Tap& tap : tapLists[size_t(x)])
                                            s += source[tap.index] * tap.weight;
                                        sum[size_t(x)] = s;
                                    }
                                }
                                float* target = outputs[plane]->row(y);
                                for (int x = 0; x < width; ++x)
                                    target[x] = finish(sum[size_t(x)]);
                            }
                    });
}

// The tensor components travel in 16 bits between the shaders (see GfxTensorFilters.cpp).
float quantiseTensor(float v) noexcept
{
    // Follows encodeTensor step by step. The step is 1/46000 and the range about +-0.712, just
    // enough for the largest component, 0.707. For example 0.5 becomes 55768 and returns as 0.5,
    // while 0.00001 becomes 32768 and returns as exactly 0.
    const float u = std::min(std::floor(std::clamp(32768.0f + v * 46000.0f, 0.0f, 65535.0f) + 0.5f), 65535.0f);
    return (u - 32768.0f) / 46000.0f;
}

float roundToByte(float v) noexcept
{
    // Halves go up (2.5 becomes 3), and the clamp keeps the result within 0..255, so it can be
    // cast to a byte.
    return std::floor(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Reads the colours of work into planes first and overwrites work only in the last stage, so no
// stage sees a half-converted picture.
void tensorAnglesOnCpu(SxImageRgbaBytes& work, float preBlurSigma, float tensorRadius)
{
    const int width = work.width, height = work.height;
    Plane red(width, height), green(width, height), blue(width, height);
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            const uint8_t* pixel = work.getLinePointer(y);
                            float *r = red.row(y), *g = green.row(y), *b = blue.row(y);
                            for (int x = 0; x < width; ++x, pixel += 4)
                            {
                                // The colour starts at byte 1; byte 0 takes no part in the
                                // directions.
                                r[x] = float(pixel[1]);
                                g[x] = float(pixel[2]);
                                b[x] = float(pixel[3]);
                            }
                        }
                    });

    // The fractional box: a fifth of the centre and two fifths of each sample blurSize away, a
    // vertical then a horizontal pass, twice.
    if (preBlurSigma > 0.0f)
    {
        const float blurSize = preBlurSigma * 0.5f;
        // The weights add up to 1, so flat colours keep their value. With sigma 1 the outer
        // samples lie half a pixel away and each is split between two texels, which gives 0.2, 0.6
        // and 0.2 on three neighbours.
        const auto boxTaps = [blurSize](std::vector<Tap>& taps, int p, int size)
        {
            taps.push_back({p, 0.2f});
            addLinearTap(taps, float(p) - blurSize, 0.4f, size);
            addLinearTap(taps, float(p) + blurSize, 0.4f, size);
        };
        Plane r2(width, height), g2(width, height), b2(width, height);
        for (int run = 0; run < 2; ++run)
        {
            // The vertical pass writes the spare planes and the horizontal one writes back, so
            // after each run the result is in red, green and blue again.
            runPass({&red, &green, &blue}, {&r2, &g2, &b2}, true, boxTaps, roundToByte);
            runPass({&r2, &g2, &b2}, {&red, &green, &blue}, false, boxTaps, roundToByte);
        }
    }

    // The tensor of each pixel from its four neighbours' luminance.
    Plane tx(width, height), ty(width, height);
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        const auto luminanceAt = [&](int x, int y)
                        {
                            const size_t i = size_t(y) * size_t(width) + size_t(x);
                            // Scaled to 0..1 as the shader sees its texture; with 0..255 the
                            // tensors would exceed the range quantiseTensor can hold.
                            return (red.values[i] * 0.299f + green.values[i] * 0.587f + blue.values[i] * 0.114f) *
                                   (1.0f / 255.0f);
                        };
                        for (int y = begin; y < end; ++y)
                        {
                            // At the border the missing neighbour is the pixel itself, yet the
                            // difference is still halved, just as with clamped texture reads.
                            const int up = std::max(0, y - 1), down = std::min(height - 1, y + 1);
                            float *outX = tx.row(y), *outY = ty.row(y);
                            for (int x = 0; x < width; ++x)
                            {
                                const int left = std::max(0, x - 1), right = std::min(width - 1, x + 1);
                                const float gx = (luminanceAt(right, y) - luminanceAt(left, y)) * 0.5f;
                                const float gy = (luminanceAt(x, down) - luminanceAt(x, up)) * 0.5f;
                                const float magnitude = std::sqrt(gx * gx + gy * gy);
                                // The vector has the gradient's length and twice its angle, so
                                // opposite gradients on the two sides of a line add up in the blur
                                // instead of cancelling. Gradient (0.3, 0.4) has length 0.5 and
                                // gives (-0.14, 0.48). A zero gradient is caught to avoid dividing
                                // by zero.
                                outX[x] = magnitude > 0.0f ? quantiseTensor((gx * gx - gy * gy) / magnitude) : 0.0f;
                                outY[x] = magnitude > 0.0f ? quantiseTensor(2.0f * gx * gy / magnitude) : 0.0f;
                            }
                        }
                    });

    // The tensor blur: seven taps spread apart, each interpolated between two texels.
    float spread = 1.0f;
    int passCount = 1;
    getTensorBlurSteps(tensorRadius, spread, passCount);
    // With spread 1.5 the taps lie at -4.5, -3, -1.5, 0, 1.5, 3 and 4.5 pixels, each with a
    // seventh of the weight.
    const auto sevenTaps = [spread](std::vector<Tap>& taps, int p, int size)
    {
        for (int k = -3; k <= 3; ++k)
            addLinearTap(taps, float(p) + float(k) * spread, 1.0f / 7.0f, size);
    };
    {
        Plane sx(width, height), sy(width, height);
        // At least one run, because GfxBlurTensors::renderToTexture too makes its first run before
        // it looks at passCount.
        for (int run = 0; run < std::max(passCount, 1); ++run)
        {
            runPass({&tx, &ty}, {&sx, &sy}, true, sevenTaps, quantiseTensor);
            runPass({&sx, &sy}, {&tx, &ty}, false, sevenTaps, quantiseTensor);
        }
    }

    // The direction across the averaged gradient; the small constant leans structureless areas to
    // the calm diagonal.
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        const auto toByte = [](float v) { return uint8_t(roundToByte(v * 255.0f)); };
                        for (int y = begin; y < end; ++y)
                        {
                            uint8_t* pixel = work.getLinePointer(y);
                            const float *vx = tx.row(y), *vy = ty.row(y);
                            for (int x = 0; x < width; ++x, pixel += 4)
                            {
                                // A flat pixel has vector (0, 0.0008), so doubled angle 90
                                // degrees, gradient 45 and stroke 135. Its direction (-0.707,
                                // 0.707) is stored as the bytes 37, 37, 218, 218.
                                const float ux = vx[x], uy = vy[x] + 0.0008f;
                                const float gradientAngle =
                                    ux * ux + uy * uy > 1.0e-14f ? 0.5f * std::atan2(uy, ux) : 0.7853982f;
                                const float strokeAngle = gradientAngle + 1.5707963f;
                                const float dx = std::cos(strokeAngle), dy = std::sin(strokeAngle);
                                // The shader's alpha comes first in memory, then red, green and
                                // blue. Each component is stored next to its complement: bytes 1
                                // and 3 hold dx, bytes 2 and 0 hold dy.
                                pixel[0] = toByte(0.5f - 0.5f * dy);
                                pixel[1] = toByte(0.5f + 0.5f * dx);
                                pixel[2] = toByte(0.5f + 0.5f * dy);
                                pixel[3] = toByte(0.5f - 0.5f * dx);
                            }
                        }
                    });
}
} // namespace

juce::Result computeTensorAngles(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize)
{
    // Always the GL form for now: the processor's form turns the strokes of nearly flat areas
    // differently (see computeTensorAnglesOnCpu), which would change the drawings.
    return computeTensorAnglesOnGpu(image, preBlurSigma, tensorRadius, keepSize);
}

juce::Result computeTensorAnglesOnCpu(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return juce::Result::ok();
    // Here the outer box samples lie 1.5 pixels from the centre; a larger sigma only moves the
    // same three samples further apart.
    jassert(preBlurSigma <= 3.0f);
    try
    {
        int workWidth = 0, workHeight = 0;
        getWorkSize(image, keepSize, workWidth, workHeight);
        SxImageRgbaBytes work(workWidth, workHeight);
        // Memory can run out in two ways: a working copy without data is reported here, a plane
        // that can't be allocated arrives as bad_alloc below.
        if (!fillWorkCopy(image, keepSize, work))
            return juce::Result::fail("computeTensorAngles: out of memory");
        tensorAnglesOnCpu(work, preBlurSigma, tensorRadius);
        replaceByWork(image, work);
        return juce::Result::ok();
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail("computeTensorAngles: out of memory");
    }
}

juce::Result computeTensorAnglesOnGpu(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return juce::Result::ok();
    // Declared before the filters, so it is destroyed after them and still in force while they are
    // released.
    const GfxOperationBatch batch;
    const GfxFailureWatch watch;

    // The tensor field is worked on in a copy, so that a failure leaves the picture as it was.
    int workWidth = 0, workHeight = 0;
    getWorkSize(image, keepSize, workWidth, workHeight);
    SxImageRgbaBytes work(workWidth, workHeight);
    if (!fillWorkCopy(image, keepSize, work))
        return juce::Result::fail("computeTensorAngles: out of memory");
    // Used only for the tile overlap: for a longer side of 1000 and radius 12 it is 29 * 0.977,
    // about 28 pixels.
    const float sizeScale = float(std::max(work.width, work.height)) * (1.0f / 1024.0f);

    std::unique_ptr<GfxGaussianBlur> preBlur;
    bool built = true;
    if (preBlurSigma > 0.0f)
    {
        preBlur = std::make_unique<GfxGaussianBlur>();
        built = preBlur->setSigma(preBlurSigma, 2, false);
    }

    auto tensors = std::make_unique<GfxGetTensors>();
    tensors->useProgramCache = true;
    // The call stands before built, so each filter is initialised even if an earlier one failed.
    built = tensors->initialise() && built;

    auto tensorBlur = std::make_unique<GfxBlurTensors>();
    tensorBlur->useProgramCache = true;
    built = tensorBlur->initialise() && built;
    float spread = 1.0f;
    int passCount = 1;
    getTensorBlurSteps(tensorRadius, spread, passCount);
    // Must follow initialise, which locates the uniforms and sets the spread back to 1.
    tensorBlur->setBlurSpread(spread);
    tensorBlur->setPassCount(passCount);

    auto angles = std::make_unique<GfxGetTensorsAngle>();
    built = angles->initialise() && built;

    // Asked before the chain runs, so a failure noted during setup stops it even if each filter
    // reported success. The watch's message takes precedence over the general one below.
    juce::Result result = watch.result("computeTensorAngles");
    if (built && result.wasOk())
    {
        if (preBlur != nullptr)
            preBlur->addTarget(tensors.get());
        tensors->addTarget(tensorBlur.get());
        tensorBlur->addTarget(angles.get());

        // Without a pre-blur the picture enters the chain at the tensor filter.
        GfxInput* first = preBlur != nullptr ? static_cast<GfxInput*>(preBlur.get()) : tensors.get();
        result = runFilterChainTiled(work, first, angles.get(), (tensorRadius * 2.0f + 5.0f) * sizeScale, 2000);
    }
    else if (result.wasOk())
    {
        result = juce::Result::fail("computeTensorAngles: a filter could not be set up");
    }

    // Reached on success and failure alike, since the branches above only set result and don't
    // return.
    angles->releaseResources();
    tensorBlur->releaseResources();
    tensors->releaseResources();
    if (preBlur != nullptr)
        preBlur->releaseResources();

    // After a failure work may be partly converted, so it is dropped.
    if (result.wasOk())
        replaceByWork(image, work);
    return result;
}
