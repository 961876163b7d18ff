#include "MediaPapers.h"

#include "MediaNoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace media
{
namespace
{
constexpr float pi = 3.14159265358979f;

/** Fractal value noise whose finest octave is no smaller than minCell pixels: detail finer than
    that turns into blocks once a tile is enlarged. */
TiledFbm bandNoise(float cell, float minCell, uint32_t seed, int size, float gain = 0.5f)
{
    int octaves = 0;
    for (float c = cell; c >= minCell && octaves < 8; c *= 0.5f)
        ++octaves;
    return TiledFbm(cell, std::max(1, octaves), seed, size, size, gain);
}

/** The paint textures' fine grain: pebbles one to three pixels across. */
float pebbleGrain(float x, float y, float cell, uint32_t seed, int size)
{
    float f1, f2;
    worley(x, y, cell, seed, size, size, f1, f2);
    // Rounded pebbles: the grain a stick catches on.
    const float pebble = 1.0f - clamp01(f1 / (cell * 0.9f));
    const float ridge = clamp01((f2 - f1) / cell * 1.4f);
    return 0.75f * pebble * pebble * (3.0f - 2.0f * pebble) + 0.25f * ridge;
}

/** Value noise on a lattice turned to the whole-number direction (a, b) and stretched along it:
    cells about `along` by `across` pixels that still tile over size pixels. */
class SlantedNoise
{
public:
    SlantedNoise(int a, int b, float along, float across, uint32_t seed, int size)
        : periodAlong(std::max(1, int(std::lround(float(size) / (along * std::hypot(float(a), float(b))))))),
          periodAcross(std::max(1, int(std::lround(float(size) / (across * std::hypot(float(a), float(b))))))),
          ux(float(a * periodAlong) / float(size)), uy(float(b * periodAlong) / float(size)),
          vx(float(-b * periodAcross) / float(size)), vy(float(a * periodAcross) / float(size)),
          noise(seed, periodAlong, periodAcross)
    {
    }

    float operator()(float x, float y) const { return noise(x * ux + y * uy, x * vx + y * vy); }

private:
    int periodAlong, periodAcross;
    float ux, uy, vx, vy;
    NoiseLattice noise;
};

/** The tooth of a charcoal or pastel paper: hills and valleys of many sizes, crests that wander
    between them and short fibres lying mostly one way, all band-limited. No cells of one size and
    no separate dots, so nothing the eye could find again further on. */
class FibrousTooth
{
public:
    FibrousTooth(float cell, uint32_t seed, int size)
        : cell(cell), warpX(bandNoise(cell * 4.0f, cell, seed ^ 0x71U, size)),
          warpY(bandNoise(cell * 4.0f, cell, seed ^ 0x72U, size)),
          hills(bandNoise(cell * 2.5f, cell, seed ^ 0x61U, size, 0.6f)),
          felt(bandNoise(cell * 0.6f, 2.5f, seed ^ 0x62U, size, 0.6f)),
          fibres{SlantedNoise(1, 0, cell * 3.0f, cell * 0.6f, seed ^ 0x81U, size),
                 SlantedNoise(4, 1, cell * 2.5f, cell * 0.6f, seed ^ 0x82U, size),
                 SlantedNoise(4, -1, cell * 2.5f, cell * 0.6f, seed ^ 0x83U, size),
                 SlantedNoise(1, 2, cell * 2.0f, cell * 0.6f, seed ^ 0x84U, size)}
    {
    }

    float operator()(float x, float y) const
    {
        // Warped, so that the fibres curl instead of following the lattice.
        const float wx = x + cell * 1.5f * (warpX(x, y) - 0.5f);
        const float wy = y + cell * 1.5f * (warpY(x, y) - 0.5f);
        float fibre = 0.0f;
        for (const SlantedNoise& f : fibres)
        {
            const float ridge = 1.0f - std::abs(2.0f * f(wx, wy) - 1.0f);
            fibre += ridge * ridge * ridge;
        }
        return 0.2f * hills(wx, wy) + 0.45f * felt(x, y) + 0.35f * 0.5f * fibre;
    }

private:
    float cell;
    TiledFbm warpX, warpY, hills, felt;
    SlantedNoise fibres[4];
};

/** Short curved fibres laid into the pulp, wrapping around the tile edges: one pixel wide, or soft
    (spread over two, so that they stay fibres when enlarged). */
void addFibres(Plane& p, int count, float minLen, float maxLen, float strength, uint32_t seed, bool soft)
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
            if (!soft)
            {
                p.at(wrap(int(x), size), wrap(int(y), size)) += s * (0.6f + 0.4f * std::sin(pi * t / len));
                x += std::cos(angle) * 0.7f;
                y += std::sin(angle) * 0.7f;
                angle += curl;
                continue;
            }
            const float weight = s * (0.6f + 0.4f * std::sin(pi * t / len)) * 0.7f;
            const int ix = int(std::floor(x)), iy = int(std::floor(y));
            const float fx = x - float(ix), fy = y - float(iy);
            // Splatted over the four nearest pixels: the blur that follows rounds the line.
            p.at(wrap(ix, size), wrap(iy, size)) += weight * (1 - fx) * (1 - fy);
            p.at(wrap(ix + 1, size), wrap(iy, size)) += weight * fx * (1 - fy);
            p.at(wrap(ix, size), wrap(iy + 1, size)) += weight * (1 - fx) * fy;
            p.at(wrap(ix + 1, size), wrap(iy + 1, size)) += weight * fx * fy;
            x += std::cos(angle) * 0.7f;
            y += std::sin(angle) * 0.7f;
            angle += curl;
        }
    }
}

