/*
 * Splits a picture into connected regions of similar colour and hands back either the regions or
 * the picture painted with one colour per region. The application-image calls copy the colour
 * bytes into a work image, which is smoothed, turned into a graph of neighbouring pixels and
 * merged edge by edge into a forest; a finished painting is then pasted back. Pixels reach their
 * region through the forest's root lookup, which also shortens links, so even reading a forest
 * changes it. The merge leaves the edge list sorted, and the pass that absorbs small regions
 * depends on that order. The watershed call bypasses all of this and only forwards.
 */
#include "imaging/SxGraphSegmentation.h"

#include "foundation/SxParallel.h"
#include "imaging/SxGradientWatershed.h"
#include "imaging/SxRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Negative sizes become 0 and give an empty image without rows.
RgbImage::RgbImage(int w, int h, bool zeroFill) : width(std::max(w, 0)), height(std::max(h, 0))
{
    const size_t count = size_t(width) * size_t(height) * 3;
    data.resize(count); // the vector zero-fills either way; the flag only says what callers may rely on
    (void)zeroFill;
    // The row pointers point into the block owned by data, so resizing data later would leave them
    // dangling.
    rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = data.data() + size_t(y) * size_t(width) * 3;
}

FloatImage::FloatImage(int w, int h, bool zeroFill) : width(std::max(w, 0)), height(std::max(h, 0))
{
    data.resize(size_t(width) * size_t(height));
    (void)zeroFill;
    rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = data.data() + size_t(y) * size_t(width);
}

SegmentForest::SegmentForest(int count)
    : nodes(size_t(std::max(count, 0))), setCount(std::max(count, 0)), nodeCount(std::max(count, 0))
{
    // A node that is its own parent is a root. The default size 1 and depth 0 already describe a
    // single pixel, so only the parent needs setting.
    for (int i = 0; i < nodeCount; ++i)
        nodes[size_t(i)].parent = i;
}

// Walks the parent links up to the root, then shortens the path for the queried node only. In a
// chain 3 -> 2 -> 1, find(3) links 3 to 1 and leaves the other nodes alone. Because it writes, two
// threads must not query one forest at once.
int SegmentForest::find(int node) noexcept
{
    int root = node;
    while (nodes[size_t(root)].parent != root)
        root = nodes[size_t(root)].parent;
    // The depth of the root is not lowered here, so depth is an upper bound and not the exact
    // height.
    nodes[size_t(node)].parent = root;
    return root;
}

// Both arguments must be roots, and different ones: joining a root with itself would double its
// size and still lower setCount. Callers therefore compare the two find results first.
void SegmentForest::join(int rootA, int rootB) noexcept
{
    SegmentNode& a = nodes[size_t(rootA)];
    SegmentNode& b = nodes[size_t(rootB)];
    // Hanging the shallower tree below the deeper one keeps paths short: depths 2 and 1 stay at 2,
    // and only equal depths, such as 1 and 1, grow to 2. The size is updated at the surviving root
    // alone; the other node keeps a stale one.
    if (a.depth > b.depth)
    {
        b.parent = rootA;
        a.size += b.size;
    }
    else
    {
        a.parent = rootB;
        b.size += a.size;
        if (a.depth == b.depth)
            ++b.depth;
    }
    --setCount;
}

