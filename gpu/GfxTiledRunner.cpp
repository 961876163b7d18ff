/*
 * Splits an image into tiles, sends them one after another through a filter chain on the GPU and
 * writes the results back into the same image. The bounds functions work out which pixels a tile
 * covers and how far its enlarged rectangle overlaps the neighbours, and the copy functions move
 * rows between tightly packed or padded buffers and the image. Rectangles have inclusive right and
 * bottom edges, which is why sizes are computed with one pixel added. The runner uploads, renders,
 * reads back and copies a tile before it starts the next. A separate function sends the whole
 * image through a pass-through filter in one piece.
 */
#include "gpu/GfxTiledRunner.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxFilter.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxShaderSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// Rounds up so that a partial tile at the edge counts: a width of 4100 with tiles of 2000 gives 3
// columns. A width or height of 0 gives 0, so loops over the counts do nothing. tileSize must be
// positive.
void getTileCounts(float width, float height, int tileSize, int& columns, int& rows)
{
    columns = int(std::ceil(double(width / float(tileSize))));
    rows = int(std::ceil(double(height / float(tileSize))));
}

// With a width of 4100 and tiles of 2000, column 1 covers 2000 to 3999 and column 2 covers 4000 to
// 4099, because the right edge is limited to the last pixel.
SxRect getTileBounds(float width, float height, int tileSize, int column, int row)
{
    SxRect r;
    r.left = float(tileSize * column);
    r.top = float(tileSize * row);
    r.right = float(std::min(tileSize * (column + 1) - 1, int(width - 1.0f)));
    r.bottom = float(std::min(tileSize * (row + 1) - 1, int(height - 1.0f)));
    return r;
}

// With a width of 4100, tiles of 2000 and a margin of 10, column 1 becomes 1990 to 4009 with 10 on
// both sides. Column 2 becomes 3990 to 4099, with 10 on the left and 0 on the right, where the
// image ends.
void getTileBoundsWithMargin(float width, float height, int tileSize, int column, int row, int margin, SxRect& enlarged,
                             GfxTileMargins& margins)
{
    const SxRect interior = getTileBounds(width, height, tileSize, column, row);
    enlarged.left = float(std::max(tileSize * column - margin, 0));
    enlarged.top = float(std::max(tileSize * row - margin, 0));
    enlarged.right = float(std::min(tileSize * (column + 1) - 1 + margin, int(width - 1.0f)));
    enlarged.bottom = float(std::min(tileSize * (row + 1) - 1 + margin, int(height - 1.0f)));
    margins.left = interior.left - enlarged.left;
    margins.top = interior.top - enlarged.top;
    margins.right = enlarged.right - interior.right;
    margins.bottom = enlarged.bottom - interior.bottom;
}

void copyTileInterior(SxImageRgbaBytes& image, const uint8_t* tilePixels, unsigned int rowBytes, const SxRect& enlarged,
                      const GfxTileMargins& margins)
{
    // Adding the margins back to the enlarged edges recovers the interior in image coordinates,
    // still inclusive.
    const int firstRow = int(enlarged.top + margins.top);
    const int lastRow = int(enlarged.bottom - margins.bottom);
    const int firstColumn = int(enlarged.left + margins.left);
    const int lastColumn = int(enlarged.right - margins.right);
    // The last pixel is included, hence the extra 4 bytes: columns 2000 to 3999 give 1999 * 4 + 4
    // = 8000.
    const size_t bytes = size_t(lastColumn - firstColumn) * 4 + 4;
    const size_t sourceOffset = size_t(int(margins.left)) * 4;
    for (int y = firstRow; y <= lastRow; ++y)
    {
        // The source is addressed relative to the enlarged tile, so the top margin's rows and the
        // left margin's pixels are skipped, while the destination uses whole-image coordinates.
        const uint8_t* from = tilePixels + size_t(int(margins.top) + y - firstRow) * rowBytes + sourceOffset;
        std::memcpy(image.getLinePointer(y) + size_t(firstColumn) * 4, from, bytes);
    }
}