/** Where the threads running one way through a canvas lie: each as thick as it was spun, so they
    stand unevenly apart and a stretch of the weave never lies over another further on. An even
    number of threads fills the tile, so the over-and-under tiles too. */
class ThreadLayout
{
public:
    ThreadLayout(int size, float period, uint32_t seed) : size(size)
    {
        const int count = std::max(2, int(std::lround(float(size) / period / 2.0f)) * 2);
        Rng rng(seed);
        std::vector<float> widths(static_cast<size_t>(count));
        float total = 0.0f;
        for (float& w : widths)
            total += w = 1.0f + 0.3f * (2.0f * rng.uniform() - 1.0f);
        starts.resize(size_t(count) + 1);
        thickness.resize(size_t(count));
        float at = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            starts[size_t(k)] = at;
            at += widths[size_t(k)] * float(size) / total;
            // Thicker threads fill more of their place.
            thickness[size_t(k)] = 0.6f + 0.2f * rng.uniform() + 0.3f * (widths[size_t(k)] - 1.0f);
        }
        starts[size_t(count)] = float(size);
        firstAt.resize(size_t(size));
        for (int c = 0, k = 0; c < size; ++c)
        {
            while (starts[size_t(k) + 1] <= float(c))
                ++k;
            firstAt[size_t(c)] = k;
        }
    }

    int count() const { return int(thickness.size()); }
    float thicknessOf(int k) const { return thickness[size_t(k)]; }

    /** The thread at coordinate c (any value; the layout repeats) and the place across it, 0 to 1. */
    void locate(float c, int& index, float& across) const
    {
        const float wrapped = c - float(size) * std::floor(c / float(size));
        int k = firstAt[size_t(std::clamp(int(wrapped), 0, size - 1))];
        while (k + 1 < count() && starts[size_t(k) + 1] <= wrapped)
            ++k;
        index = k;
        across = (wrapped - starts[size_t(k)]) / (starts[size_t(k) + 1] - starts[size_t(k)]);
    }

private:
    int size;
    std::vector<float> starts, thickness;
    std::vector<int> firstAt;
};