namespace
{
/** Stable sort by weight: non-negative floats order like their bit patterns, so three radix passes
    of 11 bits do it in linear time (the edge sort dominates the segmentation otherwise). */
void sortEdgesByWeight(GraphEdge* edges, int edgeCount)
{
    // Besides having nothing to sort, an empty list has no from[0], which the bucket test below
    // reads.
    if (edgeCount < 2)
        return;
    std::vector<GraphEdge> buffer(static_cast<size_t>(edgeCount));
    GraphEdge* from = edges;
    GraphEdge* to = buffer.data();
    // The weight's bits are used as an unsigned key. A negative weight would have its top bit set
    // and sort behind the positive ones, so weights must not be negative.
    auto keyOf = [](const GraphEdge& e)
    {
        uint32_t bits;
        std::memcpy(&bits, &e.weight, 4);
        return bits;
    };
    // The shifts are 0, 11 and 22, and the last pass sees the 10 bits that remain. The lowest
    // digit goes first, and each pass must be stable so that it keeps the order made by the
    // earlier ones.
    for (int shift = 0; shift < 32; shift += 11)
    {
        // Digit d is counted in slot d + 1, so after the running sum slot d holds the first
        // position of bucket d. Digits 1, 0, 1 give counts 0, 1, 2 and then 0, 1, 3: bucket 0
        // starts at 0 and bucket 1 at 1.
        std::vector<uint32_t> counts(2048 + 1, 0);
        for (int i = 0; i < edgeCount; ++i)
            ++counts[((keyOf(from[i]) >> shift) & 2047u) + 1];
        if (counts[((keyOf(from[0]) >> shift) & 2047u) + 1] == uint32_t(edgeCount))
            continue; // every edge in one bucket: this pass would not move anything
        for (size_t b = 1; b < counts.size(); ++b)
            counts[b] += counts[b - 1];
        // Edges are taken in their present order and each bucket's position moves up by one, which
        // keeps equal digits in order.
        for (int i = 0; i < edgeCount; ++i)
            to[counts[(keyOf(from[i]) >> shift) & 2047u]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of moving passes the sorted edges lie in the buffer and must be copied
    // back to the caller's array.
    if (from != edges)
        std::copy(from, from + edgeCount, edges);
}

/** The edges come in weight order, so their nodes are scattered over the forest: asking for the
    nodes of an edge a little ahead hides most of the memory latency of the walk. */
constexpr int prefetchDistance = 16;

inline void prefetchEdgeNodes(const SegmentForest& forest, const GraphEdge* edges, int index, int edgeCount)
{
    // The last edges of the walk have nothing that far ahead. The prefetch is only a hint and does
    // not affect the result.
    if (index < edgeCount)
    {
        __builtin_prefetch(&forest.nodes[size_t(edges[index].a)]);
        __builtin_prefetch(&forest.nodes[size_t(edges[index].b)]);
    }
}

/** Steps shared by every segmentation: smoothed planes, the edge graph, threshold merging and the
    small-component pass. */
std::unique_ptr<SegmentForest> buildForest(const RgbImage& image, float sigma, float k, int minSize,
                                           int& componentCount)
{
    const int width = image.width, height = image.height;
    std::unique_ptr<FloatImage> smoothed[3];
    {
        // The unsmoothed planes live only in this block, so their memory is released before the
        // edge list is reserved.
        FloatImage planes[3] = {{width, height}, {width, height}, {width, height}};
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* source = image.row(y);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    planes[c].row(y)[x] = float(source[x * 3 + c]);
        }
        for (int c = 0; c < 3; ++c)
            smoothed[c] = gaussianSmoothFloat(planes[c], sigma);
    }

    std::vector<GraphEdge> edges;
    edges.reserve(size_t(width) * size_t(height) * 4);
    // Euclidean distance between two smoothed colours on the 0 to 255 scale, so at most about 442.
    // k is compared on the same scale, and the square root is never negative, as the sort
    // requires.
    auto weight = [&](int x1, int y1, int x2, int y2)
    {
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            const float d = smoothed[c]->row(y1)[x1] - smoothed[c]->row(y2)[x2];
            sum += d * d;
        }
        return float(std::sqrt(double(sum)));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Each pixel links only to its right, lower, lower right and upper right neighbours;
            // the other four add the link from their side, so no pair appears twice. With width 5,
            // pixel (2, 1) is vertex 7 and links to 8, 12, 13 and 3.
            const int32_t v = y * width + x;
            if (x < width - 1)
                edges.push_back({weight(x, y, x + 1, y), v, v + 1});
            if (y < height - 1)
                edges.push_back({weight(x, y, x, y + 1), v, v + width});
            if (x < width - 1 && y < height - 1)
                edges.push_back({weight(x, y, x + 1, y + 1), v, v + width + 1});
            if (x < width - 1 && y > 0)
                edges.push_back({weight(x, y, x + 1, y - 1), v, v - width + 1});
        }
    // Only the weights needed the smoothed planes. The weight lambda refers to them and must not
    // be called after this.
    for (auto& plane : smoothed)
        plane.reset();

    // This call sorts the edges in place, so the loop below meets the cheapest links first. It
    // joins whenever either side is still below minSize, whatever the weight, so afterwards no
    // component is smaller than minSize unless it is the whole picture.
    auto forest = mergeGraphEdges(width * height, int(edges.size()), edges.data(), k);
    for (size_t i = 0; i < edges.size(); ++i)
    {
        prefetchEdgeNodes(*forest, edges.data(), int(i) + prefetchDistance, int(edges.size()));
        const GraphEdge& edge = edges[i];
        const int a = forest->find(edge.a), b = forest->find(edge.b);
        if (a != b && (forest->size(a) < minSize || forest->size(b) < minSize))
            forest->join(a, b);
    }
    componentCount = forest->setCount;
    return forest;
}

struct RandomColour
{
    uint8_t r, g, b;
};

// Each channel keeps the low byte of one rand() call. The separate statements fix the order red,
// green, blue, on which a repeatable picture for a given seed depends.
std::vector<RandomColour> drawRandomColours(size_t count)
{
    std::vector<RandomColour> table(count);
    for (auto& colour : table)
    {
        colour.r = uint8_t(std::rand());
        colour.g = uint8_t(std::rand());
        colour.b = uint8_t(std::rand());
    }
    return table;
}

// Each source pixel has four bytes with alpha first, hence the + 1; the three colour bytes that
// follow are packed without a gap.
RgbImage copyColourBytes(const SxImageRgbaBytes& image)
{
    RgbImage copy(image.width, image.height, true);
    for (int y = 0; y < image.height; ++y)
    {
        const uint8_t* source = image.getLinePointer(y);
        uint8_t* target = copy.row(y);
        for (int x = 0; x < image.width; ++x)
            std::memcpy(target + x * 3, source + x * 4 + 1, 3);
    }
    return copy;
}

// Byte 0 of each target pixel, the alpha, is skipped. The painted picture must be at least as
// large as the image.
void pasteColourBytes(const RgbImage& painted, SxImageRgbaBytes& image)
{
    for (int y = 0; y < image.height; ++y)
    {
        const uint8_t* source = painted.row(y);
        uint8_t* target = image.getLinePointer(y);
        for (int x = 0; x < image.width; ++x)
            std::memcpy(target + x * 4 + 1, source + x * 3, 3);
    }
}
} // namespace

