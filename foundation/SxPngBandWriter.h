#pragma once
// The PNG encoder behind SxPNGImageFormat's writing: the rows are filtered and deflated in bands on
// all cores, and the bands joined into one zlib stream (each band ends on a byte boundary by a sync
// flush; the checksum is combined from the bands'), so a many-megapixel save is not held up by one
// thread's deflate.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

/** What is written: 8-bit pixels in the framework's memory order, B, G, R for RGB and
    premultiplied B, G, R, A for ARGB. */
struct SxPngPicture
{
    int width = 0, height = 0;
    bool hasAlpha = false; ///< pixels are 4 bytes (premultiplied); else 3
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
    uint32_t physX = 0, physY = 0; ///< pixels per metre, stored in a pHYs chunk
};

/** Unpremultiplied B, G, R from a premultiplied B, G, R, A pixel of a framework image, rounded as
    the framework rounds (down, at most 255; black where alpha is 0). The image writers share it. */
inline void sxUnpremultiplyFrameworkBgr(const uint8_t* bgra, uint8_t* bgr) noexcept
{
    const uint32_t a = bgra[3];
    if (a == 255)
    {
        bgr[0] = bgra[0], bgr[1] = bgra[1], bgr[2] = bgra[2];
    }
    else if (a == 0)
    {
        bgr[0] = bgr[1] = bgr[2] = 0;
    }
    else
    {
        bgr[0] = uint8_t(std::min(255u, bgra[0] * 255u / a));
        bgr[1] = uint8_t(std::min(255u, bgra[1] * 255u / a));
        bgr[2] = uint8_t(std::min(255u, bgra[2] * 255u / a));
    }
}

/** Rows per band when the caller does not choose: about half a megapixel, so a band is worth a
    thread and the file does not depend on the processor count. */
int sxDefaultPngRowsPerBand(int width) noexcept;

/** Writes the signature, IHDR, pHYs, the IDAT chunks and IEND. An ARGB picture whose every pixel is
    opaque is stored as RGB (colour type 2), else as unpremultiplied RGBA (type 6); RGB as type 2.
    Each row gets the filter whose bytes sum smallest; the bands of rowsPerBand rows (<= 0: the
    default) are deflated at once on all cores. False when a write failed or zlib did. */
bool sxWritePngInBands(const SxPngPicture& picture, juce::OutputStream& output, int rowsPerBand);
