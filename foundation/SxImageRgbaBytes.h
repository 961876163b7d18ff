#pragma once
// The colour image: every picture of the system (photos, layer outputs, GPU tiles).
#include "foundation/SxInterpolation.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"
#include "foundation/SxSmartPtr.h"

#include <juce_graphics/juce_graphics.h>

class SxImageAlphaByte;
class SxPropertySet;
struct SxRectangleStyle;

/** A CPU pixel buffer of four bytes per pixel (A, R, G, B; see SxPixel), shared by reference
    counting (SxSmartPtr).

    Rows run top to bottom, each exactly width * 4 bytes, with no gaps, so whole images and rows
    move with block copies and go to the GPU as they are (after convertToRgbaOrder). An image either
    owns its buffer or wraps a caller's buffer. Functions that return a new image hand the caller
    one reference. An image is used by one thread at a time; hand the reference over to move it.

    A width * height of 2^30 pixels or more, a negative size or a failed allocation leaves the
    image empty (0 x 0, no data) rather than crashing later: callers that may meet huge sizes
    check data.
*/
class SxImageRgbaBytes : public SxSmartPtr
{
public:
    uint8_t* data = nullptr; ///< width * height pixels; null for an empty or swapped-out image
    int width = 0;
    int height = 0;
    bool ownsData = false;   ///< true when this image allocated data and frees it
    bool swappedOut = false; ///< true while the pixels live in the swap file
    juce::String id;         ///< decimal text of the process-wide image counter at construction

    /** An empty image: no data, 0 x 0. */
    SxImageRgbaBytes();

    /** An owned, zero-filled (transparent black) buffer of width x height pixels. */
    SxImageRgbaBytes(int width, int height);

    /** Wraps the caller's buffer of at least width * height * 4 bytes without copying; the caller
        keeps it alive for the image's lifetime and frees it. */
    SxImageRgbaBytes(int width, int height, uint8_t* pixels);

    /** An owned copy of the source's pixels (new id, count 1). */
    SxImageRgbaBytes(const SxImageRgbaBytes& source);

    /** An owned image of the framework image's size, un-premultiplied from ARGB, or taken from RGB
        or single-channel images as opaque pixels; other formats stay zero. */
    explicit SxImageRgbaBytes(const juce::Image& source);

    SxImageRgbaBytes& operator=(const SxImageRgbaBytes&) = delete;

    /** Frees an owned buffer; removes the swap file of a swapped-out image. */
    ~SxImageRgbaBytes() override;

    //==============================================================================================
    // Access. getLinePointer and setPixel do no checking: they are the hot paths of every filter.

    uint8_t* getLinePointer(int y) const noexcept { return data + size_t(y) * size_t(width) * 4; }
    int getLineStride() const noexcept { return width * 4; }
    juce::Rectangle<int> getBounds() const noexcept { return {0, 0, width, height}; }

    /** The pixel at (x, y), or packed 0 outside the image. */
    SxPixel getPixel(int x, int y) const noexcept;

    /** Writes the pixel at (x, y) to out when the position is inside; otherwise out is unchanged. */
    void readPixel(SxPixel& out, int x, int y) const noexcept;

    /** Stores the packed colour at (x, y); the caller guarantees the position is inside. */
    void setPixel(uint32_t packedColour, int x, int y) noexcept
    {
        std::memcpy(data + (size_t(y) * size_t(width) + size_t(x)) * 4, &packedColour, 4);
    }

    /** The direction stored in a stroke-direction image at (trunc(x), trunc(y)), in radians:
        atan2(G - A, R - B) over the normalised difference. NaN when both differences are 0. */
    float getDirectionAt(float x, float y) const noexcept;

    /** A new copy (new id, count 1); the caller holds its reference. */
    SxImageRgbaBytes* clone() const;

    /** True when both images have the same size and every byte agrees. */
    bool equals(const SxImageRgbaBytes& other) const noexcept;

    //==============================================================================================
    // Whole-image operations, in place.

    /** Equal sizes: a block copy. Otherwise the overlap is copied and the rest kept. */
    void copyFrom(const SxImageRgbaBytes& source) noexcept;

    /** Each pixel of the overlap becomes opaque grey of the mask value. */
    void setGreyFromAlpha(const SxImageAlphaByte& mask) noexcept;

    /** Copies one channel into a mask of this image's size: 0 alpha, 1 red, 2 green, else blue. */
    void copyChannelTo(SxImageAlphaByte& mask, int channel) const noexcept;

    /** Sets one channel from a mask of this image's size; channels numbered as copyChannelTo. */
    void copyChannelFrom(const SxImageAlphaByte& mask, int channel) noexcept;

