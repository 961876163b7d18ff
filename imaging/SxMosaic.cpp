// The mosaic tile filter.
#include "imaging/SxMosaic.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxRandom.h"
#include "imaging/SxRegions.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Numbers the random draws of the whole process. A filter run does not reset it, so vertex shifts
// and colour variation depend on how many draws came before, and equal runs repeat only from an
// equal counter value.
std::atomic<uint32_t> mosaicDrawCounter{0};

namespace
{
constexpr int kernelHalfWidth = 3;
// Bounds the clipped polygons and the lit edges. The layouts below have at most 8 corners a tile,
// and cutting a convex tile with a line adds at most one.
constexpr size_t maxTileVertices = 12;

/** A size of 4 .. maxMosaicTileSize (not a number acts as 4): larger sizes would overflow the
    grid's integer positions. */
float usableTileSize(float size)
{
    return size >= 4.0f ? std::min(size, maxMosaicTileSize) : 4.0f;
}

// fetch_add returns the old value, so the first draw after 0 is number 1. The order is relaxed
// because only the uniqueness of the number matters, not its order against other memory.
float nextDraw()
{
    const uint32_t n = mosaicDrawCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return coordinateRandom(int(n), 0);
}

// Seven whole-number weights and what their sum is divided by. A derivative kernel has its results
// moved up by 128, so that negative slopes fit into a byte.
struct Kernel
{
    int weights[2 * kernelHalfWidth + 1] = {};
    int divisor = 1;
    bool derivative = false;
};

// For sigma 1 the weights are 2, 34, 154, 255, 154, 34, 2 and the divisor is their sum, 635.
// Dividing by the truncated weights' own sum keeps a flat area at exactly its value.
Kernel smoothingKernel(float sigma)
{
    Kernel k;
    k.divisor = 0;
    for (int i = -kernelHalfWidth; i <= kernelHalfWidth; ++i)
    {
        const float g = float(std::exp(-double(i * i) / (2.0 * double(sigma) * double(sigma))));
        k.weights[i + kernelHalfWidth] = int(255.0f * g);
        k.divisor += k.weights[i + kernelHalfWidth];
    }
    k.divisor = std::max(k.divisor, 1);
    return k;
}

// For sigma 1 the weights are -8, -69, -154, 0, 154, 69, 8 and the divisor is 462, twice the
// positive half. A flat area sums to 0 and gives 128; a full step from 0 to 255 gives 231 * 255 /
// 462 = 127, stored as 255, and the opposite step gives 1.
Kernel derivativeKernel(float sigma)
{
    Kernel k;
    k.derivative = true;
    k.divisor = 0;
    for (int i = -kernelHalfWidth; i <= kernelHalfWidth; ++i)
    {
        const float g = float(std::exp(-double(i * i) / (2.0 * double(sigma) * double(sigma))));
        k.weights[i + kernelHalfWidth] = int(255.0f * g * float(i) / (sigma * sigma));
        if (i > 0)
            k.divisor += 2 * k.weights[i + kernelHalfWidth];
    }
    k.divisor = std::max(k.divisor, 1);
    return k;
}

/** One pass over a plane of bytes: along columns (vertical) or rows, edges repeated. */
void kernelPass(const SxImageAlphaByte& in, SxImageAlphaByte& out, const Kernel& k, bool alongColumns)
{
    // The bands read rows that other bands would write, so in and out must be different planes.
    const int w = in.width, h = in.height;
    runInBands(h, sxMinRowsPerBand(w),
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       uint8_t* o = out.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           int sum = 0;
                           for (int i = -kernelHalfWidth; i <= kernelHalfWidth; ++i)
                           {
                               const int sx = alongColumns ? x : std::clamp(x + i, 0, w - 1);
                               const int sy = alongColumns ? std::clamp(y + i, 0, h - 1) : y;
                               sum += k.weights[i + kernelHalfWidth] * int(in.getLinePointer(sy)[sx]);
                           }
                           // Integer division drops the fraction toward zero, so rising and
                           // falling slopes of equal size end up equally far from 128.
                           int v = sum / k.divisor;
                           if (k.derivative)
                               v += 128;
                           o[x] = uint8_t(std::clamp(v, 0, 255));
                       }
                   }
               });
}

/** A corner of a tile: vertex k of the cell di rows and dj columns from the tile's own. */
struct VertexRef
{
    int di, dj, k;
};

/** How a tile type lays its grid: the cell size, the vertices each cell holds (offsets from the
    cell's origin) and the tiles each cell makes from them, corners clockwise on the screen so that
    every edge normal points into the tile. */
struct GridLayout
{
    float cellWidth = 1.0f, cellHeight = 1.0f;
    std::vector<SxPoint> vertexOffsets;
    std::vector<std::vector<VertexRef>> tiles;
};

