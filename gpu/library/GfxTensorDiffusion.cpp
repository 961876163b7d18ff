/*
 * Smooths a picture along a field of tensors by handing tiles of colours and tensors to GPU
 * line-integral filters. The whole-picture operations check their arguments, settle on a field,
 * pack it into a four-float image and pass a tile builder to the tiled run, which uses it to hook
 * a filter to the tile's source. The single-tile operation starts from a tensor image made
 * beforehand and renders one tile with the multi-pass builder. The builders refer to the picture
 * and the tensor image without copying them, so both must stay alive until the run has ended.
 */
#include "gpu/library/GfxTensorDiffusion.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageRgbaFloat.h"
#include "foundation/SxParallel.h"
#include "foundation/SxResampling.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxLineIntegralFilters.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxTileLoop.h"
#include "imaging/SxTensorStreamlines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The field an operation works from: the caller's (scaled to the picture when its size differs)
// or the picture's own. `field` points at the one to use; `own` holds one made here.
struct FieldChoice
{
    // Once a field has been made here this points into the same object, so a FieldChoice is filled
    // in place and not copied or moved afterwards; a copy's pointer would still lead to the first
    // object's field.
    const SxCImgFloat* field = nullptr;
    SxCImgFloat own;
};

// There are two ways to succeed: a given field that already fits is used where it is, without a
// copy, while a computed or resized one lands in choice.own and must pass one shared check before
// it is pointed at.
juce::Result chooseField(const juce::String& name, const SxImageRgbaBytes& image, const SxCImgFloat* given,
                         FieldChoice& choice)
{
    // CImg throws when it cannot do its work; the catch turns that into a returned failure, which
    // is how the callers expect to hear of it.
    try
    {
        if (given == nullptr)
        {
            const SxImageAlphaByte grey(image);
            choice.own = computeDiffusionTensors(grey);
        }
        else if (given->is_empty() || given->spectrum() < 3)
        {
            return juce::Result::fail(name + ": the tensor field is empty");
        }
        else if (given->width() != image.width || given->height() != image.height)
        {
            // Mode 1 takes the nearest source pixel, so the xx, xy and yy of a pixel come from one
            // tensor instead of a blend of several. A field 512 wide under a picture 1024 wide
            // serves two picture columns with each of its own.
            choice.own = given->get_resize(image.width, image.height, 1, given->spectrum(), 1);
        }
        else
        {
            choice.field = given;
            return juce::Result::ok();
        }
    }
    catch (const cimg_library::CImgException& e)
    {
        return juce::Result::fail(name + ": " + e.what());
    }
    if (choice.own.is_empty() || choice.own.spectrum() < 3)
        return juce::Result::fail(name + ": no tensor field could be made");
    choice.field = &choice.own;
    return juce::Result::ok();
}

// No mask counts as fitting; a mask without pixel memory does not, whatever size it states.
bool maskFits(const SxImageAlphaByte* mask, const SxImageRgbaBytes& image)
{
    return mask == nullptr || (mask->data != nullptr && mask->width == image.width && mask->height == image.height);
}

