/*
 * Runs a filter chain over a large image in tiles that fit the GPU's texture limit.
 * gfxRunTiledOperation works out the tile grid, and gfxRenderTile cuts, uploads, filters and reads
 * back each tile, copying its interior into a separate output that replaces the destination once
 * all tiles are done. Other functions cut the matching part of a direction field for a tile and
 * run colour operations on a mask by way of a grey copy.
 */
#include "gpu/GfxTileLoop.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxResampling.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// This body runs before the members are destroyed, so the filters release their resources while
// the fields and images they point at still exist.
GfxTileChain::~GfxTileChain()
{
    for (auto& filter : filters)
        filter->releaseResources();
}

void GfxFieldTile::Release::operator()(SxImageRgbaBytes* image) const
{
    image->release();
}

bool gfxIsEmpty(const SxImageRgbaBytes& image)
{
    return image.data == nullptr || image.width <= 0 || image.height <= 0;
}

int gfxFitTileSize(int requested, int margin)
{
    // The margin is added on both sides: with a limit of 4096 and a margin of 100, a request for
    // 4000 becomes 3896.
    const int limit = gfxMaxTextureSize();
    return std::min(requested, limit - 2 * std::max(margin, 0));
}

juce::Result gfxRunTiledOperation(const char* operation, const SxImageRgbaBytes& source, SxImageRgbaBytes& destination,
                                  int tileSize, int margin, const GfxTileBuilder& build)
{
    const juce::String name(operation);
    if (gfxIsEmpty(source))
        return juce::Result::ok();
    if (source.width != destination.width || source.height != destination.height || destination.data == nullptr)
        return juce::Result::fail(name + ": the destination is not the source's size");

    // Held until the function returns, as gfxRenderTile requires of its caller.
    const GfxOperationBatch batch;
    // Watches the whole run, so a GPU failure is reported in preference to the general message
    // about the chain.
    const GfxFailureWatch watch;
    margin = std::max(margin, 0);
    tileSize = gfxFitTileSize(tileSize, margin);
    if (tileSize < 1)
        return juce::Result::fail(name + ": a margin of " + juce::String(margin) +
                                  " pixels does not fit the GPU's texture limit");

    const float width = float(source.width);
    const float height = float(source.height);
    int columns = 0, rows = 0;
    getTileCounts(width, height, tileSize, columns, rows);

    // Interiors land here and reach the destination only when every tile worked.
    SxImageRgbaBytes output(source.width, source.height);
    if (output.data == nullptr)
        return juce::Result::fail(name + ": out of memory");

    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            const GfxTile tile = gfxMakeTile(source.width, source.height, tileSize, column, row, margin);
            if (!gfxRenderTile(source, output, tile, build) || watch.anyFailed())
                return watch.anyFailed() ? watch.result(name)
                                         : juce::Result::fail(name + ": a tile's chain could not be built or read");
        }
    // Copies in one block, which relies on the equal sizes checked above and on rows of 4-byte
    // pixels without padding.
    std::memcpy(destination.data, output.data, size_t(output.width) * size_t(output.height) * 4);
    return juce::Result::ok();
}

GfxTile gfxMakeTile(int width, int height, int tileSize, int column, int row, int margin)
{
    GfxTile tile;
    getTileBoundsWithMargin(float(width), float(height), tileSize, column, row, margin, tile.enlarged, tile.margins);
    // The bounds are inclusive, hence the 1: left 246 and right 521 make a width of 276.
    tile.width = int(tile.enlarged.right - tile.enlarged.left) + 1;
    tile.height = int(tile.enlarged.bottom - tile.enlarged.top) + 1;
    return tile;
}