GridLayout gridLayout(MosaicTileType type, float tileSize)
{
    // The fraction of the tile size is dropped, so the cell measures below derive from a whole e.
    const float e = float(int(tileSize));
    GridLayout layout;
    switch (type)
    {
    case MosaicTileType::squares:
    {
        // The single vertex sits in the middle of its cell, so tiles straddle cell borders: for e
        // 20 the tile of cell 0 spans 10 to 30. Cell -1 supplies the tile from -10 to 10 that
        // covers the image's edge.
        const float half = float(int(e) / 2);
        layout.cellWidth = layout.cellHeight = e;
        layout.vertexOffsets = {{half, half}};
        layout.tiles = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
        break;
    }
    case MosaicTileType::hexagons:
    {
        // Pointed-top hexagons e across the flats (side r); a cell e wide and 3r high holds one at
        // its origin and one at (e / 2, 1.5 r), and four vertices.
        const float r = e / std::sqrt(3.0f);
        layout.cellWidth = e;
        layout.cellHeight = 3.0f * r;
        layout.vertexOffsets = {{e / 2.0f, 0.5f * r}, {0.0f, r}, {0.0f, 2.0f * r}, {e / 2.0f, 2.5f * r}};
        // Each hexagon borrows corners from neighbouring cells, so a corner is stored once and
        // moves for all its tiles together. The first tile starts at its top corner, vertex 2 of
        // the cell above: 2r - 3r = -r.
        layout.tiles = {{{-1, 0, 2}, {-1, 0, 3}, {0, 0, 0}, {0, 0, 1}, {0, -1, 0}, {-1, -1, 3}},
                        {{0, 0, 0}, {0, 1, 1}, {0, 1, 2}, {0, 0, 3}, {0, 0, 2}, {0, 0, 1}}};
        break;
    }
    case MosaicTileType::octagonsAndSquares:
    {
        // Regular octagons e across (side a) on a square lattice, diamonds of side a between them;
        // a cell holds two octagons side by side, at its origin and at (e, 0), and eight vertices.
        const float a = e / (std::sqrt(2.0f) + 1.0f);
        // With this side, a plus the two cut corners of a / sqrt(2) each add up to e, so
        // neighbouring octagons share full sides.
        layout.cellWidth = 2.0f * e;
        layout.cellHeight = e;
        // Stores just four corners for each octagon, along its top and right; the others belong to
        // the neighbours below and to the left.
        for (const float dx : {0.0f, e})
            for (const SxPoint p :
                 {SxPoint(-a / 2, -e / 2), SxPoint(a / 2, -e / 2), SxPoint(e / 2, -a / 2), SxPoint(e / 2, a / 2)})
                layout.vertexOffsets.emplace_back(p.x + dx, p.y);
        layout.tiles = {{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {1, 0, 1}, {1, 0, 0}, {0, -1, 7}, {0, -1, 6}},
                        {{0, 0, 4}, {0, 0, 5}, {0, 0, 6}, {0, 0, 7}, {1, 0, 5}, {1, 0, 4}, {0, 0, 3}, {0, 0, 2}},
                        {{0, 0, 3}, {1, 0, 4}, {1, 0, 2}, {1, 0, 1}},
                        {{0, 0, 7}, {1, 1, 0}, {1, 0, 6}, {1, 0, 5}}};
        break;
    }
    case MosaicTileType::triangles:
    {
        // Triangles of side e in rows h high; a cell e wide holds two rows, the second shifted by
        // half a side, so two vertices and four triangles.
        const float h = e * std::sqrt(3.0f) / 2.0f;
        layout.cellWidth = e;
        layout.cellHeight = 2.0f * h;
        layout.vertexOffsets = {{0.0f, 0.0f}, {e / 2.0f, h}};
        layout.tiles = {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                        {{0, 0, 0}, {0, 0, 1}, {0, -1, 1}},
                        {{0, 0, 1}, {1, 1, 0}, {1, 0, 0}},
                        {{0, -1, 1}, {0, 0, 1}, {1, 0, 0}}};
        break;
    }
    }
    return layout;
}

// The state of one run, filled in a fixed order: settings, gradient planes, grid, moved vertices,
// light and scale, and then the tiles. The layout and the cell counts must be set before a vertex
// is looked up. The image and the mask are borrowed.
struct MosaicWork
{
    MosaicSettings settings;
    SxImageRgbaBytes& image;
    SxImageAlphaByte* mask = nullptr;
    SxImageAlphaByte horizontal, vertical, magnitude;
    GridLayout layout;
    int rows = 0, columns = 0; ///< cells; vertex cells run from -1 to rows (columns) inclusive
    std::vector<SxPoint> grid;
    float lightX = 0.0f, lightY = 0.0f;
    float tileScale = 1.0f;
    // Carried from tile to tile on purpose: a tile that covers no pixel is painted with the colour
    // before it.
    int colour[4] = {0, 0, 0, 0}; ///< the last average colour, A, R, G, B
    static constexpr uint32_t highlightColour = 0xffffffffu;

    explicit MosaicWork(SxImageRgbaBytes& target)
        : image(target), horizontal(target.width, target.height), vertical(target.width, target.height),
          magnitude(target.width, target.height)
    {
    }

