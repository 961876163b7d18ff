#pragma once
// Runs a built chain of filters over an image of any size, tile by tile, with an overlap margin.
#include "foundation/SxRect.h"
#include "gpu/GfxOutput.h"

#include <juce_core/juce_core.h>

#include <functional>

class SxImageRgbaBytes;

/** How far an enlarged tile reaches beyond its interior on each side, after clipping to the image. */
struct GfxTileMargins
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

/** Runs the chain from first to last over the image in place.

    Each tile (at most 2000 pixels and 95 % of the GPU's texture limit on a side, and at most the
    requested size) is enlarged by the margin (truncated to whole pixels) and clipped to the image,
    uploaded through a fresh GfxRawDataInput attached to first, rendered, read back from last, and
    only its interior is copied into the image. With more than one tile the tiles are read from a
    copy of the image, so enlarged tiles never see pixels already processed. A filter whose output
    at a pixel depends on pixels up to the margin away therefore gives the same image as one pass
    over the whole image. An empty image is left unchanged.

    The caller owns the filters: it builds and links them (first ... last) before the call and
    releases and deletes them after it. The runner attaches only its own source to first. Runs on
    the calling thread, which holds gpuRenderLock; no read-back may be outstanding.

    onTile, when given, is called for every tile before it renders, with the enlarged rectangle the
    tile was cut from (whole-image pixels): filters whose output depends on the absolute position
    (noise, random offsets) set their tile origin there.

    A failure of the GPU on any tile (a framebuffer that cannot be made, an upload or a link that
    failed, nothing to read back) stops the run and is returned, and the image is left as it was:
    with several tiles the ones already written are put back from the copy. */
using GfxTileHook = std::function<void(const SxRect& enlarged)>;
juce::Result runFilterChainTiled(SxImageRgbaBytes& image, GfxInput* first, GfxOutput* last, float margin,
                                 int requestedTileSize, const GfxTileHook& onTile = {});

/** columns = ceil(width / tileSize), rows = ceil(height / tileSize). */
void getTileCounts(float width, float height, int tileSize, int& columns, int& rows);

/** The inclusive pixel bounds of a tile, clipped at the image's right and bottom edges. */
SxRect getTileBounds(float width, float height, int tileSize, int column, int row);

/** The tile enlarged by margin on every side and clipped to the image, and how far it reaches
    beyond the tile's interior on each side. */
void getTileBoundsWithMargin(float width, float height, int tileSize, int column, int row, int margin, SxRect& enlarged,
                             GfxTileMargins& margins);

/** Copies the interior of an enlarged tile's pixels (rowBytes per row) into the image. */
void copyTileInterior(SxImageRgbaBytes& image, const uint8_t* tilePixels, unsigned int rowBytes, const SxRect& enlarged,
                      const GfxTileMargins& margins);

/** Copies width * 4 bytes per image row from pixels, advancing rowBytes per row. */
void copyBufferIntoImage(SxImageRgbaBytes& image, const uint8_t* pixels, unsigned int rowBytes);

/** The same for the image rows firstRow to lastRow, read from the same rows of pixels. */
void copyBufferRowsIntoImage(SxImageRgbaBytes& image, const uint8_t* pixels, unsigned int rowBytes, int firstRow,
                             int lastRow);

/** Copies successive rows of pixels into the image rectangle (inclusive bounds, inside the image). */
void copyBufferRectIntoImage(SxImageRgbaBytes& image, const uint8_t* pixels, unsigned int rowBytes, float left,
                             float top, float right, float bottom);

/** A framebuffer with a linear, clamp-to-edge RGBA texture of the size as its colour attachment,
    cleared to transparent black; framebuffer 0 is bound again afterwards. The caller owns both (also
    after a failure). False, reported, when the framebuffer is incomplete. */
bool makeFramebufferWithTexture(GLuint& framebuffer, GLuint& texture, int width, int height);

/** Sends the whole image through a pass-through filter and back, in one piece (no tiling), under
    gpuRenderLock (never the message-thread lock: see the lock order in GfxOpenGLESContext.h). On a
    failure the image is left as it was. */
juce::Result copyImageThroughGpu(SxImageRgbaBytes& image);
