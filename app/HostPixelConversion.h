#pragma once
// Converting the image editor's pixels and selection to the application's images and the finished
// picture back to the editor's layout.
#include "app/HandOverFile.h"

#include <cstdint>
#include <vector>

class SxImageRgbaBytes;
class SxImageAlphaByte;

/** Fills `image` (width x height of the record, zero-filled) from the pixel block, rows at
    inRowBytes. Grey becomes R = G = B; 16-bit samples are scaled to 8 bits, values above the host's
    white 32768 give 255. Unlisted layouts leave the image transparent black. The block holds at
    least inRowBytes x height bytes (HostImageRecord::findProblem). */
void convertHostPixels(const HostImageRecord& record, const uint8_t* pixels, SxImageRgbaBytes& image);

/** The host selection mask (width x height of the record): the mask block placed at maskRect's
    offset inside inRect, then inverted, so 0 is selected and 255 not. Without a mask all 0. Reads
    no byte outside the block. */
void convertHostMask(const HostImageRecord& record, const uint8_t* block, int64_t blockLength, SxImageAlphaByte& mask);

/** The picture in the host's layout: exactly inRowBytes x height bytes. Opaque layouts take the
    pixel over black; 16-bit samples use the host's scale (255 gives 32768). Pixels beyond the
    result's size, and unlisted layouts, stay 0. */
std::vector<uint8_t> convertToHostLayout(const HostImageRecord& record, const SxImageRgbaBytes& result);