void copyBufferIntoImage(SxImageRgbaBytes& image, const uint8_t* pixels, unsigned int rowBytes)
{
    // The source moves by rowBytes but only width * 4 bytes are copied, so padding at the end of a
    // source row never reaches the image.
    for (int y = 0; y < image.height; ++y, pixels += rowBytes)
        std::memcpy(image.getLinePointer(y), pixels, size_t(image.width) * 4);
}

void copyBufferRowsIntoImage(SxImageRgbaBytes& image, const uint8_t* pixels, unsigned int rowBytes, int firstRow,
                             int lastRow)
{
    // Here pixels starts at image row 0, so it is moved down to firstRow before copying.
    pixels += size_t(rowBytes) * size_t(firstRow);
    for (int y = firstRow; y <= lastRow; ++y, pixels += rowBytes)
        std::memcpy(image.getLinePointer(y), pixels, size_t(image.width) * 4);
}

void copyBufferRectIntoImage(SxImageRgbaBytes& image, const uint8_t* pixels, unsigned int rowBytes, float left,
                             float top, float right, float bottom)
{
    // Here pixels starts at the rectangle's own top left pixel, so only the destination is offset
    // by left and top.
    const size_t bytes = size_t(int(right) - int(left)) * 4 + 4;
    for (int y = int(top); y <= int(bottom); ++y, pixels += rowBytes)
        std::memcpy(image.getLinePointer(y) + size_t(int(left)) * 4, pixels, bytes);
}