    // Cells are stored from -1 on, hence the + 1 on both and rows of columns + 2 cells. With 5
    // columns and one vertex a cell, cell (0, 0) is entry 1 * 7 + 1 = 8. Out-of-grid cells are not
    // caught here, so holdsCell has to be asked first.
    size_t vertexIndex(int i, int j, int k) const
    {
        const size_t perCell = layout.vertexOffsets.size();
        return (size_t(i + 1) * size_t(columns + 2) + size_t(j + 1)) * perCell + size_t(k);
    }

    bool holdsCell(int i, int j) const { return i >= -1 && i <= rows && j >= -1 && j <= columns; }

    template <typename Visit> void forTilePixels(const std::vector<SxPoint>& polygon, Visit visit) const
    {
        // The scan conversion limits the rows, and the columns are limited here. A span's end is
        // exclusive, so two tiles sharing an edge do not both claim its pixels.
        const TileSpans spans = scanConvertTile(polygon, 0, image.height);
        for (size_t r = 0; r < spans.rows.size(); ++r)
        {
            const int y = spans.firstRow + int(r);
            if (y < 0 || y >= image.height)
                continue;
            const int from = std::max(spans.rows[r].first, 0), to = std::min(spans.rows[r].second, image.width);
            for (int x = from; x < to; ++x)
                visit(x, y);
        }
    }

    /** The pixels a fill reaches with their coverage (0..255): every scanned pixel fully, or with
        antialiasing the share of a 3 x 3 grid of samples inside the polygon (even-odd). */
    template <typename Visit> void forCoveredPixels(const std::vector<SxPoint>& polygon, Visit visit) const
    {
        if (!settings.antialiasing)
        {
            forTilePixels(polygon, [&](int x, int y) { visit(x, y, 255); });
            return;
        }
        if (polygon.empty())
            return;
        float minX = polygon[0].x, maxX = minX, minY = polygon[0].y, maxY = minY;
        for (const SxPoint& p : polygon)
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(image.width - 1, int(std::floor(maxX)));
        const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(image.height - 1, int(std::floor(maxY)));
        if (x0 > x1 || y0 > y1)
            return;
        std::vector<int> samples(size_t(x1 - x0 + 1));
        std::vector<float> crossings;
        const size_t n = polygon.size();
        for (int y = y0; y <= y1; ++y)
        {
            std::fill(samples.begin(), samples.end(), 0);
            for (int t = 0; t < 3; ++t)
            {
                // The three sample lines lie at 1/6, 3/6 and 5/6 of the pixel's height, and the
                // samples across are spaced the same way.
                const float sy = float(y) + (float(t) + 0.5f) / 3.0f;
                crossings.clear();
                for (size_t i = 0; i < n; ++i)
                {
                    const SxPoint& a = polygon[i];
                    const SxPoint& b = polygon[(i + 1) % n];
                    // Counts an end exactly on the line as above it, so a corner shared by two
                    // edges is not crossed twice. A horizontal edge never passes the test, which
                    // keeps the division from dividing by zero.
                    if ((a.y <= sy) != (b.y <= sy))
                        crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
                }
                std::sort(crossings.begin(), crossings.end());
                // The sorted crossings are taken in pairs, inside between the first and second,
                // outside until the third. The pixel range is a loose bound; each sample is then
                // tested on its own.
                for (size_t c = 0; c + 1 < crossings.size(); c += 2)
                {
                    const float from = crossings[c], to = crossings[c + 1];
                    const int first = std::max(x0, int(std::floor(from))), last = std::min(x1, int(std::floor(to)));
                    for (int x = first; x <= last; ++x)
                        for (int s = 0; s < 3; ++s)
                        {
                            const float sx = float(x) + (float(s) + 0.5f) / 3.0f;
                            samples[size_t(x - x0)] += sx >= from && sx < to ? 1 : 0;
                        }
                }
            }
            // Nine samples give 255 and four give 4 * 255 / 9 = 113. Pixels without a sample
            // inside are not visited, so thin slivers may leave them untouched.
            for (int x = x0; x <= x1; ++x)
                if (const int covered = samples[size_t(x - x0)]; covered > 0)
                    visit(x, y, covered * 255 / 9);
        }
    }
};

void createGrid(MosaicWork& work)
{
    work.layout = gridLayout(work.settings.tileType, work.settings.tileSize);
    const GridLayout& layout = work.layout;
    // Rounds up so that a partial cell at the right or bottom still counts: 105 pixels over cells
    // of 20 make 6.
    const auto cellsOver = [](int extent, float cell) { return int(std::ceil(float(extent) / cell)); };
    work.rows = cellsOver(work.image.height, layout.cellHeight);
    work.columns = cellsOver(work.image.width, layout.cellWidth);
    if (work.settings.tileType != MosaicTileType::squares)
    {
        // Their tiles reach a part of a cell beyond their own: one more row and column keeps the
        // far edges covered.
        ++work.rows;
        ++work.columns;
    }
    // Two more cells each way than rows and columns: one before the image and one after, which
    // hold the corners of the edge tiles.
    work.grid.assign(size_t(work.rows + 2) * size_t(work.columns + 2) * layout.vertexOffsets.size(), SxPoint());
    for (int i = -1; i <= work.rows; ++i)
        for (int j = -1; j <= work.columns; ++j)
            for (size_t k = 0; k < layout.vertexOffsets.size(); ++k)
                work.grid[work.vertexIndex(i, j, int(k))] =
                    SxPoint(float(j) * layout.cellWidth + layout.vertexOffsets[k].x,
                            float(i) * layout.cellHeight + layout.vertexOffsets[k].y);
}

