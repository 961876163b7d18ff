#pragma once
// Row and column copies between an image and a plain buffer: the building blocks of the
// separable filters. The caller keeps the row or column index inside the image (column reads
// outside give 0) and passes a buffer that holds a whole row or column.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <cstdint>

/** width * 4 bytes (A, R, G, B per pixel) of the row into the buffer / from the buffer. */
void getImageRow(const SxImageRgbaBytes& image, uint8_t* buffer, int row);
void setImageRow(SxImageRgbaBytes& image, const uint8_t* buffer, int row);

/** width bytes of the mask row into the buffer / from the buffer. */
void getAlphaImageRow(const SxImageAlphaByte& image, uint8_t* buffer, int row);
void setAlphaImageRow(SxImageAlphaByte& image, const uint8_t* buffer, int row);

/** The column's height pixels, top to bottom, as packed colours into / from the buffer. Reading a
    column outside the image gives 0 for every pixel. */
void getImageColumn(const SxImageRgbaBytes& image, uint32_t* buffer, int column);
void setImageColumn(SxImageRgbaBytes& image, const uint32_t* buffer, int column);

/** The same with 4 bytes per pixel in memory order (A, R, G, B). */
void getImageColumnBytes(const SxImageRgbaBytes& image, uint8_t* buffer, int column);
void setImageColumnBytes(SxImageRgbaBytes& image, const uint8_t* buffer, int column);

/** The pixel at (x, y) as 4 bytes (0 outside the image) / the 4 bytes stored at (x, y), which
    must lie inside. */
void getPixelBytes(const SxImageRgbaBytes& image, uint8_t* bytes, int x, int y);
void setPixelBytes(SxImageRgbaBytes& image, const uint8_t* bytes, int x, int y);