// The tile of the picture the walks average: cut at the tile's rectangle, the mask (when given)
// as its alpha.
SxOwned<SxImageRgbaBytes> cutImageTile(const SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const GfxTile& tile)
{
    // The tile's enlarged rectangle, margin included, lands at the cut's corner: picture pixel
    // (left, top) becomes (0, 0).
    SxOwned<SxImageRgbaBytes> cut(new SxImageRgbaBytes(tile.width, tile.height));
    const SxRect& r = tile.enlarged;
    copyImageRect(*cut, image, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
    if (mask != nullptr)
    {
        // The mask is cut at the very same rectangle before it replaces channel 0, the alpha, so a
        // mask value stays with its colour pixel.
        SxImageAlphaByte part(tile.width, tile.height);
        part.blitFrom(*mask, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
        cut->copyChannelFrom(part, 0);
    }
    return cut;
}

// Cuts the same rectangle as cutImageTile, which gives a pixel and its tensor the same coordinates
// within the tile.
SxOwned<SxImageRgbaFloat> cutTensorTile(const SxImageRgbaFloat& tensors, const GfxTile& tile)
{
    SxOwned<SxImageRgbaFloat> cut(new SxImageRgbaFloat(tile.width, tile.height));
    const SxRect& r = tile.enlarged;
    cut->copyRectFrom(tensors, r.left, r.top, r.right, r.bottom, 0, 0);
    return cut;
}

// The multi-pass filter behind a blank input (the output adds up the passes), over one tile.
GfxTileBuilder multiPassBuilder(const SxImageRgbaBytes& image, const SxImageRgbaFloat& tensors,
                                const SxImageAlphaByte* mask, float sigma, float stepLength, float angleStep,
                                float lengthFactor)
{
    // The picture and the tensor image are held by reference and the mask by pointer, the settings
    // by value; the builder must not run after one of those objects has gone.
    return [&image, &tensors, mask, sigma, stepLength, angleStep,
            lengthFactor](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
    {
        // The source's own input can be zeros because the colours reach the filter through
        // setSource. The size is multiplied as size_t, four bytes a pixel: a 2000 x 2000 tile
        // takes 16,000,000 of them.
        const std::vector<uint8_t> blank(size_t(tile.width) * size_t(tile.height) * 4, 0);
        source.uploadBytes(blank.data(), float(tile.width), float(tile.height));
        // The chain takes over both cuts, since the filter gets bare pointers to them and runs
        // after this builder has returned.
        const SxImageRgbaBytes* colours = chain.hold(cutImageTile(image, mask, tile));
        const SxImageRgbaFloat* tensorTile = chain.hold(cutTensorTile(tensors, tile));
        auto* filter = chain.add(std::make_unique<GfxAnisotropic>());
        const bool linked = filter->setup(tensorTile, sigma, stepLength, angleStep, lengthFactor);
        filter->setSource(colours->data, colours->width, colours->height);
        source.addTarget(filter);
        return linked;
    };
}

// The tensor image of the chosen field, then the tiled run of the builder made for it.
juce::Result runOverTensorImage(const juce::String& name, SxImageRgbaBytes& image, const SxCImgFloat* field,
                                float sigma, float lengthFactor,
                                const std::function<GfxTileBuilder(const SxImageRgbaFloat&)>& makeBuilder)
{
    // Stays in scope for the whole call, because choice.field may point into it while the tensor
    // image is filled.
    FieldChoice choice;
    const juce::Result chosen = chooseField(name, image, field, choice);
    if (chosen.failed())
        return chosen;
    SxOwned<SxImageRgbaFloat> tensors(makeTensorImage(*choice.field));
    if (tensors == nullptr || tensors->data == nullptr)
        return juce::Result::fail(name + ": out of memory for the tensor image");
    const GfxTensorDiffusionTiling tiling = tensorDiffusionTiling(image.width, image.height, sigma, lengthFactor);
    // The builder can be made only now that the tensor image exists. That image is released when
    // this function returns, so the run must be done with the builder by then.
    return gfxRunTiledOperation(name.toRawUTF8(), image, image, tiling.tileSize, tiling.margin, makeBuilder(*tensors));
}

bool textureLimitTooSmall()
{
    // The same 2000 caps the tile size in tensorDiffusionTiling: a limit of 1999 counts as too
    // small, one of 2000 does not.
    return gfxMaxTextureSize() < 2000;
}
} // namespace

//==================================================================================================
GfxTensorDiffusionTiling tensorDiffusionTiling(int width, int height, float sigma, float lengthFactor)
{
    GfxTensorDiffusionTiling tiling{};
    tiling.documentScale = float(std::max(width, height)) * (1.0f / 1024.0f);
    // A 4096 x 3000 picture has a scale of 4 and so a planned margin of 100; a walk reaching 130
    // pixels raises it to 130, so that walks starting in a tile's interior still find their pixels
    // inside the cut.
    tiling.margin = std::max(int(tiling.documentScale * 25.0f), GfxStreamlineWalk::reachFor(sigma, lengthFactor));
    tiling.tileSize = getCachedNumCpus() < 2 ? 1000 : int(std::min(2000, gfxMaxTextureSize()));
    return tiling;
}

// When the pixels cannot be allocated the image is still returned, with null data, so a caller has
// to test both the pointer and its data.
SxImageRgbaFloat* makeTensorImage(const SxCImgFloat& field)
{
    if (field.is_empty() || field.spectrum() < 3)
        return nullptr;
    auto* tensors = new SxImageRgbaFloat(field.width(), field.height());
    if (tensors->data == nullptr)
        return tensors;
    const int width = tensors->width;
    // The bands write separate rows and merely read the field, so they need no lock between them.
    sxParallelBands(tensors->height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            // CImg keeps its channels in separate planes, so a row is read through
                            // three pointers and woven into four floats a pixel. Channels past the
                            // third are ignored.
                            const float* xx = field.data(0, y, 0, 0);
                            const float* xy = field.data(0, y, 0, 1);
                            const float* yy = field.data(0, y, 0, 2);
                            float* out = tensors->getLinePointer(y);
                            for (int x = 0; x < width; ++x, out += 4)
                            {
                                out[0] = 0.0f;
                                out[1] = xx[x];
                                out[2] = xy[x];
                                out[3] = yy[x];
                            }
                        }
                    });
    return tensors;
}