/** Calls visit(polygon) for every tile whose corners all lie in the grid, cells in row order. */
template <typename Visit> void forGridTiles(const MosaicWork& work, Visit visit)
{
    // One buffer serves all tiles, so the polygon handed to visit is valid during the call and has
    // to be copied to be kept.
    std::vector<SxPoint> polygon;
    for (int i = -1; i <= work.rows; ++i)
        for (int j = -1; j <= work.columns; ++j)
            for (const std::vector<VertexRef>& tile : work.layout.tiles)
            {
                polygon.clear();
                for (const VertexRef& corner : tile)
                {
                    // A tile at the rim that needs a corner beyond the grid is left out whole: the
                    // short polygon fails the size check below.
                    if (!work.holdsCell(i + corner.di, j + corner.dj))
                        break;
                    polygon.push_back(work.grid[work.vertexIndex(i + corner.di, j + corner.dj, corner.k)]);
                }
                if (polygon.size() == tile.size())
                    visit(polygon);
            }
}

void localizeGridVertices(MosaicWork& work)
{
    const int W = work.image.width, H = work.image.height;
    // The width of the area in which a vertex may move. Tile size 20 at neatness 0.5 gives u 10,
    // half 5 and span 10, so pixels from x - 5 to x + 5 are searched; neatness 1 leaves a single
    // pixel.
    const float u = (1.0f - work.settings.tileNeatness) * float(int(work.settings.tileSize));
    const int half = int(u / 2.0f), span = int(u);
    for (SxPoint& v : work.grid)
    {
        // Both numbers are drawn for every vertex, even one that then snaps to an edge, so the
        // draw count depends on the grid and not on the picture.
        const float rx = nextDraw(), ry = nextDraw();
        // Taken before v is replaced, since the search must be centred on the vertex's regular
        // place.
        const int x = int(v.x), y = int(v.y);
        const int x0 = std::clamp(x - half, 0, W - 1), x1 = std::clamp(x - half + span, 0, W - 1);
        const int y0 = std::clamp(y - half, 0, H - 1), y1 = std::clamp(y - half + span, 0, H - 1);
        // A fallback position, kept when no pixel of the search area beats its first one, as in a
        // flat region.
        v = SxPoint(float(int(float(int(rx - u / 2.0f)) + v.x)), float(int(float(int(ry - u / 2.0f)) + v.y)));
        int best = work.magnitude.getLinePointer(y0)[x0];
        for (int yy = y0; yy <= y1; ++yy)
        {
            const uint8_t* row = work.magnitude.getLinePointer(yy);
            // The test is strict, so among equally strong pixels the first in row order wins. The
            // vertex lands on that pixel, and tile corners thereby follow edges in the picture.
            for (int xx = x0; xx <= x1; ++xx)
                if (row[xx] > best)
                {
                    best = row[xx];
                    v = SxPoint(float(xx), float(yy));
                }
        }
    }
}

SxPoint polygonCentre(const std::vector<SxPoint>& polygon)
{
    SxPoint c;
    for (const SxPoint& p : polygon)
    {
        c.x += p.x;
        c.y += p.y;
    }
    // The mean of the corners, not the centre of the area; the lower bound of 1 avoids dividing by
    // zero for an empty polygon.
    const float n = float(std::max<size_t>(polygon.size(), 1));
    return {c.x / n, c.y / n};
}

void averageTileColour(MosaicWork& work, const std::vector<SxPoint>& polygon, int variation)
{
    int64_t sums[4] = {0, 0, 0, 0};
    int64_t count = 0;
    // Reads the image as it is now, so this has to run before the tile itself is filled.
    work.forTilePixels(polygon,
                       [&](int x, int y)
                       {
                           const uint8_t* p = work.image.getLinePointer(y) + size_t(x) * 4;
                           for (int c = 0; c < 4; ++c)
                               sums[c] += p[c];
                           ++count;
                       });
    if (count == 0)
        return; // the previous tile's colour stays
    for (int c = 0; c < 4; ++c)
        work.colour[c] = std::clamp(int(sums[c] / count) + variation, 0, 255);
}

std::vector<SxPoint> scalePolygonAbout(const std::vector<SxPoint>& polygon, SxPoint centre, float scale)
{
    // Pulls the corners toward the centre, which opens the gap between tiles: at scale 0.9 a
    // corner 10 pixels away moves to 9.
    std::vector<SxPoint> out;
    out.reserve(polygon.size());
    for (const SxPoint& p : polygon)
        out.emplace_back(centre.x + (p.x - centre.x) * scale, centre.y + (p.y - centre.y) * scale);
    return out;
}