/** A primed canvas of uneven threads, period pixels apart on average, in [0, 1]. */
class IrregularWeave
{
public:
    IrregularWeave(float period, uint32_t seed, int size)
        : period(period), seed(seed), size(size), warps(size, period, seed ^ 0x51U), wefts(size, period, seed ^ 0x52U),
          waverX(bandNoise(period * 16.0f, period * 4.0f, seed ^ 0x41U, size)),
          wobbleX(bandNoise(period * 3.0f, period, seed ^ 0x44U, size)),
          waverY(bandNoise(period * 16.0f, period * 4.0f, seed ^ 0x42U, size)),
          wobbleY(bandNoise(period * 3.0f, period, seed ^ 0x45U, size)),
          lengthCells(std::max(1, int(std::lround(float(size) / (period * 5.0f))))),
          across(int(std::lround(float(size) / 2.5f))), along(int(std::lround(float(size) / 12.0f))),
          warpFibres(seed ^ 11U, across, along), weftFibres(seed ^ 13U, along, across),
          priming(bandNoise(period * 2.0f, 2.0f, seed ^ 0x43U, size))
    {
    }

    float operator()(float x, float y) const
    {
        // The threads waver gently on the stretcher.
        const float wx = x + period * 1.2f * (waverX(x, y) - 0.5f) + period * 0.15f * (wobbleX(x, y) - 0.5f);
        const float wy = y + period * 1.2f * (waverY(x, y) - 0.5f) + period * 0.15f * (wobbleY(x, y) - 0.5f);
        int i = 0, j = 0;
        float fu = 0.0f, fv = 0.0f;
        warps.locate(wx, i, fu);
        wefts.locate(wy, j, fv);
        // Slubs: a thread swells and thins along its length.
        const float perPixel = float(lengthCells) / float(size);
        const float warpThick = warps.thicknessOf(i) *
                                (0.85f + 0.3f * valueNoise(float(i) * 7.31f, wy * perPixel, seed ^ 6U, 0, lengthCells));
        const float weftThick = wefts.thicknessOf(j) *
                                (0.85f + 0.3f * valueNoise(wx * perPixel, float(j) * 7.31f, seed ^ 8U, lengthCells, 0));
        const auto profile = [](float f, float thick)
        {
            const float d = (f - 0.5f) / (0.5f * std::min(thick, 1.0f));
            return std::sqrt(std::max(0.0f, 1.0f - d * d));
        };
        // In a plain weave a thread rises over every other crossing and dips under the next.
        const float sign = ((i + j) & 1) == 0 ? 1.0f : -1.0f;
        const float warpRise = 0.5f + 0.5f * sign * std::sin(pi * fv);
        const float weftRise = 0.5f - 0.5f * sign * std::sin(pi * fu);
        // Spun fibres run along each thread.
        const float warpFibre = warpFibres(wx * float(across) / float(size), wy * float(along) / float(size));
        const float weftFibre = weftFibres(wx * float(along) / float(size), wy * float(across) / float(size));
        const float warp = profile(fu, warpThick) * (0.45f + 0.55f * warpRise) * (0.85f + 0.15f * warpFibre);
        const float weft = profile(fv, weftThick) * (0.45f + 0.55f * weftRise) * (0.85f + 0.15f * weftFibre);
        // Priming fills the gaps between threads part of the way.
        const float primed = 0.32f + 0.1f * priming(x, y);
        return std::max({warp, weft, primed});
    }

private:
    float period;
    uint32_t seed;
    int size;
    ThreadLayout warps, wefts;
    TiledFbm waverX, wobbleX, waverY, wobbleY;
    int lengthCells, across, along;
    NoiseLattice warpFibres, weftFibres;
    TiledFbm priming;
};

/** Cold-pressed watercolour paper: soft mounds of many sizes pressed against each other, with a
    felt-like fine texture. */
class ColdPress
{
public:
    ColdPress(float cell, uint32_t seed, int size)
        : cell(cell), size(size), warpX(bandNoise(cell * 3.0f, cell, seed ^ 0x31U, size)),
          warpY(bandNoise(cell * 3.0f, cell, seed ^ 0x32U, size)), large(cell, seed, size, size),
          small(cell * 0.5f, seed ^ 0x33U, size, size), felt(bandNoise(cell * 0.4f, 2.5f, seed ^ 0x34U, size))
    {
    }

