#pragma once
// The 8-bit single-channel image: masks, alpha and coverage maps, grey textures.
#include "foundation/SxInterpolation.h"
#include "foundation/SxRect.h"
#include "foundation/SxSmartPtr.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

class SxImageRgbaBytes;
class SxPropertySet;
struct SxMaskRectangleStyle;

/** A width x height buffer of bytes, rows top to bottom, stride exactly width; always owned.
    Reference-counted through SxSmartPtr; used by one thread at a time.

    Grey value of a colour pixel, used throughout: (R + G + B) / 3 in integers, alpha ignored.

    Optional rectangles are pointers to inclusive float bounds, null meaning the whole image.
    "Clipped" operations first clip the rectangle to the image (an unset or all-zero rectangle then
    means the whole image); the others use it as given and it must lie inside both images.

    A width * height of 2^31 values or more, a negative size or a failed allocation leaves the mask
    empty (0 x 0, no data).
*/
class SxImageAlphaByte : public SxSmartPtr
{
public:
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;

    /** An empty mask: no data, 0 x 0. */
    SxImageAlphaByte();

    /** A zero-filled mask. */
    SxImageAlphaByte(int width, int height);

    /** A copy of the source (count 1). */
    SxImageAlphaByte(const SxImageAlphaByte& source);

    /** A mask of the colour image's size holding each pixel's grey value. */
    explicit SxImageAlphaByte(const SxImageRgbaBytes& colour);

    /** A mask of the framework image's size: ARGB gives (B + G + R) / 3 of the stored
        premultiplied bytes (0 where the stored alpha is 0), RGB the mean of its three bytes, single
        channel the value; other formats give zeros. */
    explicit SxImageAlphaByte(const juce::Image& image);

    SxImageAlphaByte& operator=(const SxImageAlphaByte&) = delete;

    ~SxImageAlphaByte() override;

    /** A new copy; the caller holds its reference. */
    SxImageAlphaByte* createCopy() const;

    uint8_t* getLinePointer(int y) const noexcept { return data + size_t(y) * size_t(width); }

    /** Takes the colour image's size (the old buffer is freed) and its grey values. */
    void setFromRgbaGrey(const SxImageRgbaBytes& colour);

    /** Takes the colour image's size (the old buffer is freed) and every pixel's alpha byte. */
    void setFromAlpha(const SxImageRgbaBytes& colour);

    /** Equal sizes: all values copied. Otherwise the overlap is copied and the rest kept. */
    void copyFrom(const SxImageAlphaByte& source) noexcept;

    /** All values 0. */
    void clearToZero() noexcept;

    /** All values = v. */
    void fill(uint8_t v) noexcept;

    /** Values from trunc(left)..trunc(right), trunc(top)..trunc(bottom) (inclusive) = v. Not
        clipped: the rectangle lies inside the image. */
    void fillRect(float left, float top, float right, float bottom, uint8_t v) noexcept;

    /** v = trunc(v * (1 - amount)) over the rectangle (clipped). */
    void fade(float amount, const SxRect* rect = nullptr) noexcept;

    /** v = 255 - v over the rectangle (clipped). */
    void invert(const SxRect* rect = nullptr) noexcept;

    /** Screen with a mask of this size: v += trunc((255 - v) * s / 255). Rectangle not clipped. */
    void screenWith(const SxImageAlphaByte& other, const SxRect* rect = nullptr) noexcept;

    /** Multiply with a mask of this size: v = trunc(s / 255 * v). Rectangle not clipped. */
    void multiplyBy(const SxImageAlphaByte& other, const SxRect* rect = nullptr) noexcept;

    /** Moves this mask toward other by f in 8-bit fixed point: e = int(f * 256) (f in 0..1),
        v = ((256 - e) v + e o + 127) >> 8, over the overlap of the two masks. f = 0.5 takes 0 and
        255 both to 127. */
    void mixWith(const SxImageAlphaByte& other, float f) noexcept;

    /** Every value becomes max(v - o, 0) with o the other mask's value at the same place, over the
        overlap of the two masks. */
    void subtract(const SxImageAlphaByte& other) noexcept;

    /** Every value becomes int(a / 255 * v) with a the alpha of the colour image's pixel at the
        same place, over the overlap of the two (a smaller image leaves the rest unchanged). */
    void multiplyByAlphaOf(const SxImageRgbaBytes& image) noexcept;

    /** Moves every value toward white: v += trunc((255 - v) * amount), amount clamped to 0..1 (0
        leaves the mask, 1 makes it all 255). Rows run on all cores. */
    void blendTowardWhite(float amount) noexcept;

    /** Every value that is not 0 becomes trunc(v * factor) clamped to 0..255; zeros stay 0. */
    void scaleValues(float factor) noexcept;

    /** Inclusive bounds of the values above the threshold; (width, height, 0, 0) when none is. */
    SxRect findBoundsAbove(uint8_t threshold) const noexcept;