// A zero sigma or an empty picture returns ok before the mask and the field are looked at, so a
// mask of the wrong size goes unreported in those cases.
juce::Result anisotropicDiffusionOnGpu(SxImageRgbaBytes& image, float sigma, float stepLength, float angleStep,
                                       float lengthFactor, const SxCImgFloat* field, const SxImageAlphaByte* mask)
{
    const juce::String name("anisotropicDiffusionOnGpu");
    if (sigma == 0.0f || gfxIsEmpty(image))
        return juce::Result::ok();
    if (!maskFits(mask, image))
        return juce::Result::fail(name + ": the mask is not the picture's size");
    // chooseField makes this test too, but the CPU branch below does not pass through it.
    if (field != nullptr && (field->is_empty() || field->spectrum() < 3))
        return juce::Result::fail(name + ": the tensor field is empty");

    if (textureLimitTooSmall())
    {
        // The CPU reads a field of another size by nearest neighbour, makes the picture's own field
        // when none is given, and lets the mask scale the walks as the GPU's tiles do.
        smoothAlongTensorsRgba(image, sigma, stepLength, angleStep, lengthFactor, field, mask);
        return juce::Result::ok();
    }

    return runOverTensorImage(
        name, image, field, sigma, lengthFactor,
        [&](const SxImageRgbaFloat& tensors)
        { return multiPassBuilder(image, tensors, mask, sigma, stepLength, angleStep, lengthFactor); });
}

// Unlike the multi-pass operation, this one goes on to run for a zero sigma and has no CPU branch
// for a small texture limit.
juce::Result anisotropicSinglePassOnGpu(SxImageRgbaBytes& image, float sigma, float unused, float lengthFactor,
                                        const SxCImgFloat* field, const SxImageAlphaByte* mask, float startAngle)
{
    const juce::String name("anisotropicSinglePassOnGpu");
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    if (!maskFits(mask, image))
        return juce::Result::fail(name + ": the mask is not the picture's size");
    return runOverTensorImage(name, image, field, sigma, lengthFactor,
                              [&](const SxImageRgbaFloat& tensors) -> GfxTileBuilder
                              {
                                  // This builder refers to the call's arguments and the tensor
                                  // image by reference, so it is usable only while
                                  // runOverTensorImage is still running.
                                  return [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
                                  {
                                      // Only a mask calls for a new upload, of the tile with the
                                      // mask as its alpha; without one the source keeps the input
                                      // it was handed over with.
                                      if (mask != nullptr)
                                      {
                                          const SxImageRgbaBytes* colours = chain.hold(cutImageTile(image, mask, tile));
                                          source.uploadBytes(colours->data, float(tile.width), float(tile.height));
                                      }
                                      const SxImageRgbaFloat* tensorTile = chain.hold(cutTensorTile(tensors, tile));
                                      auto* filter = chain.add(std::make_unique<GfxAnisotropicSinglePass>());
                                      const bool linked =
                                          filter->setup(tensorTile, sigma, unused, lengthFactor, startAngle);
                                      source.addTarget(filter);
                                      return linked;
                                  };
                              });
}

// A missing column or row fails even for an empty picture, because that test comes first; the
// empty picture then succeeds ahead of the size tests.
juce::Result anisotropicDiffusionTile(SxImageRgbaBytes& image, float sigma, float stepLength, float angleStep,
                                      float lengthFactor, float, const SxImageRgbaFloat& tensorImage,
                                      const SxImageAlphaByte* mask, const int* column, const int* row, int tileSize)
{
    const juce::String name("anisotropicDiffusionTile");
    if (column == nullptr || row == nullptr)
        return juce::Result::fail(name + ": no tile was given");
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // Nothing is scaled here, and the tensor tile is cut at picture coordinates, so the two sizes
    // must match exactly.
    if (tensorImage.data == nullptr || tensorImage.width != image.width || tensorImage.height != image.height)
        return juce::Result::fail(name + ": the tensor image is not the picture's size");
    if (!maskFits(mask, image))
        return juce::Result::fail(name + ": the mask is not the picture's size");
    if (tileSize < 1)
        return juce::Result::fail(name + ": the tile size is not positive");
    int columns = 0, rows = 0;
    getTileCounts(float(image.width), float(image.height), tileSize, columns, rows);
    // Columns and rows count from 0: with 3 columns, 0 to 2 are accepted and 3 is refused.
    if (*column < 0 || *row < 0 || *column >= columns || *row >= rows)
        return juce::Result::fail(name + ": the tile lies outside the picture");
    const int margin = tensorDiffusionTiling(image.width, image.height, sigma, lengthFactor).margin;
    // The caller's tile size defines which pixels a column and row stand for, so it is refused
    // here and not shrunk. With a margin of 100 and a limit of 4096, a tile of 3896 just fits and
    // one of 4000 does not.
    if (tileSize + 2 * margin > gfxMaxTextureSize())
        return juce::Result::fail(name + ": the tile with its margin does not fit the GPU's texture limit");

    // Declared before the watch, so the batch is still open when the watch is destroyed.
    const GfxOperationBatch batch;
    const GfxFailureWatch watch;
    const GfxTile tile = gfxMakeTile(image.width, image.height, tileSize, *column, *row, margin);
    // The tile is cut and rendered before its interior is written back, so it may be read from the
    // picture it writes into.
    const bool done = gfxRenderTile(
        image, image, tile, multiPassBuilder(image, tensorImage, mask, sigma, stepLength, angleStep, lengthFactor));
    // Looked at before done, so a recorded GPU failure is returned with its own message and also
    // overrules a render that reported success.
    if (watch.anyFailed())
        return watch.result(name);
    return done ? juce::Result::ok() : juce::Result::fail(name + ": the tile could not be rendered");
}
