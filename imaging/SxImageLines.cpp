/*
 * Copies rows, columns and single pixels between an image and a caller's buffer. Pixels within a
 * row are adjacent, so one memcpy moves the whole row, while a column needs one step per line.
 * Column and pixel reads go through getPixel; the byte writes go straight to the line pointer.
 */
#include "imaging/SxImageLines.h"

#include <cstring>

void getImageRow(const SxImageRgbaBytes& image, uint8_t* buffer, int row)
{
    std::memcpy(buffer, image.getLinePointer(row), static_cast<size_t>(image.width) * 4);
}

void setImageRow(SxImageRgbaBytes& image, const uint8_t* buffer, int row)
{
    std::memcpy(image.getLinePointer(row), buffer, static_cast<size_t>(image.width) * 4);
}

void getAlphaImageRow(const SxImageAlphaByte& image, uint8_t* buffer, int row)
{
    std::memcpy(buffer, image.getLinePointer(row), static_cast<size_t>(image.width));
}

void setAlphaImageRow(SxImageAlphaByte& image, const uint8_t* buffer, int row)
{
    std::memcpy(image.getLinePointer(row), buffer, static_cast<size_t>(image.width));
}

void getImageColumn(const SxImageRgbaBytes& image, uint32_t* buffer, int column)
{
    for (int y = 0; y < image.height; ++y)
        buffer[y] = image.getPixel(column, y).toPacked();
}

void setImageColumn(SxImageRgbaBytes& image, const uint32_t* buffer, int column)
{
    for (int y = 0; y < image.height; ++y)
        image.setPixel(buffer[y], column, y);
}

void getImageColumnBytes(const SxImageRgbaBytes& image, uint8_t* buffer, int column)
{
    for (int y = 0; y < image.height; ++y)
    {
        // Going through getPixel keeps the 0 for a column outside the image, which a read from the
        // line pointer would not give.
        const SxPixel p = image.getPixel(column, y);
        std::memcpy(buffer + static_cast<size_t>(y) * 4, &p, 4);
    }
}

void setImageColumnBytes(SxImageRgbaBytes& image, const uint8_t* buffer, int column)
{
    // Column 3 starts at byte 12 of its line. Nothing checks the column here, so one outside the
    // image would write outside that line's pixels.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.getLinePointer(y) + static_cast<size_t>(column) * 4, buffer + static_cast<size_t>(y) * 4, 4);
}

void getPixelBytes(const SxImageRgbaBytes& image, uint8_t* bytes, int x, int y)
{
    const SxPixel p = image.getPixel(x, y);
    std::memcpy(bytes, &p, 4);
}

void setPixelBytes(SxImageRgbaBytes& image, const uint8_t* bytes, int x, int y)
{
    std::memcpy(image.getLinePointer(y) + static_cast<size_t>(x) * 4, bytes, 4);
}