    /** Every byte 0. */
    void clear() noexcept;

    /** Sets the pixels from trunc(left)..right and trunc(top)..bottom (inclusive) to 0. The
        rectangle must lie inside the image: it is not clipped. */
    void clearRect(float left, float top, float right, float bottom) noexcept;

    /** Every pixel = the packed colour. */
    void fill(uint32_t packedColour) noexcept;

    /** Fills the rectangle, clipped to the image (an unset or all-zero one means the whole image). */
    void fillRect(SxRect rect, uint32_t packedColour) noexcept;

    /** Red, green, blue = 255 - value; alpha kept. */
    void invertColours() noexcept;

    /** A,R,G,B bytes become R,G,B,A (the GPU's order): before uploading. */
    void convertToRgbaOrder() noexcept;

    /** R,G,B,A bytes back to A,R,G,B: after reading back from the GPU. */
    void convertFromRgbaOrder() noexcept;

    /** Colour channels multiplied by alpha / 255 (truncated); alpha kept. */
    void premultiplyInPlace() noexcept;

    /** Colour channels divided back (min(255, c * 255 / a)); alpha 0 gives packed 0. */
    void unpremultiplyInPlace() noexcept;

    /** As unpremultiplyInPlace, with bytes 1 and 3 (red and blue) exchanged. */
    void unpremultiplySwappingRedBlue() noexcept;

    /** Inclusive bounds of the pixels whose alpha is above the threshold; (width, height, 0, 0)
        when there are none. */
    SxRect findAlphaBoundsAbove(uint8_t threshold) const noexcept;

    /** New images (count 1, new id; the caller holds the reference); this image is unchanged.
        The quarter turns are height x width. */
    SxImageRgbaBytes* rotatedClockwise() const;
    SxImageRgbaBytes* rotatedCounterClockwise() const;
    SxImageRgbaBytes* rotated180() const;

    /** In place: horizontal mirrors every row left-right, otherwise the rows are swapped top-bottom. */
    void flip(bool horizontal) noexcept;

    //==============================================================================================
    /** The file that holds this image's pixels while it is swapped out: "<id>.tmp" in this
        process's own folder (getSxProcessFolder: ids are counted per process). An invalid File when
        the id is empty or no application has registered its name (see SxAppDelegate). */
    juce::File getSwapFile() const;

    //==============================================================================================
    // Stored forms (SxImageStorage.cpp). Sizes are stored as 16 bits: up to 32767 x 32767 pixels
    // round-trip in property sets and "IMAG" blocks, up to 65535 x 65535 (maxRawFileSide) in raw
    // and swap files. Readers check every size against the data and a limit of 2^28 pixels, so a bad
    // file gives an empty image, null or false, never a large allocation.

    /** Writes the image under keys prefix + "_width", "_height" and "_data" (plain: base-64 of the
        raw pixels) or prefix + "_data" alone (the zlib-compressed pixel block in base-64). */
    virtual void saveToPropertySet(SxPropertySet& set, const juce::String& prefix, bool plain) const;

    /** A new image (the caller holds its reference) from those keys; empty (0 x 0) when the stored
        image is empty or damaged; null only in compressed mode when prefix + "_data" is missing. */
    static SxImageRgbaBytes* loadFromPropertySet(const SxPropertySet& set, const juce::String& prefix, bool plain);

    /** Writes an "IMAG" block (tag, int32 byte count, zlib pixel block). False when a write failed. */
    bool writeToStream(juce::OutputStream& output) const;

    /** A new image from an "IMAG" block, or from a bare compressed pixel block, at the stream's
        position. Null for an "IMAG" block with a zero size and for damaged data; a bare block with
        a zero size gives an empty image. */
    static SxImageRgbaBytes* readFromStream(juce::InputStream& input);

    /** Writes the raw image file (uint16 width, uint16 height, pixels) of that name in this
        process's own folder (getSxProcessFolder). False, and nothing written, for a side beyond
        maxRawFileSide. */
    bool saveRawFile(const juce::String& fileName) const;

    /** Replaces this image's pixels by the raw file's; the id becomes empty. False (and 0 x 0, no
        data) when the file is missing, damaged or shorter than its sizes. */
    bool loadRawFile(const juce::String& fileName, bool deleteAfterRead);

    /** Writes an owned image's pixels to its swap file (getSwapFile) and, with releaseBuffer, frees
        the buffer. An image without an id takes a new one first, so every swapped image has a file
        of its own. An image already swapped out is written again only with force. */
    bool swapOut(bool force, bool releaseBuffer);

    /** Reads a swapped-out image's pixels back; with deleteFile the swap file is removed. */
    bool swapIn(bool deleteFile);