    float operator()(float x, float y) const
    {
        float large1, large2, small1, small2;
        const float wx = x + cell * 0.6f * (warpX(x, y) - 0.5f);
        const float wy = y + cell * 0.6f * (warpY(x, y) - 0.5f);
        const float ux = float(wrap(int(std::floor(wx)), size)) + (wx - std::floor(wx));
        const float uy = float(wrap(int(std::floor(wy)), size)) + (wy - std::floor(wy));
        large(ux, uy, large1, large2);
        small(ux, uy, small1, small2);
        // The distance between the two nearest centres is the valley between mounds: rounded there.
        const float mound = smoothstep(0.0f, cell * 0.7f, large2 - large1);
        const float grain = smoothstep(0.0f, cell * 0.35f, small2 - small1);
        return 0.75f * mound + 0.1f * grain + 0.15f * felt(x, y);
    }

private:
    float cell;
    int size;
    TiledFbm warpX, warpY;
    WorleyCells large, small;
    TiledFbm felt;
};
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
    // Each paper's noises are laid out once, then sampled for every pixel over all cores.
    const auto fill = [&](const auto& heightAt)
    {
        forRowBands(size,
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                            for (int x = 0; x < size; ++x)
                                h.at(x, y) = heightAt(float(x), float(y));
                    });
    };
    switch (kind)
    {
    case PaperKind::unevenCharcoal:
    {
        const FibrousTooth tooth(7.0f, seed, size);
        const TiledFbm broad = bandNoise(96, 12, seed ^ 1U, size);
        const TiledFbm wireWaver = bandNoise(64, 16, seed ^ 3U, size);
        fill(
            [&](float fx, float fy)
            {
                // Laid lines pressed by the mould's wires, wavering, under an irregular tooth.
                const float laid = 0.5f + 0.5f * std::sin(2 * pi * (fy + 3.0f * (wireWaver(fx, fy) - 0.5f)) / 8.0f);
                const float height = 0.85f * tooth(fx, fy) + 0.06f * broad(fx, fy) + 0.09f * laid;
                // Fewer peaks than valleys, as a stick meets the sheet: the strokes keep the coverage
                // they were made for.
                return height * height * std::sqrt(height);
            });
        break;
    }
    case PaperKind::sketch:
    {
        // The charcoal papers' tooth at half their size, without laid lines: fine and even.
        const FibrousTooth tooth(3.5f, seed, size);
        const TiledFbm broad = bandNoise(160, 20, seed ^ 2U, size);
        fill(
            [&](float fx, float fy)
            {
                const float height = 0.88f * tooth(fx, fy) + 0.12f * broad(fx, fy);
                return height * std::sqrt(height);
            });
        break;
    }
    case PaperKind::coarseCharcoal:
    {
        const FibrousTooth tooth(12.0f, seed, size);
        const TiledFbm broad = bandNoise(48, 6, seed ^ 1U, size), fine = bandNoise(6, 2.5f, seed ^ 2U, size);
        fill([&](float fx, float fy) { return 0.75f * tooth(fx, fy) + 0.15f * broad(fx, fy) + 0.1f * fine(fx, fy); });
        break;
    }
    case PaperKind::canvasLarge:
    case PaperKind::canvasSmall:
    {
        const float threadPeriod = kind == PaperKind::canvasLarge ? 12.8f : 8.0f;
        const IrregularWeave weave(threadPeriod, seed, size);
        const TiledFbm unevenness = bandNoise(threadPeriod * 6.0f, 8, seed ^ 1U, size);
        fill([&](float fx, float fy) { return 0.8f * weave(fx, fy) + 0.2f * unevenness(fx, fy); });
        break;
    }
    case PaperKind::paintCanvas:
        fill(
            [&](float fx, float fy)
            { return 0.6f * canvasWeave(fx, fy, 8.0f, seed, size) + 0.4f * fbm(fx, fy, 4, 2, seed ^ 1U, size, size); });
        break;
    case PaperKind::parchment:
    {
        const TiledFbm mottle = bandNoise(256, 16, seed, size), skin = bandNoise(24, 3, seed ^ 1U, size),
                       fine = bandNoise(4, 2.5f, seed ^ 2U, size);
        fill([&](float fx, float fy) { return 0.5f * mottle(fx, fy) + 0.3f * skin(fx, fy) + 0.2f * fine(fx, fy); });
        break;
    }
    case PaperKind::watercolour:
    {
        const ColdPress press(44.0f, seed, size);
        const TiledFbm broad = bandNoise(128, 16, seed ^ 1U, size);
        fill([&](float fx, float fy) { return 0.8f * press(fx, fy) + 0.2f * broad(fx, fy); });
        break;
    }
    case PaperKind::newsprint:
        fill([&](float fx, float fy)
             { return 0.6f * fbm(fx, fy, 32, 4, seed, size, size) + 0.4f * fbm(fx, fy, 2, 2, seed ^ 1U, size, size); });
        break;
    case PaperKind::fineGrain:
        fill(
            [&](float fx, float fy)
            { return 0.7f * fbm(fx, fy, 2, 2, seed, size, size) + 0.3f * pebbleGrain(fx, fy, 3.0f, seed ^ 1U, size); });
        break;
    }
    if (kind == PaperKind::parchment)
        addFibres(h, size * 6, 10, 40, 0.05f, seed ^ 0xF1U, true);
    if (kind == PaperKind::newsprint)
        addFibres(h, size * 14, 6, 24, 0.08f, seed ^ 0xF2U, false);
    // Nothing finer than about two pixels: enlarged, the paper shows rounded tooth, not pixel blocks.
    // The paint textures' grains keep their crisp pixels.
    // The watercolour's shallow relief spans few grey levels: only broad, rounded mounds without
    // fine creases keep visible shading there without narrow dark shadows.
    if (kind == PaperKind::watercolour)
        blurPlane(h, 3.0f, BlurEdges::wrap);
    else if (kind != PaperKind::newsprint && kind != PaperKind::fineGrain && kind != PaperKind::paintCanvas)
        blurPlane(h, 0.8f, BlurEdges::wrap);
    normalise(h);
    return h;
}

