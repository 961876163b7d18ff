#pragma once
// Converting the image editor's pixels and selection to the application's images and the finished
// picture back to the editor's layout.
#include "app/HandOverFile.h"

#include <cstdint>
#include <memory>

class SxImageRgbaBytes;
class SxImageAlphaByte;

/** Fills `image` (width x height of the record, zero-filled) from the pixel block, rows at
    inRowBytes. Grey becomes R = G = B; 16-bit samples are scaled to 8 bits (16-bit grey as
    value / 128), values above the host's white 32768 give 255. Unlisted layouts leave the image transparent black. The
   block holds at least inRowBytes x height bytes (HostImageHeader::findProblem). */
void convertHostPixels(const HostImageHeader& record, const uint8_t* pixels, SxImageRgbaBytes& image);

/** The host selection mask (width x height of the record): the mask block placed at maskRect's
    offset inside inRect, then inverted, so 0 is selected and 255 not. Without a mask all 0. Reads
    no byte outside the block. */
void convertHostMask(const HostImageHeader& record, const uint8_t* block, int64_t blockLength, SxImageAlphaByte& mask);

/** Bytes in the host's layout. Allocated without clearing, so that each band of the conversion
    touches its own pages first. */
struct HostPixelBlock
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;

    const uint8_t* data() const { return bytes.get(); }
    uint8_t operator[](size_t i) const { return bytes[i]; }
};

/** The picture in the host's layout: exactly inRowBytes x height bytes (none when they cannot be
    allocated). Opaque layouts take the pixel over black; 16-bit samples use the host's scale (255
    gives 32768; 16-bit grey is grey x 128). Row padding, pixels beyond the result's size and unlisted layouts are 0. */
HostPixelBlock convertToHostLayout(const HostImageHeader& record, const SxImageRgbaBytes& result);