    /** Frees the buffer of an owned, swapped-out image that still has one. */
    void releaseSwappedBuffer();

    //==============================================================================================
    // Framework images (SxFrameworkImages.h). Framework ARGB pixels are premultiplied, B, G, R, A in
    // memory. The framework images made here keep a reference to this image (see
    // ImageRGBAPixelData): once one exists, end your own reference with release(), not delete.

    /** A framework ARGB image on a premultiplied copy of the pixels (c * float(a / 255),
        truncated); this image is unchanged. A null image when this one is empty. */
    juce::Image createJuceImage() const;
    void createJuceImage(juce::Image& out) const;

    /** Turns this image's own buffer into premultiplied framework order and returns a framework
        image over that buffer; afterwards the bytes are no longer A, R, G, B. */
    juce::Image createJuceImageInPlace();

    /** Writes the rectangle (clipped to this image; unset or all zeros: the whole image) into the
        same place of a framework ARGB image, premultiplied as (c * a + 127) >> 8; other formats
        are left alone. With notify the framework image's listeners hear of the change. */
    void writeToJuceImage(juce::Image& image, const SxRect& rect, bool notify) const;

    /** Reads the rectangle back from a framework ARGB image of this size, un-premultiplied as
        min(255, c * 255 / a); stored alpha 0 gives packed 0. */
    void readFromJuceImage(const juce::Image& image, const SxRect& rect);

    /** Fills and outlines a rectangle through the framework's graphics (rounded and inset by half
        the thickness when the corner size is above 0). Every pixel takes the round trip through a
        premultiplied framework image, so partly transparent pixels may lose precision. */
    void drawRectangle(const SxRectangleStyle& style);

    //==============================================================================================
    // Compositing (colours not premultiplied). Rectangles are inclusive, bounds truncated, null
    // meaning the whole image; second images and masks have this image's size. "Clipped"
    // rectangles go through SxRect::clipTo first (unset or all zeros: the whole area); the others
    // are meant to lie inside the images, and any part beyond them is skipped.

    /** SxPixel::blendOver of each source pixel. */
    void compositeOver(const SxImageRgbaBytes& source, const SxRect* rect = nullptr) noexcept;

    /** SxPixel::blendPixelOver of each source pixel with the opacity trunc(opacity * 255). */
    void compositeOverWithOpacity(const SxImageRgbaBytes& source, float opacity, const SxRect* rect = nullptr) noexcept;

    /** The masked rule with g = trunc(m * opacity * source alpha / 255), where g > 0; the rectangle
        is clipped to the source's bounds. The masked rule rounds: h = (255 - dA) * g / 255 + dA,
        alpha trunc(h), channels trunc((g * s + d * (h - g)) / h + 0.5), in double. */
    void compositeThroughMaskWithOpacity(const SxImageRgbaBytes& source, const SxImageAlphaByte& mask, float opacity,
                                         const SxRect* rect = nullptr) noexcept;

    /** The masked rule with g = m * source alpha / 255 (integers). */
    void compositeThroughMask(const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                              const SxRect* rect = nullptr) noexcept;

    /** The masked rule with g = (255 - m) * source alpha / 255 (integers). */
    void compositeThroughInverseMask(const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                                     const SxRect* rect = nullptr) noexcept;

    /** blendOver of the colour with its alpha replaced by trunc(alpha / 255 * m). */
    void fillColourThroughMask(uint32_t packedColour, const SxImageAlphaByte& mask,
                               const SxRect* rect = nullptr) noexcept;

    /** As fillColourThroughMask, mask value (x, y) going to pixel (x + offsetX, y + offsetY); the
        rectangle is in mask coordinates (null: this image's bounds); positions outside this image
        are skipped. */
    void fillColourThroughMaskAt(uint32_t packedColour, const SxImageAlphaByte& mask, int offsetX, int offsetY,
                                 const SxRect* maskRect = nullptr) noexcept;

    /** Whole image: the colour with alpha trunc(alpha / 255 * (255 - m)); at 255 it is opaque. */
    void fillColourThroughInverseMask(uint32_t packedColour, const SxImageAlphaByte& mask) noexcept;

    /** Whole image put over a background colour: transparent pixels become the background, opaque
        ones stay, the rest blend with integer division. */
    void flattenOntoColour(uint32_t packedBackground) noexcept;

    /** Whole image: alpha = trunc(m / 255 * alpha). */
    void multiplyAlphaByMask(const SxImageAlphaByte& mask) noexcept;

    /** alpha = trunc(other alpha / 255 * alpha); the rectangle is clipped to this image. */
    void multiplyAlphaByAlphaOf(const SxImageRgbaBytes& other, const SxRect* rect = nullptr) noexcept;