bool makeFramebufferWithTexture(GLuint& framebuffer, GLuint& texture, int width, int height)
{
    const GfxContextScope contextScope;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    texture = gfxCreateLinearClampedTexture();
    glBindTexture(GL_TEXTURE_2D, texture);
    gfxClearErrors();
    // Passing nullptr reserves storage with undefined contents, which is why the texture is
    // cleared below once the framebuffer is complete.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gfxClearErrors();
    const bool complete = gfxCheckBoundFramebuffer("makeFramebufferWithTexture");
    if (complete)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

namespace
{
// Copies a rectangle (inclusive, inside the image) of rows of the given stride into a packed tile.
void copyRectIntoTile(uint8_t* tile, const uint8_t* pixels, size_t stride, const SxRect& rect)
{
    const int left = int(rect.left);
    const int top = int(rect.top);
    // Rows are packed without padding because the upload is told only a width and a height.
    // Columns 1990 to 4009 make 2020 pixels, or 8080 bytes a row.
    const size_t tileRowBytes = size_t(int(rect.right) - left + 1) * 4;
    const int rows = int(rect.bottom) - top + 1;
    for (int y = 0; y < rows; ++y)
        std::memcpy(tile + size_t(y) * tileRowBytes, pixels + size_t(top + y) * stride + size_t(left) * 4,
                    tileRowBytes);
}

int chooseTileSize(int requestedTileSize)
{
    const int limit = gfxMaxTextureSize();
    // The 5 % reserve matters only for small limits: 2048 gives 1945, while 4096 gives 3891 and is
    // then held to 2000.
    const int cap = int(std::min(2000.0f, float(limit) * 0.95f));
    if (requestedTileSize < 1)
        return cap; // no preference (a size of 0 would never end)
    return std::min(cap, requestedTileSize);
}
} // namespace

juce::Result runFilterChainTiled(SxImageRgbaBytes& image, GfxInput* first, GfxOutput* last, float margin,
                                 int requestedTileSize, const GfxTileHook& onTile)
{
    const GfxContextScope contextScope;
    // Made before the loop, so a single watch spans the whole run.
    const GfxFailureWatch watch;
    const int tileSize = chooseTileSize(requestedTileSize);
    const float width = float(image.width);
    const float height = float(image.height);
    int columns = 0, rows = 0;
    // When this is skipped the counts stay 0, the loops do not run and the result is ok.
    if (tileSize > 0 && image.data != nullptr)
        getTileCounts(width, height, tileSize, columns, rows);

    const bool tiled = columns > 1 || rows > 1;
    const size_t stride = size_t(image.width) * 4;
    const int wholeMargin = int(margin);

    // Enlarged tiles overlap the interiors of tiles already written back, so they are read from a
    // copy of the image, which also puts the image back when a later tile fails.
    std::unique_ptr<uint8_t[]> copy;
    const uint8_t* sourcePixels = image.data;
    std::unique_ptr<uint8_t[]> tileBuffer;
    if (tiled)
    {
        copy.reset(new uint8_t[stride * size_t(image.height)]);
        std::memcpy(copy.get(), image.data, stride * size_t(image.height));
        sourcePixels = copy.get();
        // Large enough for a tile enlarged on both sides: 2000 with a margin of 10 gives a side of
        // 2020. A negative margin is raised to 0, as it would wrap around when converted to
        // size_t.
        const size_t side = size_t(tileSize) + 2 * size_t(std::max(wholeMargin, 0));
        tileBuffer.reset(new uint8_t[side * side * 4]); // one buffer, reused for every tile
    }

    for (int column = 0; column < columns; ++column)
    {
        for (int row = 0; row < rows; ++row)
        {
            SxRect rect;
            GfxTileMargins margins;
            // A margin between 0 and 1 also comes this way, but it truncates to 0, so the
            // rectangle equals the interior and the margins are 0.
            if (margin > 0.0f)
                getTileBoundsWithMargin(width, height, tileSize, column, row, wholeMargin, rect, margins);
            else
                rect = getTileBounds(width, height, tileSize, column, row);

            const int tileWidth = int(rect.right - rect.left + 1.0f);
            const int tileHeight = int(rect.bottom - rect.top + 1.0f);
            // A single tile covers the whole image, whose pixels can be uploaded directly because
            // nothing is written back until after the read-back.
            const uint8_t* tilePixels = image.data;
            if (tiled)
            {
                copyRectIntoTile(tileBuffer.get(), sourcePixels, stride, rect);
                tilePixels = tileBuffer.get();
            }

            GfxRawDataInput sourceNode;
            sourceNode.uploadBytes(tilePixels, float(tileWidth), float(tileHeight));
            sourceNode.addTarget(first);
            // The hook runs before processData, so what it sets on the filters already applies to
            // this tile.
            if (onTile)
                onTile(rect);
            sourceNode.processData();

            unsigned int rowBytes = 0;
            const uint8_t* pixels = last->readPixels(rowBytes);
            // A tile the GPU failed on is never copied back: its framebuffer holds nothing of ours.
            const bool tileDone = pixels != nullptr && !watch.anyFailed();
            if (tileDone)
            {
                if (margin > 0.0f)
                    copyTileInterior(image, pixels, rowBytes, rect, margins);
                else
                    copyBufferRectIntoImage(image, pixels, rowBytes, rect.left, rect.top, rect.right, rect.bottom);
            }
            // Comes after the copy, which still reads from pixels, and is also reached when the
            // tile failed.
            last->freeReadPixels();
            sourceNode.releaseResources();
            if (!tileDone)
            {
                // Without a copy there was only one tile, and a failed tile is not written, so the
                // image is still unchanged.
                if (copy != nullptr)
                    std::memcpy(image.data, copy.get(), stride * size_t(image.height));
                // Null pixels can come back with no failure recorded by the watch, so that case
                // needs a message of its own.
                return watch.anyFailed() ? watch.result("runFilterChainTiled")
                                         : juce::Result::fail("runFilterChainTiled: the chain's last filter has no "
                                                              "pixels to read back");
            }
        }
    }
    return juce::Result::ok();
}

juce::Result copyImageThroughGpu(SxImageRgbaBytes& image)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return juce::Result::ok();
    const GfxOperationBatch batch;
    const GfxFailureWatch watch;

    GfxRawDataInput sourceNode;
    sourceNode.uploadBytes(image.data, float(image.width), float(image.height));
    GfxFilter filter;
    // If the filter cannot be set up, rendering is skipped and the image stays untouched.
    if (filter.initWithFragmentShader(gfxPassThroughFragmentShader))
    {
        sourceNode.addTarget(&filter);
        sourceNode.processData();
        unsigned int rowBytes = 0;
        const uint8_t* pixels = filter.readPixels(rowBytes);
        if (pixels != nullptr && !watch.anyFailed())
            copyBufferIntoImage(image, pixels, rowBytes);
        else if (!watch.anyFailed())
            gfxReportFailure("copyImageThroughGpu: nothing to read back");
        filter.freeReadPixels();
    }
    sourceNode.releaseResources();
    filter.releaseResources();
    return watch.result("copyImageThroughGpu");
}