std::unique_ptr<FloatImage> gaussianSmoothFloat(const FloatImage& image, float sigma)
{
    // The floor avoids a division by zero. At 0.01 the neighbouring tap is exp(-5000), which is 0
    // as a float, so the filter returns the picture unchanged.
    sigma = std::max(sigma, 0.01f);
    // The count includes the centre tap: sigma 0.5 gives 3 taps, about 1, 0.135 and 0.0003 before
    // scaling.
    const int tapCount = int(std::ceil(sigma * 4.0)) + 1;
    std::vector<float> taps(static_cast<size_t>(tapCount));
    for (int i = 0; i < tapCount; ++i)
        taps[size_t(i)] = float(std::exp(-0.5 * std::pow(double(i) / sigma, 2.0)));
    // The side taps act on both sides of a pixel and so count twice, the centre once. Dividing by
    // this sum makes the weights add up to 1, so flat areas keep their value.
    float sum = 0.0f;
    for (int i = 1; i < tapCount; ++i)
        sum += std::fabs(taps[size_t(i)]);
    sum = 2.0f * sum + std::fabs(taps[0]);
    for (float& tap : taps)
        tap /= sum;

    // One pass filters along the rows and writes the result transposed; running it twice filters
    // both directions and restores the orientation.
    auto pass = [&taps, tapCount](const FloatImage& source)
    {
        auto result = std::make_unique<FloatImage>(source.height, source.width, false);
        const int width = source.width;
        // Source row y writes only column y of the result, so separate bands never write the same
        // element and the split does not affect the values.
        sxParallelBands(source.height, std::max(1, 4096 / std::max(1, width)),
                        [&](int begin, int end)
                        {
                            for (int y = begin; y < end; ++y)
                            {
                                const float* in = source.row(y);
                                for (int x = 0; x < width; ++x)
                                {
                                    float value = taps[0] * in[x];
                                    for (int i = 1; i < tapCount; ++i)
                                        value +=
                                            (in[std::min(x + i, width - 1)] + in[std::max(x - i, 0)]) * taps[size_t(i)];
                                    result->row(x)[y] = value;
                                }
                            }
                        });
        return result;
    };
    // The first pass filters the rows; its transposed result lets the second filter the original
    // columns with the same code.
    auto transposed = pass(image);
    return pass(*transposed);
}

