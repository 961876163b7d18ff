// The mosaic tile filter.
#include "imaging/SxMosaic.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxRandom.h"
#include "imaging/SxRegions.h"

#include <algorithm>
#include <climits>
#include <cmath>

std::atomic<uint32_t> mosaicDrawCounter{0};

namespace
{
constexpr int kernelHalfWidth = 3;
constexpr size_t maxTileVertices = 12;

float nextDraw()
{
    const uint32_t n = mosaicDrawCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return coordinateRandom(int(n), 0);
}

struct Kernel
{
    int weights[2 * kernelHalfWidth + 1] = {};
    int divisor = 1;
    bool derivative = false;
};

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
                           int v = sum / k.divisor;
                           if (k.derivative)
                               v += 128;
                           o[x] = uint8_t(std::clamp(v, 0, 255));
                       }
                   }
               });
}

struct Tile
{
    std::vector<SxPoint> vertices;
};

struct MosaicWork
{
    MosaicSettings settings;
    SxImageRgbaBytes& image;
    SxImageAlphaByte* mask = nullptr;
    SxImageAlphaByte horizontal, vertical, magnitude;
    int rows = 0, columns = 0; ///< cells; vertices run from -1 to rows (columns) inclusive
    std::vector<SxPoint> grid;
    float lightX = 0.0f, lightY = 0.0f;
    float tileScale = 1.0f;
    int colour[4] = {0, 0, 0, 0}; ///< the last average colour, A, R, G, B

    explicit MosaicWork(SxImageRgbaBytes& target)
        : image(target), horizontal(target.width, target.height), vertical(target.width, target.height),
          magnitude(target.width, target.height)
    {
    }

    SxPoint& vertex(int i, int j) { return grid[size_t(i + 1) * size_t(columns + 2) + size_t(j + 1)]; }