    /** alpha = trunc(alpha * (1 - amount)). */
    void fadeAlpha(float amount, const SxRect* rect = nullptr) noexcept;

    /** Whole image: alpha = trunc(alpha + (255 - alpha) * t). */
    void raiseAlpha(float t) noexcept;

    /** Whole image: every channel trunc(d + (o - d) * t) clamped to 0..255. */
    void mixWith(const SxImageRgbaBytes& other, float t) noexcept;

    /** Whole image: as mixWith with t scaled by m / 255 per pixel. */
    void mixWithThroughMask(const SxImageRgbaBytes& other, const SxImageAlphaByte& mask, float t) noexcept;

    /** Whole image: every channel trunc(d + (c - d) * t) clamped to 0..255. */
    void mixTowardsColour(uint32_t packedColour, float t) noexcept;

    /** A one-pixel line of the colour between the truncated end points (no blending), clipped. */
    void drawLine(float x0, float y0, float x1, float y1, uint32_t packedColour) noexcept;

    /** A filled disc of horizontal lines (midpoint walk); radius 0 sets the centre pixel. */
    void fillCircle(float cx, float cy, float radius, uint32_t packedColour) noexcept;

    /** The outline of the same walk; points outside the image are skipped. */
    void drawCircle(float cx, float cy, float radius, uint32_t packedColour) noexcept;

    //==============================================================================================
    // Sampling and resampling (SxResampling.h). Rectangles are inclusive with float bounds.

    /** The packed colour at a fractional position clamped into the image: method 0 nearest,
        1 bilinear (SxPixel::mixTowards, truncating each step), 2 bicubic (a = -0.5, rounded), any
        other a smooth four-point blend (rounded). Packed 0 for an empty image. */
    uint32_t sample(float x, float y, SxInterpolation method) const noexcept;

    /** Draws the source rectangle scaled into the destination rectangle of this image (clipped to
        it). Equal truncated sizes copy unscaled whatever the method. Otherwise 0 nearest (packed 0
        outside the source), 1, 2 and 5 bilinear, 3 area average, 4 bilinear when the destination is
        wider, else area average; any other method draws nothing. */
    void drawScaled(const SxImageRgbaBytes& source, const SxRect& sourceRect, const SxRect& destinationRect,
                    SxInterpolation method) noexcept;

    /** Copies the source rectangle unscaled with its top-left at (dstX, dstY), clipped to both
        images. */
    void blitFrom(const SxImageRgbaBytes& source, float left, float top, float right, float bottom, float dstX,
                  float dstY) noexcept;

    /** In place: a new buffer of the new size with the whole image drawn into it (4 becomes area
        average when narrower, else bilinear; 50 leaves the new buffer zero). The id stays. A
        swapped-out image or a failed allocation leaves the image as it was. */
    void resize(int newWidth, int newHeight, SxInterpolation method);

    /** In place, crop to fill: the new size is the target's, and the whole picture is drawn scaled
        to cover the target (SxRect::fillAspectAround), centred, the overhang cut off. */
    void crop(float left, float top, float right, float bottom, SxInterpolation method);

    /** In place: resized (method 4) to the image's aspect fitted inside the target
        (SxRect::fitAspectInside) when that is not larger than the image, else left at its size. */
    void shrinkToFit(float left, float top, float right, float bottom);

    /** As shrinkToFit with the size from fitRectWithinLimits. */
    void shrinkToFitLimits(float left, float top, float right, float bottom);

    /** Each mask value of the rectangle becomes the pixel A = R = G = B = v at the corresponding
        place from (dstX, dstY); parts outside either image are skipped. */
    void copyMaskRectAsGrey(const SxImageAlphaByte& mask, float left, float top, float right, float bottom, float dstX,
                            float dstY) noexcept;

    /** Every pixel (x, y) = the source sampled bilinearly at (fmod(x / scale, source width),
        fmod(y / scale, source height)): the source scaled and repeated. */
    void tileScaledFrom(const SxImageRgbaBytes& source, float scale) noexcept;

    /** A frame of nine pieces (top-left, top, top-right, left, centre, right, bottom-left, bottom,
        bottom-right; any may be null, typically the centre) scaled by scale around the target
        rectangle, each drawn bilinearly. */
    void drawNinePatch(const SxImageRgbaBytes* const pieces[9], float scale, float left, float top, float right,
                       float bottom) noexcept;

private:
    void allocate(int w, int h);

    /** Frees an owned buffer and takes over the other image's buffer and size; the other image is
        left empty. */
    void adoptPixelsOf(SxImageRgbaBytes& other) noexcept;
};
