#pragma once
// The loop the tiled filter operations share: tiles cut with a margin from an unchanged source,
// a fresh chain per tile, and only the interiors written back, all or nothing.
#include "foundation/SxRect.h"
#include "foundation/SxSmartPtr.h"
#include "gpu/GfxTiledRunner.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class GfxOutput;
class GfxRawDataInput;
class SxImageAlphaByte;
class SxImageRgbaBytes;

/** One tile of a run: the rectangle it was cut from (inclusive, clipped to the image) and how far
    that reaches beyond the tile's interior. */
struct GfxTile
{
    SxRect enlarged;
    GfxTileMargins margins;
    int width = 0;  ///< of the enlarged rectangle
    int height = 0; ///< of the enlarged rectangle
};

/** The part of a direction field (of any size with the image's aspect) that an image tile reads:
    cut with a border of two field pixels, and where the tile lies in it in the field tile's texture
    coordinates (origin x, y, span x, y). */
struct GfxFieldTile
{
    struct Release
    {
        void operator()(SxImageRgbaBytes* image) const;
    };
    std::unique_ptr<SxImageRgbaBytes, Release> image;
    float window[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
/** The filters built for one tile; released and deleted after it. The last one added is read back. */
class GfxTileChain
{
public:
    template <typename Filter> Filter* add(std::unique_ptr<Filter> filter)
    {
        Filter* added = filter.get();
        filters.push_back(std::move(filter));
        return added;
    }
    GfxOutput* last() const { return filters.empty() ? nullptr : filters.back().get(); }

    /** Keeps a field tile alive until the tile has been rendered; returns its image. */
    const SxImageRgbaBytes* keep(GfxFieldTile field)
    {
        fields.push_back(std::move(field));
        return fields.back().image.get();
    }
    /** Keeps an image the tile's filters point at (a cut tile, a side picture) until the tile has
        been rendered; returns it. */
    template <typename Image> Image* hold(SxOwned<Image> image)
    {
        Image* held = image.get();
        images.emplace_back(std::move(image));
        return held;
    }
    ~GfxTileChain();

private:
    std::vector<std::unique_ptr<GfxOutput>> filters;
    std::vector<GfxFieldTile> fields;
    std::vector<SxOwned<SxSmartPtr>> images;
};

/** Builds one tile's chain behind the uploaded tile: attaches the first filter to the source and
    links the rest. False when a filter could not be set up (the run then fails). */
using GfxTileBuilder = std::function<bool(GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)>;

/** Runs a chain over the source tile by tile into the destination (the same size; may be the same
    image). Tiles are at most tileSize pixels, shrunk so that a tile enlarged by the margin fits the
    texture limit (gfxMaxTextureSize); every tile is cut from the unchanged source, and only the
    interiors are written. The destination changes only when every tile worked: a failure (a GPU
    failure, a margin too wide for the texture limit, different sizes) is returned and leaves it as
    it was. Takes gpuRenderLock (GfxOperationBatch). An empty source is done at once. */
juce::Result gfxRunTiledOperation(const char* operation, const SxImageRgbaBytes& source, SxImageRgbaBytes& destination,
                                  int tileSize, int margin, const GfxTileBuilder& build);

/** The largest tile for a requested size and margin under the texture limit; below 1 when the
    margin alone is too wide. */
int gfxFitTileSize(int requested, int margin);

/** Tile (column, row) of a width x height picture cut into tiles of tileSize, enlarged by margin. */
GfxTile gfxMakeTile(int width, int height, int tileSize, int column, int row, int margin);

/** One tile of gfxRunTiledOperation: cut from the source, uploaded, built, rendered, and its
    interior written into destination (which may be the source). False, the destination left as it
    was, when the chain could not be built or read back; GPU failures are reported as they happen.
    The caller holds a GfxOperationBatch. */
bool gfxRenderTile(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const GfxTile& tile,
                   const GfxTileBuilder& build);

/** The field's part under the tile (each axis scaled by the field's own ratio to the image), with
    `border` more field pixels on every side (clipped to the field). A border of 2 keeps linear
    filtering exact up to the tile's edge; with 0 the cut is the tile's own part, so a field of half
    the image's size gives half the tile. */
GfxFieldTile gfxCutFieldTile(const SxImageRgbaBytes& field, int imageWidth, int imageHeight, const GfxTile& tile,
                             int border = 2);

/** True when the field is not empty and has the image's aspect to within a pixel. */
bool gfxFieldFitsImage(const SxImageRgbaBytes& field, const SxImageRgbaBytes& image);

/** True for an image without pixels. */
bool gfxIsEmpty(const SxImageRgbaBytes& image);

/** Runs a colour operation on the mask as opaque grey and takes back the average of red, green and
    blue ((R + G + B) / 3). An empty mask is done at once; a failure leaves the mask as it was. */
juce::Result gfxRunOnGreyPicture(SxImageAlphaByte& mask, const std::function<juce::Result(SxImageRgbaBytes&)>& run);