    template <typename Visit> void forTilePixels(const std::vector<SxPoint>& polygon, Visit visit) const
    {
        const TileSpans spans = scanConvertTile(polygon);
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
};

void createSquareGrid(MosaicWork& work)
{
    const int e = int(work.settings.tileSize);
    work.rows = (work.image.height + e - 1) / e;
    work.columns = (work.image.width + e - 1) / e;
    work.grid.assign(size_t(work.rows + 2) * size_t(work.columns + 2), SxPoint());
    for (int i = -1; i <= work.rows; ++i)
        for (int j = -1; j <= work.columns; ++j)
            work.vertex(i, j) = SxPoint(float(j * e + e / 2), float(i * e + e / 2));
}

void localizeGridVertices(MosaicWork& work)
{
    const int W = work.image.width, H = work.image.height;
    const float u = (1.0f - work.settings.tileNeatness) * float(int(work.settings.tileSize));
    const int half = int(u / 2.0f), span = int(u);
    for (int i = -1; i <= work.rows; ++i)
        for (int j = -1; j <= work.columns; ++j)
        {
            SxPoint& v = work.vertex(i, j);
            const float rx = nextDraw(), ry = nextDraw();
            const int x = int(v.x), y = int(v.y);
            const int x0 = std::clamp(x - half, 0, W - 1), x1 = std::clamp(x - half + span, 0, W - 1);
            const int y0 = std::clamp(y - half, 0, H - 1), y1 = std::clamp(y - half + span, 0, H - 1);
            v = SxPoint(float(int(float(int(rx - u / 2.0f)) + v.x)), float(int(float(int(ry - u / 2.0f)) + v.y)));
            int best = work.magnitude.getLinePointer(y0)[x0];
            for (int yy = y0; yy <= y1; ++yy)
            {
                const uint8_t* row = work.magnitude.getLinePointer(yy);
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
    const float n = float(std::max<size_t>(polygon.size(), 1));
    return {c.x / n, c.y / n};
}

void averageTileColour(MosaicWork& work, const std::vector<SxPoint>& polygon, int variation)
{
    int64_t sums[4] = {0, 0, 0, 0};
    int64_t count = 0;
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
    std::vector<SxPoint> out;
    out.reserve(polygon.size());
    for (const SxPoint& p : polygon)
        out.emplace_back(centre.x + (p.x - centre.x) * scale, centre.y + (p.y - centre.y) * scale);
    return out;
}

struct LitEdge
{
    float baseX, baseY, normalX, normalY, light;
};

float tileSpecularContribution(const std::vector<LitEdge>& edges, float tileHeight, int x, int y)
{
    float sum = 0.0f;
    for (const LitEdge& e : edges)
    {
        const float d = std::fabs((float(x) - e.baseX) * e.normalX + (float(y) - e.baseY) * e.normalY);
        if (d < 1.0f)
            sum += e.light;
        else if (d <= tileHeight)
            sum += e.light * (1.0f - d / tileHeight);
    }
    return sum / 4.0f;
}

void fillTileColour(MosaicWork& work, const std::vector<SxPoint>& polygon)
{
    std::vector<LitEdge> edges;
    for (size_t i = 0; i < polygon.size() && i < maxTileVertices; ++i)
    {
        const SxPoint& a = polygon[i];
        const SxPoint& b = polygon[(i + 1) % polygon.size()];
        const float xa = float(int(a.x)), ya = float(int(a.y)), xb = float(int(b.x)), yb = float(int(b.y));
        const float length = std::hypot(xb - xa, yb - ya);
        LitEdge e{xa, ya, 0.0f, 0.0f, 0.0f};
        if (length > 0.0f)
        {
            e.normalX = (ya - yb) / length;
            e.normalY = (xb - xa) / length;
        }
        e.light = e.normalX * work.lightX + e.normalY * work.lightY;
        edges.push_back(e);
    }
    const SxPixel grout = SxPixel::fromPacked(work.settings.groutColour);
    const SxPixel highlight = SxPixel::fromPacked(work.settings.highlightColour);
    const int groutChannels[4] = {grout.a, grout.r, grout.g, grout.b};
    const int highlightChannels[4] = {highlight.a, highlight.r, highlight.g, highlight.b};
    constexpr int coverage = 255;
    work.forTilePixels(polygon,
                       [&](int x, int y)
                       {
                           uint8_t* p = work.image.getLinePointer(y) + size_t(x) * 4;
                           if (work.settings.tileMaskFlag)
                           {
                               sxStorePacked(p, sxPackColour(255, 0, 0, 0));
                               return;
                           }
                           const float k = tileSpecularContribution(edges, work.settings.tileHeight, x, y);
                           for (int c = 0; c < 4; ++c)
                           {
                               const int channel = work.colour[c];
                               const int v = k < 0.0f ? channel + int(float(channel - groutChannels[c]) * k)
                                                      : channel + int(float(highlightChannels[c] - channel) * k);
                               p[c] = uint8_t(
                                   std::clamp((groutChannels[c] * (255 - coverage) + v * coverage) / 255, 0, 255));
                           }
                       });
    if (work.mask != nullptr)
        fillPolygonMask(*work.mask, polygon, 1.0f);
}

void renderPiece(MosaicWork& work, const std::vector<SxPoint>& polygon, SxPoint centre, int variation)
{
    averageTileColour(work, polygon, variation);
    fillTileColour(work, scalePolygonAbout(polygon, centre, work.tileScale));
}

void processTilePolygon(MosaicWork& work, const std::vector<SxPoint>& polygon, bool colourVaries)
{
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
                           if (work.magnitude.getLinePointer(y)[x] > 5.5f)
                           {
                               ++strong;
                               sumGx += work.horizontal.getLinePointer(y)[x];
                               sumGy += work.vertical.getLinePointer(y)[x];
                               sumX += x;
                               sumY += y;
                           }
                       });
    float gx = 128.0f, gy = 128.0f, lx = 0.0f, ly = 0.0f;
    if (total > 0 && double(strong) > 0.1 * double(total))
    {
        gx = float(sumGx / double(strong));
        gy = float(sumGy / double(strong));
        lx = float(sumX / double(strong));
        ly = float(sumY / double(strong));
    }
    const SxPoint c = polygonCentre(polygon);
    const float m = std::hypot(gx - 128.0f, gy - 128.0f);
    const float d = std::hypot(lx - c.x, ly - c.y);
    if (!(m > 5.5f && d * 2.0f / work.settings.tileSize < 0.5f && work.settings.allowSplit))
    {
        renderPiece(work, polygon, c, variation);
        return;
    }

    // Split along the edge: two halves a spacing apart, each coloured and lit on its own.
    const float s = work.settings.tileSpacing / (2.0f * work.tileScale);
    std::vector<SxPoint> moved;
    for (const SxPoint& p : polygon)
        moved.emplace_back(p.x - c.x, p.y - c.y);
    const float nx = (gx - 128.0f) / m, ny = (gy - 128.0f) / m;
    const std::vector<SxPoint> halves[2] = {clipPolygonToHalfPlane(moved, {-s * nx, -s * ny}, {-ny, nx}),
                                            clipPolygonToHalfPlane(moved, {s * nx, s * ny}, {ny, -nx})};
    for (const std::vector<SxPoint>& half : halves)
    {
        if (half.empty())
            continue;
        std::vector<SxPoint> back;
        for (const SxPoint& p : half)
            back.emplace_back(p.x + c.x, p.y + c.y);
        renderPiece(work, back, c, variation);
    }
}

void renderMosaicGrid(MosaicWork& work)
{
    const int cells = (work.rows + 1) * (work.columns + 1);
    for (int i = -1; i <= work.rows - 1; ++i)
        for (int j = -1; j <= work.columns - 1; ++j)
        {
            const float v = nextDraw();
            const bool varies = v * float(cells) < float(int(float(cells) * work.settings.colourVariation));
            const std::vector<SxPoint> polygon{work.vertex(i, j), work.vertex(i, j + 1), work.vertex(i + 1, j + 1),
                                               work.vertex(i + 1, j)};
            processTilePolygon(work, polygon, varies);
        }
}
} // namespace

