#pragma once
// Helpers for tests that run on the real software GPU.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxSmartPtr.h"
#include "gpu/GfxFilter.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxTensorAngles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

/** Holds gpuRenderLock and a context scope for the test body, as callers of the engine do; every
    engine call must leave the context's nesting count where it found it. */
class GpuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gpuRenderLock.lock();
        context.emplace();
        ASSERT_NE(GfxOpenGLESContext::ensureCreated(), EGL_NO_CONTEXT);
    }

    void TearDown() override
    {
        EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 1) << "an engine call left the context unbalanced";
        context.reset();
        GfxOpenGLESContext::releaseAll();
        gpuRenderLock.unlock();
    }

private:
    std::optional<GfxContextScope> context;
};

struct ImageDeleter
{
    void operator()(SxImageRgbaBytes* image) const { image->release(); }
};
using ImagePtr = std::unique_ptr<SxImageRgbaBytes, ImageDeleter>;
using MaskPtr = SxOwned<SxImageAlphaByte>;

/** A packed opaque colour. */
inline uint32_t opaque(uint8_t r, uint8_t g, uint8_t b)
{
    return sxPackColour(255, r, g, b);
}

/** A fragment shader the compiler rejects. */
inline const char* const brokenFragment = "void main() { gl_FragColor = undeclaredThing; }\n";

/** An image of seeded noise in all four bytes of every pixel. */
inline ImagePtr makeNoiseImage(int width, int height, uint32_t seed)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    std::mt19937 random(seed);
    const size_t count = size_t(width) * size_t(height) * 4;
    for (size_t i = 0; i < count; ++i)
        image->data[i] = uint8_t(random() >> 24);
    return image;
}

/** Uploads the image, renders the chain starting at first, and reads last back into a new image
    of the same size: one pass over the whole image, without tiling. */
inline ImagePtr renderWhole(const SxImageRgbaBytes& image, GfxInput* first, GfxOutput* last)
{
    GfxRawDataInput source;
    source.uploadBytes(image.data, float(image.width), float(image.height));
    source.addTarget(first);
    source.processData();
    ImagePtr result(new SxImageRgbaBytes(image.width, image.height));
    unsigned int rowBytes = 0;
    const uint8_t* pixels = last->readPixels(rowBytes);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(rowBytes, unsigned(image.width * 4));
    if (pixels != nullptr)
        for (int y = 0; y < image.height; ++y)
            std::memcpy(result->getLinePointer(y), pixels + size_t(y) * rowBytes, size_t(image.width) * 4);
    last->freeReadPixels();
    source.releaseResources();
    return result;
}

/** Renders the whole image through one filter and frees the filter's GPU resources. */
template <typename Filter> ImagePtr runFilter(const SxImageRgbaBytes& image, Filter& filter)
{
    ImagePtr result = renderWhole(image, &filter, &filter);
    filter.releaseResources();
    return result;
}

/** A photo for pictures to look at (the repository's samples/); null, failing the test, when it
    cannot be read. */
inline ImagePtr loadPhotoToLookAt(const juce::File& file)
{
    const juce::Image loaded = juce::ImageFileFormat::loadFrom(file);
    EXPECT_TRUE(loaded.isValid()) << file.getFullPathName();
    return loaded.isValid() ? ImagePtr(new SxImageRgbaBytes(loaded)) : nullptr;
}

/** Number of bytes that differ between two images of the same size. */
inline size_t countDifferentBytes(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    size_t different = 0;
    const size_t count = size_t(a.width) * size_t(a.height) * 4;
    for (size_t i = 0; i < count; ++i)
        different += a.data[i] != b.data[i] ? 1 : 0;
    return different;
}

/** The largest difference of any byte between two images of the same size. */
inline int maxByteDifference(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    int largest = 0;
    const size_t count = size_t(a.width) * size_t(a.height) * 4;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::abs(int(a.data[i]) - int(b.data[i])));
    return largest;
}

/** Black and white stripes `period` pixels wide, horizontal (rows) or vertical, with the alpha. */
inline ImagePtr makeStripes(int width, int height, bool rows, int period, uint8_t alpha = 255)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t v = ((rows ? y : x) / period) % 2 == 0 ? 0 : 255;
            image->setPixel(sxPackColour(alpha, v, v, v), x, y);
        }
    return image;
}

/** How far stripes have been smoothed: the largest distance of a red byte from 0 or 255, `border`
    pixels in from the edges. */
inline int largestGrey(const SxImageRgbaBytes& image, int border)
{
    int largest = 0;
    for (int y = border; y < image.height - border; ++y)
        for (int x = border; x < image.width - border; ++x)
        {
            const int r = image.getLinePointer(y)[x * 4 + 1];
            largest = std::max(largest, std::min(r, 255 - r));
        }
    return largest;
}

/** The stroke-direction field of the image at another size (bilinear resize, then
    computeTensorAngles with tensor radius 4), as the drawing effects compute it. */
inline ImagePtr makeDirectionField(const SxImageRgbaBytes& image, int width, int height)
{
    ImagePtr field(image.clone());
    field->resize(width, height, SxInterpolation(1));
    EXPECT_TRUE(computeTensorAngles(*field, 1.0f, 4.0f, true).wasOk());
    return field;
}

/** A mask of `inside` within the centred disc of radius height x radiusFraction, `outside` around it. */
inline SxOwned<SxImageAlphaByte> makeDiscMask(int width, int height, double radiusFraction, uint8_t inside,
                                              uint8_t outside)
{
    SxOwned<SxImageAlphaByte> mask(new SxImageAlphaByte(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask->getLinePointer(y)[x] =
                std::hypot(x - width * 0.5, y - height * 0.5) < height * radiusFraction ? inside : outside;
    return mask;
}