std::unique_ptr<SegmentForest> mergeGraphEdges(int vertexCount, int edgeCount, GraphEdge* edges, float k)
{
    sortEdgesByWeight(edges, edgeCount);
    auto forest = std::make_unique<SegmentForest>(vertexCount);
    // A component of one pixel has nothing inside it to compare with, so its limit is k / 1.
    std::vector<float> threshold(size_t(std::max(vertexCount, 0)), k);
    for (int i = 0; i < edgeCount; ++i)
    {
        prefetchEdgeNodes(*forest, edges, i + prefetchDistance, edgeCount);
        const GraphEdge& edge = edges[i];
        int a = forest->find(edge.a);
        const int b = forest->find(edge.b);
        // The edge must pass the limits of both components, so one uniform region can refuse a
        // merge that the other would accept.
        if (a != b && edge.weight <= threshold[size_t(a)] && edge.weight <= threshold[size_t(b)])
        {
            forest->join(a, b);
            // Either root may have survived the join, so it is looked up again before its limit is
            // written. Edges come in ascending order, so this weight is the largest used in the
            // component. With k = 300, two pixels joined at weight 2 get 2 + 150 = 152; two such
            // pairs joined at 4 get 4 + 75 = 79.
            a = forest->find(a);
            threshold[size_t(a)] = edge.weight + k / float(forest->size(a));
        }
    }
    return forest;
}

std::unique_ptr<SegmentForest> segmentRgbImage(const RgbImage& image, float sigma, float k, int minSize,
                                               int& componentCount, bool randomColours)
{
    auto forest = buildForest(image, sigma, k, minSize, componentCount);
    const int width = image.width, height = image.height;
    const size_t vertexCount = size_t(width) * size_t(height);

    if (randomColours)
    {
        // The table has an entry for every vertex but is read at root numbers only. Pixels of one
        // component write the same colour to their root again, which changes nothing.
        const auto table = drawRandomColours(vertexCount);
        for (int v = 0; v < int(vertexCount); ++v)
        {
            const int root = forest->find(v);
            SxPixel& colour = forest->nodes[size_t(root)].colour;
            colour.r = table[size_t(root)].r;
            colour.g = table[size_t(root)].g;
            colour.b = table[size_t(root)].b;
        }
        return forest;
    }

    // The sums are gathered at root numbers, from the picture as given and not from the smoothed
    // planes.
    std::vector<int> count(vertexCount, 0), red(vertexCount, 0), green(vertexCount, 0), blue(vertexCount, 0);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x)
        {
            const size_t root = size_t(forest->find(y * width + x));
            ++count[root];
            red[root] += row[x * 3];
            green[root] += row[x * 3 + 1];
            blue[root] += row[x * 3 + 2];
        }
    }
    // Nodes that are not roots have a count of 0; skipping them avoids a division by zero. The
    // mean is cut, not rounded: reds 10 and 15 give 12.
    for (size_t node = 0; node < vertexCount; ++node)
        if (count[node] > 0)
            forest->nodes[node].colour = {255, uint8_t(red[node] / count[node]), uint8_t(green[node] / count[node]),
                                          uint8_t(blue[node] / count[node])};
    return forest;
}

