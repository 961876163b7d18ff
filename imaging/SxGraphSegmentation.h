#pragma once
// Graph-based segmentation: each colour plane is smoothed with a Gaussian, the pixels form an
// 8-connected graph weighted by colour distance, components merge greedily in order of edge weight
// under an adaptive threshold, and components below a minimum size are absorbed by a neighbour.
// The result is the component forest (each root holding its component's colour) or the picture
// repainted with one colour per component.
//
// All calls run on the calling thread (the smoothing spreads over the worker pool). Random colours
// come from the C library's rand() and palette choices from sharedRandomFloat, so callers that want
// repeatable pictures seed those first and keep to one thread.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"

#include <cstdint>
#include <memory>
#include <vector>

/** A 24-bit work image: three bytes per pixel (red, green, blue), rows of exactly width * 3 bytes,
    with a row pointer per row. Owns its buffers; moving keeps the row pointers valid. */
class RgbImage
{
public:
    /** width x height pixels, zero-filled when asked (otherwise the bytes are unspecified). */
    RgbImage(int width, int height, bool zeroFill = true);
    RgbImage(RgbImage&&) noexcept = default;
    RgbImage& operator=(RgbImage&&) noexcept = default;
    RgbImage(const RgbImage&) = delete;
    RgbImage& operator=(const RgbImage&) = delete;

    uint8_t* row(int y) const noexcept { return rows[size_t(y)]; }
    uint8_t* pixel(int x, int y) const noexcept { return rows[size_t(y)] + size_t(x) * 3; }

    std::vector<uint8_t> data;
    std::vector<uint8_t*> rows;
    int32_t width = 0;
    int32_t height = 0;
};

/** The same shape with one float per pixel. */
class FloatImage
{
public:
    FloatImage(int width, int height, bool zeroFill = true);
    FloatImage(FloatImage&&) noexcept = default;
    FloatImage& operator=(FloatImage&&) noexcept = default;
    FloatImage(const FloatImage&) = delete;
    FloatImage& operator=(const FloatImage&) = delete;

    float* row(int y) const noexcept { return rows[size_t(y)]; }

    std::vector<float> data;
    std::vector<float*> rows;
    int32_t width = 0;
    int32_t height = 0;
};

/** An edge of the pixel graph between vertices a and b (vertex = y * width + x). */
struct GraphEdge
{
    float weight = 0.0f;
    int32_t a = 0;
    int32_t b = 0;
};

/** One node of the component forest. depth bounds the tree below the node; size and colour are
    meaningful at roots. */
struct SegmentNode
{
    int32_t depth = 0;
    int32_t parent = 0;
    int32_t size = 1;
    SxPixel colour;
};

/** Disjoint sets over the pixels: node i starts as its own one-pixel component. */
class SegmentForest
{
public:
    explicit SegmentForest(int nodeCount);

    /** The root of the node's component; the queried node is relinked straight to the root. */
    int find(int node) noexcept;

    /** Links two roots (the shallower tree goes under the deeper; on equal depths a goes under b) and
        counts one component less. */
    void join(int rootA, int rootB) noexcept;

    int size(int root) const noexcept { return nodes[size_t(root)].size; }

    std::vector<SegmentNode> nodes;
    int32_t setCount = 0;
    int32_t nodeCount = 0;
};

// Work on RgbImage. componentCount receives the number of components after the small-component
// pass. minSize 0 or 1 keeps the threshold result.

/** The forest of the image, each root's colour set: with randomColours a colour from a table drawn
    with rand() (three calls per vertex, in vertex order; alpha 0), otherwise the truncated mean of
    the component's unsmoothed pixels with alpha 255. */
std::unique_ptr<SegmentForest> segmentRgbImage(const RgbImage& image, float sigma, float k, int minSize,
                                               int& componentCount, bool randomColours);

/** A new image of the same size painted per component: random colours (a fresh rand() table of
    width * height entries) or each component's mean colour. */
std::unique_ptr<RgbImage> renderSegmentColours(const RgbImage& image, float sigma, float k, int minSize,
                                               int& componentCount, bool randomColours);

/** A new image painted with palette colours: one palette index int(sharedRandomFloat() * size) is
    drawn per vertex, in vertex order, and each pixel takes the entry drawn for its root. An empty
    palette gives an unchanged copy of the image (no segmentation, componentCount 0). */
std::unique_ptr<RgbImage> renderSegmentPalette(const RgbImage& image, float sigma, float k, int minSize,
                                               int& componentCount, const std::vector<SxPixel>& palette);

/** Sorts the edges in place by ascending weight (equal weights keep their order) and merges the
    vertices under the adaptive threshold k / size. */
std::unique_ptr<SegmentForest> mergeGraphEdges(int vertexCount, int edgeCount, GraphEdge* edges, float k);

/** The image smoothed by a separable Gaussian (sigma raised to 0.01 when smaller; ceil(4 sigma) + 1
    taps each side, normalised; the edge pixels repeat). */
std::unique_ptr<FloatImage> gaussianSmoothFloat(const FloatImage& image, float sigma);

// Entry points on the application's images. Each copies the red, green and blue bytes into an
// RgbImage; minSize is truncated to an integer.

/** The forest of the image, each root holding its component's mean colour (alpha 255). */
std::unique_ptr<SegmentForest> segmentGraphRgba(const SxImageRgbaBytes& image, float sigma, float k, float minSize);

/** Replaces every pixel's red, green and blue by its component's mean colour; alpha stays. */
void segmentAndPaintMeanRgba(SxImageRgbaBytes& image, float sigma, float k, float minSize);

/** Replaces every pixel's red, green and blue by a palette colour drawn per component (alpha stays)
    and returns the painted work image. An empty palette leaves the image as it is. */
std::unique_ptr<RgbImage> segmentAndPaintPaletteRgba(SxImageRgbaBytes& image, float sigma, float k, float minSize,
                                                     const std::vector<SxPixel>& palette);

/** Watershed segmentation with fixed settings: watershedSegmentRgba(image, 10.0, sigma), so every
    local minimum of the gradient seeds a region; alpha stays. */
void segmentWatershedRgba(SxImageRgbaBytes& image, float sigma);