bool gfxRenderTile(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const GfxTile& tile,
                   const GfxTileBuilder& build)
{
    const GfxFailureWatch watch;
    GfxRawDataInput sourceNode;
    {
        // The cut exists only for the upload; its memory is freed before the chain is built.
        SxImageRgbaBytes cut(tile.width, tile.height);
        copyImageRect(cut, source, tile.enlarged.left, tile.enlarged.top, tile.enlarged.right, tile.enlarged.bottom,
                      0.0f, 0.0f);
        sourceNode.uploadBytes(cut.data, float(tile.width), float(tile.height));
    }
    GfxTileChain chain;
    // A builder that returns true but adds no filter counts as failed, since there would be
    // nothing to read back.
    const bool built = build(sourceNode, tile, chain) && chain.last() != nullptr;
    // Processing starts at the source node and runs through the filters attached to it.
    if (built)
        sourceNode.processData();

    unsigned int rowBytes = 0;
    const uint8_t* pixels = built ? chain.last()->readPixels(rowBytes) : nullptr;
    // A tile the GPU failed on is never copied: its framebuffer holds nothing of ours.
    const bool done = pixels != nullptr && !watch.anyFailed();
    if (done)
        copyTileInterior(destination, pixels, rowBytes, tile.enlarged, tile.margins);
    // The pixels are freed only after the interior has been copied, and also when the tile failed
    // after being built.
    if (built)
        chain.last()->freeReadPixels();
    sourceNode.releaseResources();
    return done;
}

bool gfxFieldFitsImage(const SxImageRgbaBytes& field, const SxImageRgbaBytes& image)
{
    if (gfxIsEmpty(field) || gfxIsEmpty(image))
        return false;
    // The width sets the ratio and the height may be off by one pixel for rounding. For a 4000 x
    // 3000 image a field 500 wide may be 374 to 376 high; the small extra term absorbs
    // floating-point error.
    const double ratio = double(field.width) / double(image.width);
    return std::abs(double(field.height) - double(image.height) * ratio) <= 1.0 + 1.0e-6;
}

GfxFieldTile gfxCutFieldTile(const SxImageRgbaBytes& field, int imageWidth, int imageHeight, const GfxTile& tile,
                             int border)
{
    // Each axis has its own ratio, because a field's rounded height can differ slightly from the
    // exact aspect.
    const double ratioX = double(field.width) / double(imageWidth);
    const double ratioY = double(field.height) / double(imageHeight);
    const double x0 = double(tile.enlarged.left) * ratioX;
    // The right edge is inclusive, so 1 is added to reach the far side of the last pixel.
    const double x1 = (double(tile.enlarged.right) + 1.0) * ratioX;
    const double y0 = double(tile.enlarged.top) * ratioY;
    const double y1 = (double(tile.enlarged.bottom) + 1.0) * ratioY;
    border = std::max(border, 0);
    // With a 1000-pixel image, a 500-pixel field and a tile from 100 to 355, x0 is 50 and x1 is
    // 178. A border of 2 cuts field pixels 48 to 179, which is 132 wide.
    const int left = std::max(0, int(std::floor(x0)) - border);
    const int right = std::min(field.width - 1, std::max(int(std::ceil(x1)) - 1 + border, int(std::floor(x0))));
    const int top = std::max(0, int(std::floor(y0)) - border);
    const int bottom = std::min(field.height - 1, std::max(int(std::ceil(y1)) - 1 + border, int(std::floor(y0))));
    const int cutWidth = right - left + 1;
    const int cutHeight = bottom - top + 1;

    GfxFieldTile result;
    result.image.reset(new SxImageRgbaBytes(cutWidth, cutHeight));
    copyImageRect(*result.image, field, float(left), float(top), float(right), float(bottom), 0.0f, 0.0f);
    // Measured from the clipped edge, so a tile at the image's border, where the cut has no extra
    // pixels, still lines up. In the example above the origin is 2 / 132 and the span 128 / 132.
    // The four values are in the order setTensorWindow takes them.
    result.window[0] = float((x0 - left) / cutWidth);
    result.window[1] = float((y0 - top) / cutHeight);
    result.window[2] = float(double(tile.width) * ratioX / cutWidth);
    result.window[3] = float(double(tile.height) * ratioY / cutHeight);
    return result;
}

juce::Result gfxRunOnGreyPicture(SxImageAlphaByte& mask, const std::function<juce::Result(SxImageRgbaBytes&)>& run)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return juce::Result::ok();
    SxOwned<SxImageRgbaBytes> work(new SxImageRgbaBytes(mask.width, mask.height));
    if (work->data == nullptr)
        return juce::Result::fail("out of memory for a mask's grey copy");
    work->setGreyFromAlpha(mask);
    const juce::Result result = run(*work);
    // The mask is written only here, after success.
    if (result.wasOk())
        mask.setFromRgbaGrey(*work);
    return result;
}
