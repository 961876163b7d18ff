/*
 * Blends an overlay into a base picture on the GPU, in pieces the GPU can hold, and writes the
 * result over the base. The public functions fill a BlendPlan and pass it with a filter maker to
 * runBlend, which turns the outcome into a juce::Result. blendTiled walks the tiles and cuts
 * matching pieces of base, overlay and mask on the CPU; blendTile renders one of them through a
 * new source node and filter and releases both. Rectangles hold inclusive right and bottom edges,
 * so a width is right - left + 1. The first failing tile ends the walk.
 */
#include "gpu/GfxBlendOperations.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"
#include "foundation/SxRect.h"
#include "foundation/SxResampling.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxCompositeFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxTiledRunner.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
int queryMaxTextureSize()
{
    return gfxMaxTextureSize();
}

bool isEmpty(const SxImageRgbaBytes& image)
{
    return image.data == nullptr || image.width <= 0 || image.height <= 0;
}

using ImageHandle = SxOwned<SxImageRgbaBytes>;
using MaskHandle = SxOwned<SxImageAlphaByte>;

enum class OverlayPlacement
{
    stretched,       // the part of the overlay covering the same fraction of the picture
    clampedToOverlay // the base's rectangle of the overlay, clamped to the overlay
};

// What an operation does not set keeps the defaults here, so overlayImageOnGpu and maskBlendOnGpu
// stretch the overlay and do not resize it on the CPU.
struct BlendPlan
{
    int tileSize = 2000;
    OverlayPlacement placement = OverlayPlacement::stretched;
    bool resizeOverlayWhenTiled = false; // resize the overlay to the base's size first
};

using FilterMaker = std::function<std::unique_ptr<GfxComposite>()>;

// Maps the tile's edges to the overlay by the fraction of the base they cover; the + 1 and - 1
// turn the inclusive edge into an end position and back. With a base 4000 wide, an overlay 1000
// wide and the tile 2000..3999, left is 1000 x 0.5 = 500 and right is 1000 x 1 - 1 = 999. The tile
// before it ends at 499, so the two pieces meet without overlapping.
SxRect stretchedOverlayRect(const SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, int x0, int y0, int right,
                            int bottom)
{
    const float bw = float(base.width), bh = float(base.height);
    const float ow = float(overlay.width), oh = float(overlay.height);
    SxRect r(ow * (float(x0) / bw), oh * (float(y0) / bh), float(right + 1) / bw * ow - 1.0f,
             float(bottom + 1) / bh * oh - 1.0f);
    r.clipTo(0.0f, 0.0f, ow - 1.0f, oh - 1.0f);
    return {float(int(r.left)), float(int(r.top)), float(int(r.right)), float(int(r.bottom))};
}

// Renders one tile through a fresh source node and filter; the result lands in the base at (x0, y0)
// (or, with inPlace, straight into the base, which is then the tile). Nothing lands when the GPU
// failed on the way.
bool blendTile(SxImageRgbaBytes& base, const uint8_t* tilePixels, int tileWidth, int tileHeight, int x0, int y0,
               bool inPlace, const SxImageRgbaBytes& source, const SxImageAlphaByte* mask, float strength,
               const FilterMaker& makeFilter)
{
    const GfxFailureWatch watch;
    GfxRawDataInput input;
    input.uploadBytes(tilePixels, float(tileWidth), float(tileHeight));

    const std::unique_ptr<GfxComposite> filter = makeFilter();
    // Set before initialise(), which builds the program. Each tile gets a new filter, so without
    // the cache the same shaders would be built again per tile.
    filter->useProgramCache = true;
    bool done = filter->initialise();
    if (done)
    {
        filter->setSourceImage(&source);
        filter->setStrength(strength);
        // The cast is not checked at run time: a non-null mask must come with a maker of
        // GfxMaskBlend, as in maskBlendOnGpu.
        if (mask != nullptr)
            static_cast<GfxMaskBlend*>(filter.get())->setMask(mask);
        input.addTarget(filter.get());
        input.processData();
        // Rendering failures are taken from the watch, before anything is read back into the base.
        done = !watch.anyFailed();
    }

    if (done && inPlace)
    {
        done = filter->readPixelsIntoImage(base);
    }
    else if (done)
    {
        // The copy steps through the buffer by the row length readPixels reports instead of
        // assuming tileWidth x 4.
        unsigned int rowBytes = 0;
        const uint8_t* pixels = filter->readPixels(rowBytes);
        done = pixels != nullptr;
        if (done)
            copyBufferRectIntoImage(base, pixels, rowBytes, float(x0), float(y0), float(x0 + tileWidth - 1),
                                    float(y0 + tileHeight - 1));
        // Comes after the copy, which still reads from pixels, and also runs when readPixels gave
        // null.
        filter->freeReadPixels();
    }

    // Failures above set done instead of returning, so both objects are released on those paths
    // too.
    input.releaseResources();
    filter->releaseResources();
    return done && !watch.anyFailed();
}