// A point on an edge, the unit normal pointing into the tile, and how strongly that normal agrees
// with the light, negative when it faces against it.
struct LitEdge
{
    float baseX, baseY, normalX, normalY, light;
};

std::vector<LitEdge> litEdges(const MosaicWork& work, const std::vector<SxPoint>& polygon)
{
    std::vector<LitEdge> edges;
    for (size_t i = 0; i < polygon.size() && i < maxTileVertices; ++i)
    {
        const SxPoint& a = polygon[i];
        const SxPoint& b = polygon[(i + 1) % polygon.size()];
        // Truncates corners as scanConvertTile does, so the light is measured from the edges that
        // bound the plain fill.
        const float xa = float(int(a.x)), ya = float(int(a.y)), xb = float(int(b.x)), yb = float(int(b.y));
        const float length = std::hypot(xb - xa, yb - ya);
        LitEdge e{xa, ya, 0.0f, 0.0f, 0.0f};
        // An edge of no length keeps a zero normal and zero light. It stays in the list and adds
        // nothing, though it still uses up a draw on rough tiles.
        if (length > 0.0f)
        {
            e.normalX = (ya - yb) / length;
            e.normalY = (xb - xa) / length;
        }
        e.light = e.normalX * work.lightX + e.normalY * work.lightY;
        edges.push_back(e);
    }
    return edges;
}

/** The light at a pixel: each edge lights a band tileHeight wide. On a rough surface every edge
    distance is first shortened by a random fraction of itself (one draw per edge). */
float tileSpecularContribution(const std::vector<LitEdge>& edges, float tileHeight, bool rough, int x, int y)
{
    // Taking the pixel's draws at once leaves the counter as one draw at a time would.
    const uint32_t firstDraw =
        rough ? mosaicDrawCounter.fetch_add(uint32_t(edges.size()), std::memory_order_relaxed) + 1 : 0;
    float sum = 0.0f;
    for (size_t i = 0; i < edges.size(); ++i)
    {
        const LitEdge& e = edges[i];
        // The distance to the endless line through the edge, so at a corner both neighbouring
        // edges contribute.
        float d = std::fabs((float(x) - e.baseX) * e.normalX + (float(y) - e.baseY) * e.normalY);
        if (rough)
            d -= d * coordinateRandom(int(firstDraw + uint32_t(i)), 0);
        // Full light within one pixel, then a linear fall to 0 at tileHeight: for height 4 a
        // distance of 1 gives 0.75 of the light and a distance of 3 gives 0.25.
        if (d < 1.0f)
            sum += e.light;
        else if (d <= tileHeight)
            sum += e.light * (1.0f - d / tileHeight);
    }
    return sum / 4.0f;
}

/** Fills the (shrunk) polygon, lit along its edges: with the tile's average colour, or with the
    image's own pixels plus the colour variation when averaging is off. */
void fillTile(MosaicWork& work, const std::vector<SxPoint>& polygon, int variation)
{
    const std::vector<LitEdge> edges = litEdges(work, polygon);
    const SxPixel grout = SxPixel::fromPacked(work.settings.groutColour);
    const SxPixel highlight = SxPixel::fromPacked(MosaicWork::highlightColour);
    const int groutChannels[4] = {grout.a, grout.r, grout.g, grout.b};
    const int highlightChannels[4] = {highlight.a, highlight.r, highlight.g, highlight.b};
    const bool rough = work.settings.tileSurface == MosaicSurface::rough;
    const bool fromImage = !work.settings.colourAveraging;
    // The image's own pixels blend with the grout over 256, the average colour over 255.
    const int blendScale = fromImage ? 256 : 255;
    work.forCoveredPixels(
        polygon,
        [&](int x, int y, int coverage)
        {
            uint8_t* p = work.image.getLinePointer(y) + size_t(x) * 4;
            // Every pixel reached is overwritten whole, whatever its coverage, and no light is
            // worked out, so rough tiles take no draws in this mode.
            if (work.settings.tileMaskFlag)
            {
                sxStorePacked(p, sxPackColour(255, 0, 0, 0));
                return;
            }
            const float k = tileSpecularContribution(edges, work.settings.tileHeight, rough, x, y);
            for (int c = 0; c < 4; ++c)
            {
                // Each channel is read just before it is overwritten, so a pixel's own value is
                // still there when averaging is off.
                const int channel = fromImage ? std::clamp(int(p[c]) + variation, 0, 255) : work.colour[c];
                // Negative light pulls the channel toward the grout, positive light toward the
                // highlight. A channel of 200 becomes 150 at k -0.5 over grout 100, and 227 at k
                // 0.5, as 55 * 0.5 is cut to 27.
                const int v = k < 0.0f ? channel + int(float(channel - groutChannels[c]) * k)
                                       : channel + int(float(highlightChannels[c] - channel) * k);
                // A partly covered pixel is mixed with the grout colour and not with what the
                // image held there, so the tile's rim fades into the gap.
                p[c] = uint8_t(
                    std::clamp((groutChannels[c] * (blendScale - coverage) + v * coverage) / blendScale, 0, 255));
            }
        });
    // The mask receives the shrunk polygon, so the gaps between tiles stay out of it.
    if (work.mask != nullptr)
        fillPolygonMask(*work.mask, polygon, 1.0f);
}