void normalise(Plane& p)
{
    std::vector<float> sorted(p.v);
    const size_t lowIndex = sorted.size() / 100, highIndex = sorted.size() * 99 / 100;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(lowIndex), sorted.end());
    const float lo = sorted[lowIndex];
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(highIndex), sorted.end());
    const float hi = sorted[highIndex];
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

Plane reliefTexture(const Plane& height, float steepSlope, float middle)
{
    const int w = height.width, h = height.height;
    // The steepest slopes (the 99th percentile) decide how deep the light's shadows fall.
    std::vector<float> slopes(height.v.size());
    forRowBands(h,
                [&](int begin, int end)
                {
                    for (int y = begin; y < end; ++y)
                        for (int x = 0; x < w; ++x)
                        {
                            const float dx = height.at(wrap(x + 1, w), y) - height.at(wrap(x - 1, w), y);
                            const float dy = height.at(x, wrap(y + 1, h)) - height.at(x, wrap(y - 1, h));
                            slopes[size_t(y) * size_t(w) + size_t(x)] = 0.5f * std::hypot(dx, dy);
                        }
                });
    const size_t steepIndex = slopes.size() * 999 / 1000;
    std::nth_element(slopes.begin(), slopes.begin() + std::ptrdiff_t(steepIndex), slopes.end());
    const float steep = slopes[steepIndex];
    const float contrast = std::min(0.6f, steep > 0.0f ? steepSlope / steep : 0.6f);
    double sum = 0.0;
    for (float v : height.v)
        sum += v;
    const float mean = float(sum / double(height.v.size()));
    // A shallow relief spans few grey levels, and the light draws every level's step as a line:
    // half a level of noise breaks the steps into specks of tooth.
    Plane out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = clamp01(middle - (height.at(x, y) - mean) * contrast +
                                   (lattice(x, y, 0xD17EU) - 0.5f) * (1.0f / 255.0f));
    return out;
}
} // namespace media