bool blendTiled(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlayIn, const SxImageAlphaByte* mask, float strength,
                const BlendPlan& plan, const FilterMaker& makeFilter)
{
    if (isEmpty(base) || isEmpty(overlayIn) || plan.tileSize <= 0)
        return true;

    int columns = 0, rows = 0;
    getTileCounts(float(base.width), float(base.height), plan.tileSize, columns, rows);
    const bool single = columns == 1 && rows == 1;

    const SxImageRgbaBytes* overlay = &overlayIn;
    ImageHandle resized;
    // After the resize, base coordinates are valid overlay coordinates, so no tile is clamped
    // short. The copy is held by resized until the function ends, because overlay points to it
    // during the whole loop.
    if (!single && plan.resizeOverlayWhenTiled && (overlayIn.width != base.width || overlayIn.height != base.height))
    {
        resized.reset(new SxImageRgbaBytes(base.width, base.height));
        resized->drawScaled(overlayIn, SxRect(0.0f, 0.0f, float(overlayIn.width - 1), float(overlayIn.height - 1)),
                            SxRect(0.0f, 0.0f, float(base.width - 1), float(base.height - 1)),
                            SxInterpolationMethod::bilinear);
        overlay = resized.get();
    }

    // A stretched overlay over a single tile needs no cutting. A clamped one still goes through
    // the loop, since a larger overlay must be cropped: with a base 1000 wide and an overlay 1500
    // wide, the piece is 0..999.
    if (single && plan.placement == OverlayPlacement::stretched)
        return blendTile(base, base.data, base.width, base.height, 0, 0, true, *overlay, mask, strength, makeFilter);

    // Sized for the largest tile and reused by them all. The factors are widened first because a
    // tile of 32768 x 32768 x 4 bytes would overflow an int.
    const size_t tileBytes =
        size_t(std::min(plan.tileSize, base.width)) * size_t(std::min(plan.tileSize, base.height)) * 4;
    std::unique_ptr<uint8_t[]> tileBuffer(new uint8_t[tileBytes]);

    for (int column = 0; column < columns; ++column)
    {
        for (int row = 0; row < rows; ++row)
        {
            const int x0 = column * plan.tileSize;
            const int y0 = row * plan.tileSize;
            // Tiles at the right and bottom may be smaller: with a base 4500 wide and tiles of
            // 2000, the third column spans 4000..4499 and is 500 wide.
            const int right = std::min(x0 + plan.tileSize - 1, base.width - 1);
            const int bottom = std::min(y0 + plan.tileSize - 1, base.height - 1);
            const int tileWidth = right - x0 + 1;
            const int tileHeight = bottom - y0 + 1;

            SxRect overlayRect;
            if (plan.placement == OverlayPlacement::stretched)
            {
                overlayRect = stretchedOverlayRect(base, *overlay, x0, y0, right, bottom);
            }
            else
            {
                // A tile wholly outside the overlay has nothing to blend with.
                if (x0 > overlay->width - 1 || y0 > overlay->height - 1)
                    continue;
                overlayRect = SxRect(float(x0), float(y0), float(std::min(right, overlay->width - 1)),
                                     float(std::min(bottom, overlay->height - 1)));
            }

            SxImageRgbaBytes baseTile(tileWidth, tileHeight, tileBuffer.get());
            copyImageRect(baseTile, base, float(x0), float(y0), float(right), float(bottom), 0.0f, 0.0f);

            // The overlay piece has its own size, which may differ from the base tile's.
            ImageHandle overlayTile(new SxImageRgbaBytes(int(overlayRect.right - overlayRect.left) + 1,
                                                         int(overlayRect.bottom - overlayRect.top) + 1));
            copyImageRect(*overlayTile, *overlay, overlayRect.left, overlayRect.top, overlayRect.right,
                          overlayRect.bottom, 0.0f, 0.0f);

            MaskHandle maskTile;
            if (mask != nullptr)
            {
                maskTile.reset(new SxImageAlphaByte(tileWidth, tileHeight));
                maskTile->blitFrom(*mask, float(x0), float(y0), float(right), float(bottom), 0.0f, 0.0f);
            }

            if (!blendTile(base, baseTile.data, tileWidth, tileHeight, x0, y0, false, *overlayTile, maskTile.get(),
                           strength, makeFilter))
                return false;
        }
    }
    return true;
}