void renderPiece(MosaicWork& work, const std::vector<SxPoint>& polygon, SxPoint centre, int variation)
{
    // The average is taken over the full piece, the fill over the shrunk one, so pixels of the
    // future gap count in the colour too.
    if (work.settings.colourAveraging)
        averageTileColour(work, polygon, variation);
    fillTile(work, scalePolygonAbout(polygon, centre, work.tileScale), variation);
}

void processTilePolygon(MosaicWork& work, const std::vector<SxPoint>& polygon, bool colourVaries)
{
    // The first number is drawn only for a tile whose colour varies and the second for every tile,
    // so a tile moves the counter by two or one here.
    const float e = colourVaries ? nextDraw() : 0.0f;
    const float f = nextDraw();
    int variation = int(127.0f * e);
    if (2.0f * f == 0.0f)
        variation = -variation;

    // The tile's edge direction: the mean gradient of its strong-edge pixels.
    int64_t total = 0, strong = 0;
    double sumGx = 0, sumGy = 0, sumX = 0, sumY = 0;
    work.forTilePixels(polygon,
                       [&](int x, int y)
                       {
                           ++total;
                           // Magnitudes are whole numbers, so this means 6 and more. The image's
                           // outermost pixels are set to 5 in findMosaicGradients and never count
                           // as strong.
                           if (work.magnitude.getLinePointer(y)[x] > 5.5f)
                           {
                               ++strong;
                               sumGx += work.horizontal.getLinePointer(y)[x];
                               sumGy += work.vertical.getLinePointer(y)[x];
                               sumX += x;
                               sumY += y;
                           }
                       });
    // The neutral gradient stands when a tenth or less of the pixels are strong. It makes m 0
    // below, so such a tile stays whole and the division by m is not reached.
    float gx = 128.0f, gy = 128.0f, lx = 0.0f, ly = 0.0f;
    if (total > 0 && double(strong) > 0.1 * double(total))
    {
        gx = float(sumGx / double(strong));
        gy = float(sumGy / double(strong));
        lx = float(sumX / double(strong));
        ly = float(sumY / double(strong));
    }
    const SxPoint c = polygonCentre(polygon);
    // The length of the mean gradient: edges facing opposite ways cancel out, so a large m means
    // that the tile's edge pixels agree on one direction.
    const float m = std::hypot(gx - 128.0f, gy - 128.0f);
    const float d = std::hypot(lx - c.x, ly - c.y);
    // The edge also has to pass near the middle: d must be under a quarter of the tile size, 5
    // pixels for size 20. An edge near the rim would cut off a thin sliver.
    if (!(m > 5.5f && d * 2.0f / work.settings.tileSize < 0.5f && work.settings.allowSplit))
    {
        renderPiece(work, polygon, c, variation);
        return;
    }

    // Split along the edge: two halves a spacing apart, each coloured and lit on its own.
    const float s = work.settings.tileSpacing / (2.0f * work.tileScale);
    // Corners relative to the tile's centre, so that the two cutting lines can be given as offsets
    // from the origin.
    std::vector<SxPoint> moved;
    for (const SxPoint& p : polygon)
        moved.emplace_back(p.x - c.x, p.y - c.y);
    const float nx = (gx - 128.0f) / m, ny = (gy - 128.0f) / m;
    // The first half keeps the points at most -s along the gradient, the second those at least s,
    // and the strip between becomes the gap. Dividing by tileScale makes up for the later
    // shrinking: spacing 2 at scale 0.9 gives s 1.11, which shrinks back to 1 on each side.
    const std::vector<SxPoint> halves[2] = {clipPolygonToHalfPlane(moved, {-s * nx, -s * ny}, {-ny, nx}),
                                            clipPolygonToHalfPlane(moved, {s * nx, s * ny}, {ny, -nx})};
    for (const std::vector<SxPoint>& half : halves)
    {
        // A half has no corners when the tile does not reach past its cutting line.
        if (half.empty())
            continue;
        std::vector<SxPoint> back;
        for (const SxPoint& p : half)
            back.emplace_back(p.x + c.x, p.y + c.y);
        // Both halves shrink about the whole tile's centre, not their own, which keeps the gap
        // between them straight and of the intended width.
        renderPiece(work, back, c, variation);
    }
}

