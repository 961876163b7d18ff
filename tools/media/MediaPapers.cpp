#include "MediaPapers.h"

#include "MediaNoise.h"

#include <algorithm>
#include <cmath>

namespace media
{
namespace
{
constexpr float pi = 3.14159265358979f;

float tooth(float x, float y, float cell, uint32_t seed, int size)
{
    float f1, f2;
    worley(x, y, cell, seed, size, size, f1, f2);
    // Rounded pebbles: the grain a stick catches on.
    const float pebble = 1.0f - clamp01(f1 / (cell * 0.9f));
    const float ridge = clamp01((f2 - f1) / cell * 1.4f);
    return 0.75f * pebble * pebble * (3.0f - 2.0f * pebble) + 0.25f * ridge;
}

/** An irregular paper tooth: rolling grain at three scales with isolated pits of varying size
    (where a stick skips the paper), not a regular network of cells. */
float pittedTooth(float x, float y, float cell, uint32_t seed, int size)
{
    // Warping the cells makes the pits ragged and uneven instead of round dots on a grid.
    const float wx = x + cell * 1.2f * (fbm(x, y, cell * 2.0f, 2, seed ^ 0x71U, size, size) - 0.5f);
    const float wy = y + cell * 1.2f * (fbm(x, y, cell * 2.0f, 2, seed ^ 0x72U, size, size) - 0.5f);
    float f1, f2;
    worley(float(wrap(int(std::floor(wx)), size)) + (wx - std::floor(wx)),
           float(wrap(int(std::floor(wy)), size)) + (wy - std::floor(wy)), cell, seed, size, size, f1, f2);
    const float radius =
        cell * (0.05f + 0.45f * smoothstep(0.3f, 0.8f, fbm(x, y, cell * 3.0f, 2, seed ^ 0x5AU, size, size)));
    const float pit = smoothstep(radius * 0.4f, radius, f1);
    const float grain = 0.5f * fbm(x, y, cell * 0.35f, 2, seed ^ 0x61U, size, size) +
                        0.3f * fbm(x, y, cell * 1.5f, 3, seed ^ 0x62U, size, size) +
                        0.2f * fbm(x, y, cell * 8.0f, 3, seed ^ 0x63U, size, size);
    return grain * (0.45f + 0.55f * pit);
}

/** Adds short curved fibres, wrapping around the tile edges. */
void addFibres(Plane& p, int count, float minLen, float maxLen, float strength, uint32_t seed)
{
    Rng rng(seed);
    const int size = p.width;
    for (int f = 0; f < count; ++f)
    {
        float x = rng.range(0, float(size)), y = rng.range(0, float(size));
        float angle = rng.range(0, 2 * pi);
        const float len = rng.range(minLen, maxLen);
        const float curl = rng.range(-0.04f, 0.04f);
        const float s = strength * rng.range(0.4f, 1.0f) * (rng.uniform() < 0.5f ? 1.0f : -0.6f);
        for (float t = 0; t < len; t += 0.7f)
        {
            const int ix = wrap(int(x), size), iy = wrap(int(y), size);
            p.at(ix, iy) += s * (0.6f + 0.4f * std::sin(pi * t / len));
            x += std::cos(angle) * 0.7f;
            y += std::sin(angle) * 0.7f;
            angle += curl;
        }
    }
}

} // namespace

float canvasWeave(float x, float y, float period, uint32_t seed, int size)
{
    const int i = int(std::floor(x / period)), j = int(std::floor(y / period));
    const float u = x / period - i, v = y / period - j;
    const int cells = std::max(1, int(std::lround(size / period)));
    // Threads vary in thickness along their length.
    const int lengthCells = std::max(1, int(std::lround(size / (period * 6))));
    const float perPixel = float(lengthCells) / float(size);
    const float warpThick = 0.75f + 0.25f * valueNoise(i + 0.5f, y * perPixel, seed, cells, lengthCells);
    const float weftThick = 0.75f + 0.25f * valueNoise(x * perPixel, j + 0.5f, seed ^ 7U, lengthCells, cells);
    const float warp = std::pow(std::max(0.0f, std::sin(pi * u)), 0.6f) * warpThick;
    const float weft = std::pow(std::max(0.0f, std::sin(pi * v)), 0.6f) * weftThick;
    // Spun fibres run along each thread.
    const float warpFibre = valueNoise(x, y / 32.0f, seed ^ 11U, size, size / 32);
    const float weftFibre = valueNoise(x / 32.0f, y, seed ^ 13U, size / 32, size);
    const bool warpOver = ((i + j) & 1) == 0;
    // Priming fills the gaps between threads part of the way.
    return 0.3f + 0.7f * (warpOver ? 0.85f + 0.3f * warpFibre : 0.85f + 0.3f * weftFibre) *
                      (warpOver ? std::max(warp * (0.55f + 0.45f * std::sin(pi * v)), 0.35f * weft)
                                : std::max(weft * (0.55f + 0.45f * std::sin(pi * u)), 0.35f * warp));
}

Plane makePaperHeight(PaperKind kind, int size, uint32_t seed)
{
    Plane h(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float fx = float(x), fy = float(y);
            float v = 0.0f;
            switch (kind)
            {
            case PaperKind::unevenCharcoal:
            {
                const float laid =
                    0.5f +
                    0.5f * std::sin(2 * pi * (fy + 3.0f * (fbm(fx, fy, 64, 2, seed ^ 3U, size, size) - 0.5f)) / 8.0f);
                v = 0.65f * pittedTooth(fx, fy, 8.0f, seed, size) + 0.2f * fbm(fx, fy, 64, 4, seed ^ 1U, size, size) +
                    0.08f * laid + 0.07f * fbm(fx, fy, 4, 2, seed ^ 2U, size, size);
                break;
            }
            case PaperKind::sketch:
                v = 0.6f * pittedTooth(fx, fy, 4.0f, seed, size) + 0.25f * fbm(fx, fy, 4, 2, seed ^ 1U, size, size) +
                    0.15f * fbm(fx, fy, 128, 3, seed ^ 2U, size, size);
                break;
            case PaperKind::coarseCharcoal:
                v = 0.65f * pittedTooth(fx, fy, 14.0f, seed, size) + 0.2f * fbm(fx, fy, 32, 4, seed ^ 1U, size, size) +
                    0.15f * fbm(fx, fy, 4, 2, seed ^ 2U, size, size);
                break;
            case PaperKind::canvasLarge:
                v = 0.6f * canvasWeave(fx, fy, 16.0f, seed, size) + 0.4f * fbm(fx, fy, 6, 3, seed ^ 1U, size, size);
                break;
            case PaperKind::canvasSmall:
                v = 0.6f * canvasWeave(fx, fy, 8.0f, seed, size) + 0.4f * fbm(fx, fy, 4, 2, seed ^ 1U, size, size);
                break;
            case PaperKind::parchment:
                v = 0.55f * fbm(fx, fy, 128, 5, seed, size, size) + 0.25f * fbm(fx, fy, 16, 3, seed ^ 1U, size, size) +
                    0.2f * fbm(fx, fy, 2, 1, seed ^ 2U, size, size);
                break;
            case PaperKind::watercolour:
            {
                float f1, f2;
                worley(fx, fy, 26.0f, seed, size, size, f1, f2);
                const float bump = 1.0f - clamp01(f1 / 26.0f);
                v = 0.55f * bump * bump + 0.3f * fbm(fx, fy, 64, 4, seed ^ 1U, size, size) +
                    0.15f * fbm(fx, fy, 4, 2, seed ^ 2U, size, size);
                break;
            }
            case PaperKind::newsprint:
                v = 0.6f * fbm(fx, fy, 32, 4, seed, size, size) + 0.4f * fbm(fx, fy, 2, 2, seed ^ 1U, size, size);
                break;
            case PaperKind::fineGrain:
                v = 0.7f * fbm(fx, fy, 2, 2, seed, size, size) + 0.3f * tooth(fx, fy, 3.0f, seed ^ 1U, size);
                break;
            }
            h.at(x, y) = v;
        }
    if (kind == PaperKind::parchment)
        addFibres(h, size * 6, 10, 40, 0.05f, seed ^ 0xF1U);
    if (kind == PaperKind::newsprint)
        addFibres(h, size * 14, 6, 24, 0.08f, seed ^ 0xF2U);
    normalise(h);
    return h;
}

void normalise(Plane& p)
{
    std::vector<float> sorted(p.v);
    std::sort(sorted.begin(), sorted.end());
    const float lo = sorted[sorted.size() / 100], hi = sorted[sorted.size() * 99 / 100];
    const float scale = hi > lo ? 1.0f / (hi - lo) : 1.0f;
    for (float& v : p.v)
        v = clamp01((v - lo) * scale);
}

Plane paperTexture(const Plane& height)
{
    Plane out(height.width, height.height);
    for (size_t i = 0; i < height.v.size(); ++i)
        out.v[i] = 1.0f - height.v[i];
    return out;
}

Plane reliefTexture(const Plane& height)
{
    constexpr float contrast = 0.4f;
    const Plane t = paperTexture(height);
    const int w = t.width, h = t.height;
    Plane out(w, h);
    double sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float v = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v += t.at((x + dx + w) % w, (y + dy + h) % h) * (dx == 0 && dy == 0   ? 4.0f
                                                                     : dx == 0 || dy == 0 ? 2.0f
                                                                                          : 1.0f);
            out.at(x, y) = v / 16.0f;
            sum += out.at(x, y);
        }
    const float mean = float(sum / double(out.v.size()));
    for (float& v : out.v)
        v = mean + (v - mean) * contrast;
    return out;
}
} // namespace media