// Operations pass this function itself, not a finished filter, because blendTile needs a new one
// per tile.
template <typename Filter> std::unique_ptr<GfxComposite> make()
{
    return std::make_unique<Filter>();
}

juce::Result runBlend(const char* name, SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay,
                      const SxImageAlphaByte* mask, float strength, const BlendPlan& plan,
                      const FilterMaker& makeFilter)
{
    // This watch spans all tiles, so the result can name a failure in any of them. If done is
    // false and the watch saw nothing, the read-back gave no pixels.
    const GfxFailureWatch watch;
    const bool done = blendTiled(base, overlay, mask, strength, plan, makeFilter);
    if (done && !watch.anyFailed())
        return juce::Result::ok();
    return watch.anyFailed() ? watch.result(name) : juce::Result::fail(juce::String(name) + ": read-back failed");
}
} // namespace

juce::Result overlayImageOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength)
{
    // A named local, so it lasts until the function returns, and declared first so that the
    // texture size query below already runs inside the batch.
    const GfxOperationBatch batch;
    BlendPlan plan;
    plan.tileSize = int(std::min(2000.0f, float(queryMaxTextureSize())));
    return runBlend("overlayImageOnGpu", base, overlay, nullptr, strength, plan, make<GfxOverlay>);
}

juce::Result maskBlendOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask,
                            float strength)
{
    const GfxOperationBatch batch;
    BlendPlan plan;
    plan.tileSize = int(std::min(2000.0f, float(queryMaxTextureSize())));
    return runBlend("maskBlendOnGpu", base, overlay, &mask, strength, plan, make<GfxMaskBlend>);
}

juce::Result overlayMultiplyOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength)
{
    const GfxOperationBatch batch;
    BlendPlan plan;
    plan.tileSize = queryMaxTextureSize();
    plan.placement = OverlayPlacement::clampedToOverlay;
    plan.resizeOverlayWhenTiled = true;
    return runBlend("overlayMultiplyOnGpu", base, overlay, nullptr, strength, plan, make<GfxOverlayMultiply>);
}

juce::Result lightenOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength)
{
    const GfxOperationBatch batch;
    BlendPlan plan;
    // A limit of 2048 gives int(1945.6) = 1945; with 4096 the 2000 applies.
    plan.tileSize = int(std::min(2000.0f, float(queryMaxTextureSize()) * 0.95f));
    plan.placement = OverlayPlacement::clampedToOverlay;
    plan.resizeOverlayWhenTiled = true;
    return runBlend("lightenOnGpu", base, overlay, nullptr, strength, plan, make<GfxLightenMode>);
}

juce::Result vividLightColorBurnOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength)
{
    const GfxOperationBatch batch;
    BlendPlan plan;
    plan.tileSize = std::min(getCachedNumCpus() < 2 ? 2000 : 4000, queryMaxTextureSize());
    plan.placement = OverlayPlacement::clampedToOverlay;
    return runBlend("vividLightColorBurnOnGpu", base, overlay, nullptr, strength, plan, make<GfxVividLightColorBurn>);
}