void renderMosaicGrid(MosaicWork& work)
{
    const int cells = (work.rows + 1) * (work.columns + 1);
    // Tiles are rendered one after another: they read and write the same image, share the last
    // average colour and take numbered draws, so another order would give other pixels.
    forGridTiles(work,
                 [&](const std::vector<SxPoint>& polygon)
                 {
                     const float v = nextDraw();
                     // Compares a draw with the wanted share of cells: 36 cells at variation 0.5
                     // give 18, so draws under 0.5 make a tile vary. At 0 the right side is 0.
                     const bool varies = v * float(cells) < float(int(float(cells) * work.settings.colourVariation));
                     processTilePolygon(work, polygon, varies);
                 });
}
} // namespace

void gaussianDerivativeImage(const SxImageRgbaBytes& image, float sigma, bool horizontal,
                             std::vector<SxImageAlphaByte>& channels)
{
    // Cleared first, so the caller can pass the same vector again for the other direction.
    channels.clear();
    const Kernel smooth = smoothingKernel(sigma), derive = derivativeKernel(sigma);
    for (int c = 0; c < 4; ++c)
    {
        SxImageAlphaByte plane(image.width, image.height);
        image.copyChannelTo(plane, c);
        SxImageAlphaByte columnPass(image.width, image.height);
        // The two-dimensional filter is split into a pass along the columns and one along the
        // rows. The derivative runs along the wanted direction and the smoothing across it, which
        // dampens noise without blurring the slope itself.
        kernelPass(plane, columnPass, horizontal ? smooth : derive, true);
        // The plane is no longer needed as input at this point, so it takes the result of the
        // second pass.
        kernelPass(columnPass, plane, horizontal ? derive : smooth, false);
        channels.emplace_back(plane);
    }
}

void strongestChannelDeviation(const std::vector<SxImageAlphaByte>& channels, SxImageAlphaByte& out)
{
    const size_t n = size_t(out.width) * size_t(out.height);
    for (size_t i = 0; i < n; ++i)
    {
        // Needs at least one channel, each with the pixel layout of out.
        int best = channels[0].data[i];
        for (size_t c = 1; c < channels.size(); ++c)
            if (std::abs(int(channels[c].data[i]) - 128) > std::abs(best - 128))
                best = channels[c].data[i];
        out.data[i] = uint8_t(best);
    }
}

void findMosaicGradients(const SxImageRgbaBytes& image, SxImageAlphaByte& horizontal, SxImageAlphaByte& vertical,
                         SxImageAlphaByte& magnitude)
{
    // The three output planes have to be of the image's size. Both directions are complete before
    // the magnitudes are computed from them.
    std::vector<SxImageAlphaByte> channels;
    gaussianDerivativeImage(image, 1.0f, true, channels);
    strongestChannelDeviation(channels, horizontal);
    gaussianDerivativeImage(image, 1.0f, false, channels);
    strongestChannelDeviation(channels, vertical);
    const int w = image.width, h = image.height;
    runInBands(h, sxMinRowsPerBand(w),
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       const uint8_t* hr = horizontal.getLinePointer(y);
                       const uint8_t* vr = vertical.getLinePointer(y);
                       uint8_t* out = magnitude.getLinePointer(y);
                       for (int x = 0; x < w; ++x)
                       {
                           if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                           {
                               // The border is given a weak fixed value below the 5.5 that
                               // processTilePolygon asks for, so the picture's rim is not taken
                               // for an edge.
                               out[x] = 5;
                               continue;
                           }
                           const float dv = float(vr[x]) - 128.0f, dh = float(hr[x]) - 128.0f;
                           // The distance of both slopes from neutral: 30 and 40 give 50.
                           out[x] = uint8_t(std::min(255, int(std::sqrt(dv * dv + dh * dh))));
                       }
                   }
               });
}

// Walks the edges in order and emits each end point that lies inside, plus the crossing where an
// edge changes sides. The corners keep their turning direction, which litEdges needs for normals
// that point inward. A polygon wholly outside comes back empty.
std::vector<SxPoint> clipPolygonToHalfPlane(const std::vector<SxPoint>& polygon, SxPoint through, SxPoint direction)
{
    auto side = [&](const SxPoint& p) { return direction.x * (p.y - through.y) - direction.y * (p.x - through.x); };
    std::vector<SxPoint> out;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n && out.size() < maxTileVertices; ++i)
    {
        const SxPoint& a = polygon[i];
        const SxPoint& b = polygon[(i + 1) % n];
        const float sa = side(a), sb = side(b);
        // A corner exactly on the line counts as inside.
        const bool inA = sa >= 0.0f, inB = sb >= 0.0f;
        auto crossing = [&]
        {
            // Used only when the ends lie on different sides, so sa - sb is not 0 and t stays
            // within 0 to 1: for sa 3 and sb -1 the crossing is at 0.75 of the edge.
            const float t = sa / (sa - sb);
            return SxPoint(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        };
        if (inA && inB)
            out.push_back(b);
        else if (inA)
            out.push_back(crossing());
        else if (inB)
        {
            out.push_back(crossing());
            if (out.size() < maxTileVertices)
                out.push_back(b);
        }
    }
    return out;
}

