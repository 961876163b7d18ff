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
};

static_assert(sizeof(SxPixel) == 4, "an SxPixel is exactly the four bytes of one image pixel");

/** Packs four channel values into the packed colour layout. */
constexpr uint32_t sxPackColour(uint8_t a, uint8_t r, uint8_t g, uint8_t b) noexcept
{
    return uint32_t(a) | (uint32_t(r) << 8) | (uint32_t(g) << 16) | (uint32_t(b) << 24);
}
