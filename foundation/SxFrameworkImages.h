#pragma once
// The crossing between our image types and the framework's juce::Image.
//
// Framework ARGB pixels are premultiplied and stored B, G, R, A in memory; ours are A, R, G, B and
// not premultiplied. The conversion operations themselves are members of SxImageRgbaBytes
// (createJuceImage, createJuceImageInPlace, writeToJuceImage, readFromJuceImage, drawRectangle) and
// SxImageAlphaByte (its juce::Image constructor, createJuceImage, drawRectangle); this header holds
// the pixel data classes they build framework images on and the rectangle styles.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <juce_graphics/juce_graphics.h>

/** Framework ARGB pixel data holding a premultiplied copy of a colour image.

    It keeps a reference to the source image (retain at construction, release at destruction) so
    that clone() can make a fresh copy of the source's current pixels however long the framework
    image lives; the source must therefore be a reference-counted heap image, and its other holders
    end their references with release() rather than delete. Drawing into this pixel data changes
    only the copy, never the source. The source must not be empty.
*/
class ImageRGBAPixelData : public juce::ImagePixelData
{
public:
    explicit ImageRGBAPixelData(const SxImageRgbaBytes& source);
    ~ImageRGBAPixelData() override;

    /** A software renderer drawing into a framework image that shares this pixel data. */
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;

    /** A new copy made from the source again: it holds the source's current pixels, not what was
        drawn into this copy. */
    juce::ImagePixelData::Ptr clone() override;

    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData&, int x, int y, juce::Image::BitmapData::ReadWriteMode) override;

    const int pixelStride = 4;
    const int lineStride;

private:
    juce::HeapBlock<uint8_t> imageData;
    SxImageRgbaBytes* source;

    JUCE_DECLARE_NON_COPYABLE(ImageRGBAPixelData)
};

/** Framework ARGB pixel data over a colour image's own buffer, which the caller has already turned
    into premultiplied framework order (SxImageRgbaBytes::createJuceImageInPlace does both). Keeps a
    reference to the source like ImageRGBAPixelData; clones share the same buffer. Drawing into it
    changes the source's bytes. */
class ImageRGBAPixelDataNoCopy : public juce::ImagePixelData
{
public:
    explicit ImageRGBAPixelDataNoCopy(SxImageRgbaBytes& source);
    ~ImageRGBAPixelDataNoCopy() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData&, int x, int y, juce::Image::BitmapData::ReadWriteMode) override;

    const int pixelStride = 4;
    const int lineStride;

private:
    SxImageRgbaBytes* source;

    JUCE_DECLARE_NON_COPYABLE(ImageRGBAPixelDataNoCopy)
};

/** A rectangle to draw into a colour image through the framework's graphics: inclusive bounds,
    packed fill and outline colours, a corner size (rounded above 0) and an outline thickness. */
struct SxRectangleStyle
{
    SxRect rect;
    uint32_t fillColour = 0;
    uint32_t outlineColour = 0;
    float cornerSize = 0.0f;
    float outlineThickness = 1.0f;
};

/** The same for a mask, with grey values for fill and outline. */
struct SxMaskRectangleStyle
{
    SxRect rect;
    uint8_t fillValue = 0;
    uint8_t outlineValue = 0;
    float cornerSize = 0.0f;
    float outlineThickness = 1.0f;
};