TileSpans scanConvertTile(const std::vector<SxPoint>& polygon, int clipTop, int clipBottom)
{
    TileSpans spans;
    if (polygon.empty())
        return spans;
    int top = INT_MAX, bottom = INT_MIN;
    for (const SxPoint& p : polygon)
    {
        top = std::min(top, int(p.y));
        bottom = std::max(bottom, int(p.y));
    }
    spans.firstRow = std::max(top, clipTop);
    // The lowest corner's row is exclusive, like the right end of a span, so tiles stacked on each
    // other do not share a row.
    const int end = std::min(bottom, clipBottom);
    if (end <= spans.firstRow)
        return spans;
    // Start values that any real crossing replaces, so each row needs no separate flag for its
    // first edge.
    spans.rows.assign(size_t(int64_t(end) - spans.firstRow), {INT_MAX, INT_MIN});
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        int x1 = int(polygon[i].x), y1 = int(polygon[i].y);
        int x2 = int(polygon[(i + 1) % n].x), y2 = int(polygon[(i + 1) % n].y);
        // A horizontal edge adds no crossing; the edges that meet it bound the rows beside it.
        if (y1 == y2)
            continue;
        if (y1 > y2)
        {
            // Every edge is walked downward. Two tiles that share one in opposite directions
            // therefore compute the same x in each row and leave neither gap nor overlap.
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = float(x2 - x1) / float(y2 - y1);
        // Half a step in, so that x is taken at the middle of the row: an edge from (0, 0) to (10,
        // 5) has slope 2 and gives 1, 3, 5, 7, 9.
        float x = float(x1) + slope / 2.0f;
        for (int y = y1; y < y2; ++y, x += slope)
        {
            // Clipped rows are passed over inside the loop, so x keeps advancing and is right once
            // the visible rows begin.
            if (y < spans.firstRow || y >= end)
                continue;
            auto& row = spans.rows[size_t(y - spans.firstRow)];
            row.first = std::min(row.first, int(x));
            row.second = std::max(row.second, int(x));
        }
    }
    // A row that no edge reached still holds its start values and becomes an empty span.
    for (auto& row : spans.rows)
        if (row.first > row.second)
            row = {0, 0};
    return spans;
}

std::vector<std::vector<SxPoint>> mosaicGridTiles(const MosaicSettings& settings, int width, int height)
{
    std::vector<std::vector<SxPoint>> tiles;
    if (width <= 0 || height <= 0)
        return tiles;
    // Created for its size alone: the tiles are returned as laid out, without gradients, moved
    // vertices or random draws.
    SxImageRgbaBytes image(width, height);
    MosaicWork work(image);
    work.settings = settings;
    work.settings.tileSize = usableTileSize(settings.tileSize);
    createGrid(work);
    forGridTiles(work, [&](const std::vector<SxPoint>& polygon) { tiles.push_back(polygon); });
    return tiles;
}

void mosaicFilterWith(SxImageRgbaBytes& image, SxImageAlphaByte* tileMask, const MosaicSettings& settings)
{
    // Cleared before the checks, so the mask is blank even when there is no image to tile.
    if (tileMask != nullptr)
        tileMask->clearToZero();
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    MosaicWork work(image);
    work.mask = tileMask;
    work.settings = settings;
    work.settings.tileSize = usableTileSize(settings.tileSize);

    // Measured before any tile is painted, because the tiles overwrite the image that the
    // gradients come from. The vertices can be moved only once both gradients and grid exist.
    findMosaicGradients(image, work.horizontal, work.vertical, work.magnitude);
    createGrid(work);
    localizeGridVertices(work);

    const float radians = work.settings.lightDirectionDegrees * 3.1415927f / 180.0f;
    // Rows count downward, hence the differing signs. At 0 degrees the light vector is (-1, 0) and
    // favours normals pointing left, those of a tile's right edge; at 90 degrees it favours the
    // top edge.
    work.lightX = -std::cos(radians);
    work.lightY = std::sin(radians);
    // Size 20 with spacing 2 shrinks tiles to 0.9. Spacings over half the size stop at 0.5, which
    // also keeps the division by tileScale in the splitting away from 0.
    work.tileScale = work.settings.tileSpacing > work.settings.tileSize / 2.0f
                         ? 0.5f
                         : 1.0f - work.settings.tileSpacing / work.settings.tileSize;
    renderMosaicGrid(work);
}

void mosaicFilter(SxImageRgbaBytes& image, SxImageAlphaByte* tileMask, int tileSize, int tileSpacing, float neatness,
                  uint8_t tileMaskFlag)
{
    // Fields not set here keep the defaults of MosaicSettings, among them the light, the grout and
    // the splitting.
    MosaicSettings settings;
    settings.tileSize = float(tileSize);
    settings.tileSpacing = float(tileSpacing);
    settings.tileNeatness = neatness;
    settings.tileMaskFlag = tileMaskFlag != 0;
    settings.tileType = MosaicTileType::squares;
    settings.antialiasing = false;
    settings.colourVariation = 0.0f;
    mosaicFilterWith(image, tileMask, settings);
}