void gaussianDerivativeImage(const SxImageRgbaBytes& image, float sigma, bool horizontal,
                             std::vector<SxImageAlphaByte>& channels)
{
    channels.clear();
    const Kernel smooth = smoothingKernel(sigma), derive = derivativeKernel(sigma);
    for (int c = 0; c < 4; ++c)
    {
        SxImageAlphaByte plane(image.width, image.height);
        image.copyChannelTo(plane, c);
        SxImageAlphaByte columnPass(image.width, image.height);
        kernelPass(plane, columnPass, horizontal ? smooth : derive, true);
        kernelPass(columnPass, plane, horizontal ? derive : smooth, false);
        channels.emplace_back(plane);
    }
}

void strongestChannelDeviation(const std::vector<SxImageAlphaByte>& channels, SxImageAlphaByte& out)
{
    const size_t n = size_t(out.width) * size_t(out.height);
    for (size_t i = 0; i < n; ++i)
    {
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
                               out[x] = 5;
                               continue;
                           }
                           const float dv = float(vr[x]) - 128.0f, dh = float(hr[x]) - 128.0f;
                           out[x] = uint8_t(std::min(255, int(std::sqrt(dv * dv + dh * dh))));
                       }
                   }
               });
}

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
        const bool inA = sa >= 0.0f, inB = sb >= 0.0f;
        auto crossing = [&]
        {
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

TileSpans scanConvertTile(const std::vector<SxPoint>& polygon)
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
    spans.firstRow = top;
    spans.rows.assign(size_t(bottom - top), {INT_MAX, INT_MIN});
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        int x1 = int(polygon[i].x), y1 = int(polygon[i].y);
        int x2 = int(polygon[(i + 1) % n].x), y2 = int(polygon[(i + 1) % n].y);
        if (y1 == y2)
            continue;
        if (y1 > y2)
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = float(x2 - x1) / float(y2 - y1);
        float x = float(x1) + slope / 2.0f;
        for (int y = y1; y < y2; ++y, x += slope)
        {
            auto& row = spans.rows[size_t(y - top)];
            row.first = std::min(row.first, int(x));
            row.second = std::max(row.second, int(x));
        }
    }
    for (auto& row : spans.rows)
        if (row.first > row.second)
            row = {0, 0};
    return spans;
}

void mosaicFilter(SxImageRgbaBytes& image, SxImageAlphaByte* tileMask, int tileSize, int tileSpacing, float neatness,
                  uint8_t tileMaskFlag)
{
    if (tileMask != nullptr)
        tileMask->clearToZero();
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    MosaicWork work(image);
    work.mask = tileMask;
    work.settings.tileSize = std::max(4.0f, float(tileSize));
    work.settings.tileSpacing = float(tileSpacing);
    work.settings.tileNeatness = neatness;
    work.settings.tileMaskFlag = tileMaskFlag != 0;

    findMosaicGradients(image, work.horizontal, work.vertical, work.magnitude);
    createSquareGrid(work);
    localizeGridVertices(work);

    const float radians = work.settings.lightDirectionDegrees * 3.1415927f / 180.0f;
    work.lightX = -std::cos(radians);
    work.lightY = std::sin(radians);
    work.tileScale = work.settings.tileSpacing > work.settings.tileSize / 2.0f
                         ? 0.5f
                         : 1.0f - work.settings.tileSpacing / work.settings.tileSize;
    renderMosaicGrid(work);
}
