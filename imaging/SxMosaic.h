#pragma once
// A mosaic of tiles: a grid (squares, hexagons, octagons with diamonds, or triangles) laid over
// the image has its vertices pulled toward strong edges, tiles that a strong edge crosses near their
// centre are split in two along it, every tile (or half) is shrunk about its centre to leave a gap
// and filled with its average colour (or the image under it), lit along its edges by a light from
// the top left.
//
// Settings are made per run. Random draws come from a process-wide counter that is never reset (so
// two runs on one image may differ), taken through coordinateRandom, so runs on different images
// may overlap.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPoint.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

/** How the grid is laid: square tiles, hexagons (two per cell), regular octagons with the diamonds
    between them (two of each per cell) or triangles (four per cell). */
enum class MosaicTileType
{
    squares = 0,
    hexagons = 1,
    octagonsAndSquares = 2,
    triangles = 3
};

/** A smooth surface lights each edge by its distance; a rough one shortens every distance by a
    random fraction of itself, speckling the light. */
enum class MosaicSurface
{
    smooth = 0,
    rough = 1
};

/** Everything a run reads, with the values a fresh record holds. mosaicFilter starts from these
    and lays square tiles, one sample per pixel and no colour variation. */
struct MosaicSettings
{
    float tileSize = 15.0f;
    float tileHeight = 4.0f; ///< width of the lit band along each edge
    float tileSpacing = 1.0f;
    float tileNeatness = 0.65f;
    bool allowSplit = true;
    float lightDirectionDegrees = 135.0f;
    float colourVariation = 0.2f; ///< the share of tiles whose colour is lightened by up to 127
    bool antialiasing = true;     ///< 3 x 3 samples per pixel along tile edges
    bool colourAveraging = true;  ///< off: tiles light the image's own pixels
    MosaicTileType tileType = MosaicTileType::hexagons;
    MosaicSurface tileSurface = MosaicSurface::smooth;
    uint32_t groutColour = 0; ///< packed
    bool tileMaskFlag = true; ///< tiles drawn opaque black instead of their colour
};

/** Tile sizes are kept to 4 .. maxMosaicTileSize. */
constexpr float maxMosaicTileSize = 65536.0f;

/** Counts every random draw of every mosaic run; the next draw takes coordinateRandom(count, 0). */
extern std::atomic<uint32_t> mosaicDrawCounter;

/** The mosaic, in place. size below 4 acts as 4 (above maxMosaicTileSize as that); spacing is the gap between tiles
   (above half the size, tiles are half size); neatness 1 keeps the square grid, 0 lets vertices move half a tile toward
   edges. With a tile mask (cleared first, any size: drawn over its overlap) every tile is filled with 255. With the
   flag every tile is drawn opaque black. Gaps keep the image. */
void mosaicFilter(SxImageRgbaBytes& image, SxImageAlphaByte* tileMask, int tileSize, int tileSpacing, float neatness,
                  uint8_t tileMaskFlag);

/** The mosaic with every setting as given (the tile size kept to 4 .. maxMosaicTileSize). */
void mosaicFilterWith(SxImageRgbaBytes& image, SxImageAlphaByte* tileMask, const MosaicSettings& settings);

//==================================================================================================
// Steps of the run, for tests.

/** Horizontal (or vertical) Gaussian derivative of each channel at sigma: half-width 3, integer
    weights; the smoothing pass and the derivative pass (plus 128), each clamped to bytes and edges
    repeated. channels holds four masks of the image's size (A, R, G, B). */
void gaussianDerivativeImage(const SxImageRgbaBytes& image, float sigma, bool horizontal,
                             std::vector<SxImageAlphaByte>& channels);

/** Per pixel, the channel value farthest from 128 (the first on ties). */
void strongestChannelDeviation(const std::vector<SxImageAlphaByte>& channels, SxImageAlphaByte& out);

/** Horizontal and vertical gradients (about 128) and their magnitude (5 on the image border). */
void findMosaicGradients(const SxImageRgbaBytes& image, SxImageAlphaByte& horizontal, SxImageAlphaByte& vertical,
                         SxImageAlphaByte& magnitude);

/** Keeps the part of the polygon where dx (y - py) - dy (x - px) >= 0, at most 12 vertices. */
std::vector<SxPoint> clipPolygonToHalfPlane(const std::vector<SxPoint>& polygon, SxPoint through, SxPoint direction);

/** The inclusive-exclusive pixel spans (row y: first <= x < last) of a polygon with truncated
    vertices, crossings taken at the middle of each row. rows[i] is row firstRow + i. Only rows
    clipTop .. clipBottom - 1 are kept, so a far-reaching polygon costs no memory beyond them. */
struct TileSpans
{
    int firstRow = 0;
    std::vector<std::pair<int, int>> rows;
};
TileSpans scanConvertTile(const std::vector<SxPoint>& polygon, int clipTop = INT_MIN, int clipBottom = INT_MAX);

/** The tiles of the grid the settings' tile type and size lay over an image of this size, before
    any vertex moves toward an edge: corners clockwise on the screen, the image covered once. */
std::vector<std::vector<SxPoint>> mosaicGridTiles(const MosaicSettings& settings, int width, int height);
