#pragma once
// Float pictures the media generator paints into, and their encoders.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media
{
struct Plane
{
    int width = 0, height = 0;
    std::vector<float> v;
    Plane() = default;
    Plane(int w, int h, float fill = 0.0f) : width(w), height(h), v(size_t(w) * size_t(h), fill) {}
    float& at(int x, int y) { return v[size_t(y) * size_t(width) + size_t(x)]; }
    float at(int x, int y) const { return v[size_t(y) * size_t(width) + size_t(x)]; }
    /** Bilinear read with wrap-around, for tiling textures. */
    float sampleWrapped(float x, float y) const;
};

struct Colour
{
    float r = 1, g = 1, b = 1;
};

struct RgbImage
{
    int width = 0, height = 0;
    std::vector<float> v; // r, g, b per pixel in [0, 1]
    RgbImage(int w, int h) : width(w), height(h), v(size_t(w) * size_t(h) * 3, 0.0f) {}
    float* px(int x, int y) { return &v[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

/** Runs rowsOf(begin, end) over bands of [0, height) on the project's parallel bands, one per core:
    the large tiles take seconds a core. Each row depends only on its coordinates, so the result is
    the same on any core count. */
void forRowBands(int height, const std::function<void(int, int)>& rowsOf);

/** What a blur reads beyond an edge: the opposite edge (a tile stays seamless) or the edge pixel. */
enum class BlurEdges
{
    wrap,
    clamp
};

/** Separable Gaussian blur in place, over all cores. */
void blurPlane(Plane& p, float sigma, BlurEdges edges);

/** Box-filtered reduction by an integer factor (the small atlases and the thumbnails). */
Plane reduced(const Plane& p, int factor);
RgbImage reduced(const RgbImage& p, int factor);
Plane resizedBilinear(const Plane& p, int w, int h);
RgbImage resizedBilinear(const RgbImage& p, int w, int h);

/** 8-bit grey PNG of v in [0, 1]. */
bool writeGreyPng(const std::string& path, const Plane& p);
/** RGBA PNG: colour from r, g, b planes, alpha from a. */
bool writeRgbaPng(const std::string& path, const Plane& r, const Plane& g, const Plane& b, const Plane& a);
bool writeRgbPng(const std::string& path, const RgbImage& img);
bool writeRgbJpeg(const std::string& path, const RgbImage& img, int quality);
bool writeText(const std::string& path, const std::string& text);
} // namespace media