    /** Sets values from a row-major float plane of planeWidth x planeHeight, 0..1 becoming 0..255.
        Equal sizes: v = trunc(clamp(f * 255, 0, 255)). Different sizes, over the overlap only:
        c = f * 255; above 255 gives 255; else d = max(c, 0), multiplied by 255 once more when it
        is at most 1 (values stored as 0..255 rather than 0..1 pass through). */
    void setFromFloatPlane(const float* plane, int planeWidth, int planeHeight) noexcept;

    /** In place, with a new buffer; the pixel mappings of the colour image's rotations. */
    void rotateClockwise();
    void rotateCounterClockwise();
    void rotate180();

    /** Writes v at (x, y) when the position is inside and coverage is not 255. */
    void setValueInside(uint8_t v, int x, int y, uint8_t coverage) noexcept;

    /** A one-pixel line of v between the truncated end points; pixels outside are skipped. */
    void drawLine(float x0, float y0, float x1, float y1, uint8_t v) noexcept;

    /** A line of the given width between integer end points (width 1: drawLine). Covered pixels
        take v, nothing is blended; pixels outside are skipped. */
    void drawThickLine(int x0, int y0, int x1, int y1, uint8_t v, float lineWidth) noexcept;

    /** Stored form in a property set, as SxImageRgbaBytes::saveToPropertySet with one byte per
        value (SxImageStorage.cpp). */
    virtual void saveToPropertySet(SxPropertySet& set, const juce::String& prefix, bool plain) const;

    /** A new mask (the caller holds its reference); empty when the stored mask is empty or damaged;
        null only in compressed mode when prefix + "_data" is missing. */
    static SxImageAlphaByte* loadFromPropertySet(const SxPropertySet& set, const juce::String& prefix, bool plain);

    //==============================================================================================
    // Framework images (SxFrameworkImages.h)

    /** A new framework ARGB image of this size, each pixel the opaque grey (v, v, v); a null image
        when the mask is empty. */
    juce::Image createJuceImage() const;

    /** Writes the inclusive region (truncated to whole pixels, clipped to this mask) into the
        framework image as opaque grey (v, v, v), at the same positions; the target has this mask's
        size. Only ARGB targets are written. */
    void copyRegionToDisplayImage(juce::Image& target, float left, float top, float right, float bottom) const;

    /** Fills and outlines a rectangle of grey through the framework's graphics; the mask takes the
        red channel of the result. */
    void drawRectangle(const SxMaskRectangleStyle& style);

    //==============================================================================================
    // Sampling and resampling (SxResampling.h)

    /** The value at a fractional position: 0 the value at index trunc(width * y + x) (0 outside
        the buffer), 1 bilinear in 8-bit fixed weights (the row clamped into the mask), 3 the value
        at the clamped truncated position, any other bicubic (a = -0.5, rounded). */
    uint8_t sample(float x, float y, SxInterpolation method) const noexcept;

    /** The taps of the bilinear sample along one axis (indices and an 8-bit weight), for loops
        that sample a whole row or column at positions they work out once. */
    struct BilinearTap
    {
        int i0 = 0, i1 = 0, w = 0;
    };
    BilinearTap bilinearTapX(float x) const noexcept;
    BilinearTap bilinearTapY(float y) const noexcept;

    /** sample(x, y, 1) from the taps of x and y. */
    uint8_t sampleBilinear(const BilinearTap& column, const BilinearTap& row) const noexcept;

    /** Draws the source rectangle scaled into the destination rectangle (clipped to this mask).
        All coordinates are truncated first; equal sizes copy unscaled. The destination range maps
        end point to end point onto the source range. 0 nearest, 1 bilinear, 2 bicubic, 3 area
        average, 4 bilinear when the destination is wider, else area average; 5 and any other value
        draw nothing. */
    void drawScaled(const SxImageAlphaByte& source, const SxRect& sourceRect, const SxRect& destinationRect,
                    SxInterpolation method) noexcept;

    /** Copies the source rectangle unscaled with its top-left at (dstX, dstY), clipped to both. */
    void blitFrom(const SxImageAlphaByte& source, float left, float top, float right, float bottom, float dstX,
                  float dstY) noexcept;

    /** In place: a new buffer with the whole mask drawn into it from (0, 0, width, height) to
        (0, 0, newWidth, newHeight). Method 4 becomes area average when wider, bilinear when
        narrower, and stays 4 for an equal width; 50 leaves the new buffer zero. */
    void resize(int newWidth, int newHeight, SxInterpolation method);
    /** A new mask of newWidth x newHeight drawn from this one as resize would draw it (the caller
        holds its reference), without copying this one first; null for a negative size. */
    SxImageAlphaByte* createResized(int newWidth, int newHeight, SxInterpolation method) const;

private:
    void allocate(int w, int h);
    // Takes the colour image's size and one value of each pixel (its four bytes A, R, G, B).
    template <typename ValueOf> void setFromPixels(const SxImageRgbaBytes& colour, ValueOf valueOf);
    void adopt(uint8_t* buffer, int w, int h) noexcept;
};
