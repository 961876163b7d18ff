#pragma once
// One pixel of a colour image and the packed colour value every pixel operation uses.
#include <cstdint>
#include <cstring>

/** Four bytes in memory in the order alpha, red, green, blue, not premultiplied.

    Read as a little-endian 32-bit value this is the packed colour: alpha in bits 0-7, red in
    8-15, green in 16-23, blue in 24-31. The packed value 0 is transparent black.
*/
struct SxPixel
{
    uint8_t a = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    /** The pixel of a packed colour. */
    static SxPixel fromPacked(uint32_t packed) noexcept
    {
        return {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
    }

    /** The packed colour of this pixel. */
    uint32_t toPacked() const noexcept
    {
        return uint32_t(a) | (uint32_t(r) << 8) | (uint32_t(g) << 16) | (uint32_t(b) << 24);
    }

    // Blending (exact integer and float arithmetic; see SxPixelArithmetic.h for the rules).

    /** The colour over this pixel by the colour's alpha: 0 leaves the pixel, 255 replaces it,
        anything between is the source-over rule. */
    void blendOver(uint32_t packedColour) noexcept;

    /** As blendOver with the alpha trunc(colour alpha * opacity); 0 or less leaves the pixel. */
    void blendOverWithOpacity(uint32_t packedColour, float opacity) noexcept;

    /** The source pixel over this one with an opacity of 0..255: alpha = source alpha * opacity / 255
        (rounded); 0 leaves the pixel, 255 copies the source pixel. */
    void blendPixelOver(const SxPixel& source, int opacity) noexcept;

    /** Every channel, alpha included, becomes trunc(this + (colour - this) * t) clamped to 0..255. */
    void mixTowards(uint32_t packedColour, float t) noexcept;
};

static_assert(sizeof(SxPixel) == 4, "an SxPixel is exactly the four bytes of one image pixel");

/** The packed colour of the four bytes at p (any alignment). */
inline uint32_t sxLoadPacked(const uint8_t* p) noexcept
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

/** Stores the packed colour as four bytes at p (any alignment). */
inline void sxStorePacked(uint8_t* p, uint32_t packedColour) noexcept
{
    std::memcpy(p, &packedColour, 4);
}

/** Packs four channel values into the packed colour layout. */
constexpr uint32_t sxPackColour(uint8_t a, uint8_t r, uint8_t g, uint8_t b) noexcept
{
    return uint32_t(a) | (uint32_t(r) << 8) | (uint32_t(g) << 16) | (uint32_t(b) << 24);
}