std::unique_ptr<RgbImage> renderSegmentColours(const RgbImage& image, float sigma, float k, int minSize,
                                               int& componentCount, bool randomColours)
{
    auto forest = segmentRgbImage(image, sigma, k, minSize, componentCount, randomColours);
    const int width = image.width, height = image.height;
    auto painted = std::make_unique<RgbImage>(width, height, true);
    std::vector<RandomColour> table;
    // This is a second draw after the one in segmentRgbImage, so the painted colours are not those
    // stored in the forest, and rand() advances six calls per pixel in all.
    if (randomColours)
        table = drawRandomColours(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int root = forest->find(y * width + x);
            uint8_t* out = painted->pixel(x, y);
            if (randomColours)
            {
                out[0] = table[size_t(root)].r;
                out[1] = table[size_t(root)].g;
                out[2] = table[size_t(root)].b;
            }
            else
            {
                const SxPixel colour = forest->nodes[size_t(root)].colour;
                out[0] = colour.r;
                out[1] = colour.g;
                out[2] = colour.b;
            }
        }
    return painted;
}

std::unique_ptr<RgbImage> renderSegmentPalette(const RgbImage& image, float sigma, float k, int minSize,
                                               int& componentCount, const std::vector<SxPixel>& palette)
{
    const int width = image.width, height = image.height;
    auto painted = std::make_unique<RgbImage>(width, height, true);
    // Returning early also protects the index limit below, where size() - 1 would wrap round for
    // an empty palette.
    if (palette.empty())
    {
        // Nothing to paint with: the picture stays as it was.
        componentCount = 0;
        // The sizes match, so the copy needs no larger block and the row pointers still fit the
        // data.
        painted->data = image.data;
        return painted;
    }
    auto forest = buildForest(image, sigma, k, minSize, componentCount);
    // Drawing for every vertex, not only for roots, makes the number of draws depend on the
    // picture size alone and not on the segmentation.
    std::vector<uint32_t> chosen(size_t(width) * size_t(height));
    // A draw of 0.6 with four colours gives 2.4, so index 2. The limit holds a product that
    // reaches the palette size to the last entry.
    for (auto& index : chosen)
        index = std::min(uint32_t(sharedRandomFloat() * float(palette.size())), uint32_t(palette.size() - 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Pixel to root, root to drawn index, index to colour. Two components may get the same
            // palette entry.
            const SxPixel colour = palette[chosen[size_t(forest->find(y * width + x))]];
            uint8_t* out = painted->pixel(x, y);
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
        }
    return painted;
}

// The forest is indexed by y * width + x of the image. The local count is dropped because the
// forest carries it as setCount.
std::unique_ptr<SegmentForest> segmentGraphRgba(const SxImageRgbaBytes& image, float sigma, float k, float minSize)
{
    const RgbImage copy = copyColourBytes(image);
    int componentCount = 0;
    return segmentRgbImage(copy, sigma, k, int(minSize), componentCount, false);
}

void segmentAndPaintMeanRgba(SxImageRgbaBytes& image, float sigma, float k, float minSize)
{
    // The block frees the work copy before pasting. The caller's image is not written until the
    // whole painting is ready.
    std::unique_ptr<RgbImage> painted;
    {
        const RgbImage copy = copyColourBytes(image);
        int componentCount = 0;
        painted = renderSegmentColours(copy, sigma, k, int(minSize), componentCount, false);
    }
    pasteColourBytes(*painted, image);
}

std::unique_ptr<RgbImage> segmentAndPaintPaletteRgba(SxImageRgbaBytes& image, float sigma, float k, float minSize,
                                                     const std::vector<SxPixel>& palette)
{
    std::unique_ptr<RgbImage> painted;
    {
        const RgbImage copy = copyColourBytes(image);
        int componentCount = 0;
        painted = renderSegmentPalette(copy, sigma, k, int(minSize), componentCount, palette);
    }
    // The image and the returned picture end up with the same colours; with an empty palette these
    // are the bytes just copied out.
    pasteColourBytes(*painted, image);
    return painted;
}

void segmentWatershedRgba(SxImageRgbaBytes& image, float sigma)
{
    watershedSegmentRgba(image, 10.0f, sigma);
}
