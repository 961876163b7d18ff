#pragma once
// Seeded, tileable noise for the generated drawing media. Every value depends only on the seed and
// the coordinates, so the generated files are the same bytes on every build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace media
{
inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline uint32_t hash3(int x, int y, uint32_t seed)
{
    return hash32(uint32_t(x) * 0x9E3779B1U ^ hash32(uint32_t(y) * 0x85EBCA77U ^ hash32(seed)));
}

/** Uniform value in [0, 1) for a lattice point. */
inline float lattice(int x, int y, uint32_t seed)
{
    return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

inline float smooth(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
inline float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
inline float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline int wrap(int v, int period)
{
    // Nearly every coordinate already lies in the tile: no division for those.
    if (period <= 0 || unsigned(v) < unsigned(period))
        return v;
    return ((v % period) + period) % period;
}

/** The smoothed blend of the four lattice values at(x0, y0) ... around (x, y), the lattice wrapping
    over periodX x periodY cells (0: no wrap). valueNoise and NoiseLattice both read through it, so
    the hashed and the looked-up values blend alike. */
template <typename At> float blendLattice(float x, float y, int periodX, int periodY, const At& at)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const int x0 = wrap(ix, periodX), x1 = x0 + 1 == periodX ? 0 : wrap(ix + 1, periodX);
    const int y0 = wrap(iy, periodY), y1 = y0 + 1 == periodY ? 0 : wrap(iy + 1, periodY);
    const float a = lerp(at(x0, y0), at(x1, y0), tx);
    const float b = lerp(at(x0, y1), at(x1, y1), tx);
    return lerp(a, b, ty);
}

/** Value noise with lattice cell size 1; periodX/periodY > 0 make it tile with that many cells. */
inline float valueNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0)
{
    return blendLattice(x, y, periodX, periodY, [seed](int lx, int ly) { return lattice(lx, ly, seed); });
}

/** One octave of fbm: its lattice's seed and periods (0 when untiled), the scale from pixels to
    lattice cells and its weight. */
struct FbmOctave
{
    uint32_t seed;
    int periodX, periodY;
    float scaleX, scaleY, weight;
};

/** Calls visit(FbmOctave) for each octave of fbm(..., cell, octaves, seed, tileW, tileH, gain) and
    returns the octaves' total weight. fbm and TiledFbm both lay their octaves out through it. */
template <typename Visit>
float forEachFbmOctave(float cell, int octaves, uint32_t seed, int tileW, int tileH, float gain, const Visit& visit)
{
    float weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        const int px = tileW > 0 ? std::max(1, int(std::lround(tileW / cell))) : 0;
        const int py = tileH > 0 ? std::max(1, int(std::lround(tileH / cell))) : 0;
        const float sx = tileW > 0 ? float(px) / float(tileW) : 1.0f / cell;
        const float sy = tileH > 0 ? float(py) / float(tileH) : 1.0f / cell;
        visit(FbmOctave{seed + uint32_t(o) * 1013U, px, py, sx, sy, weight});
        total += weight;
        weight *= gain;
        cell *= 0.5f;
        if (cell < 0.75f)
            break;
    }
    return total;
}

/** Fractal sum of value noise in [0, 1]; the base cell is `cell` pixels. Tiles over tileW x tileH
    pixels when both are given and divisible by the cell size of every octave. */
inline float fbm(float x, float y, float cell, int octaves, uint32_t seed, int tileW = 0, int tileH = 0,
                 float gain = 0.5f)
{
    float sum = 0.0f;
    const float total =
        forEachFbmOctave(cell, octaves, seed, tileW, tileH, gain,
                         [&](const FbmOctave& o)
                         { sum += o.weight * valueNoise(x * o.scaleX, y * o.scaleY, o.seed, o.periodX, o.periodY); });
    return sum / total;
}

/** valueNoise of one seed over a tiled lattice, its values looked up instead of hashed: a large tile
    asks for each lattice point hundreds of times. */
class NoiseLattice
{
public:
    NoiseLattice(uint32_t seed, int periodX, int periodY)
        : periodX(std::max(1, periodX)), periodY(std::max(1, periodY)),
          values(size_t(this->periodX) * size_t(this->periodY))
    {
        for (int y = 0; y < this->periodY; ++y)
            for (int x = 0; x < this->periodX; ++x)
                values[size_t(y) * size_t(this->periodX) + size_t(x)] = lattice(x, y, seed);
    }

    float operator()(float x, float y) const
    {
        return blendLattice(x, y, periodX, periodY,
                            [this](int lx, int ly) { return values[size_t(ly) * size_t(periodX) + size_t(lx)]; });
    }

private:
    int periodX, periodY;
    std::vector<float> values;
};

/** fbm over a tile of tileW x tileH pixels with its octaves' lattices made once. */
class TiledFbm
{
public:
    TiledFbm(float cell, int octaves, uint32_t seed, int tileW, int tileH, float gain = 0.5f)
    {
        total = forEachFbmOctave(
            cell, octaves, seed, std::max(1, tileW), std::max(1, tileH), gain,
            [this](const FbmOctave& o) {
                layers.push_back({o.scaleX, o.scaleY, o.weight, NoiseLattice(o.seed, o.periodX, o.periodY)});
            });
    }

    float operator()(float x, float y) const
    {
        float sum = 0.0f;
        for (const Octave& o : layers)
            sum += o.weight * o.noise(x * o.scaleX, y * o.scaleY);
        return sum / total;
    }

private:
    struct Octave
    {
        float scaleX, scaleY, weight;
        NoiseLattice noise;
    };
    std::vector<Octave> layers;
    float total = 0.0f;
};

/** The cells of a tileable cellular pattern over tileW x tileH pixels, about `cell` pixels each, and
    the search for the nearest feature points. worley and WorleyCells both search through it. */
struct WorleyGrid
{
    int cellsX, cellsY;
    float cw, ch;

    WorleyGrid(float cell, int tileW, int tileH)
        : cellsX(std::max(1, int(std::lround(tileW / cell)))), cellsY(std::max(1, int(std::lround(tileH / cell)))),
          cw(float(tileW) / cellsX), ch(float(tileH) / cellsY)
    {
    }

    /** f1, f2: the distances to the nearest and second-nearest feature point; jitterAt(cx, cy, jx, jy)
        gives the feature point's place within cell (cx, cy), each in [0, 1). */
    template <typename JitterAt> void nearest(float x, float y, const JitterAt& jitterAt, float& f1, float& f2) const
    {
        const int cx = int(std::floor(x / cw)), cy = int(std::floor(y / ch));
        f1 = f2 = 1e9f;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
            {
                const int gx = cx + i, gy = cy + j;
                float jx, jy;
                jitterAt(wrap(gx, cellsX), wrap(gy, cellsY), jx, jy);
                const float px = (gx + jx) * cw;
                const float py = (gy + jy) * ch;
                const float d = std::hypot(px - x, py - y);
                if (d < f1)
                {
                    f2 = f1;
                    f1 = d;
                }
                else if (d < f2)
                    f2 = d;
            }
    }
};

/** The feature point's place within cell (x, y) of the seed's cellular pattern. */
inline void worleyJitter(int x, int y, uint32_t seed, float& jx, float& jy)
{
    jx = lattice(x, y, seed);
    jy = lattice(x, y, seed ^ 0xABCDU);
}

/** Distance to the nearest and second-nearest feature point of a tileable cellular pattern. */
inline void worley(float x, float y, float cell, uint32_t seed, int tileW, int tileH, float& f1, float& f2)
{
    WorleyGrid(cell, tileW, tileH)
        .nearest(
            x, y, [seed](int cx, int cy, float& jx, float& jy) { worleyJitter(cx, cy, seed, jx, jy); }, f1, f2);
}

/** worley over a tiled pattern with its feature points placed once. */
class WorleyCells
{
public:
    WorleyCells(float cell, uint32_t seed, int tileW, int tileH)
        : grid(cell, tileW, tileH), jitter(size_t(grid.cellsX) * size_t(grid.cellsY))
    {
        for (int y = 0; y < grid.cellsY; ++y)
            for (int x = 0; x < grid.cellsX; ++x)
            {
                Jitter& at = jitter[size_t(y) * size_t(grid.cellsX) + size_t(x)];
                worleyJitter(x, y, seed, at.x, at.y);
            }
    }

    void operator()(float x, float y, float& f1, float& f2) const
    {
        grid.nearest(
            x, y,
            [this](int cx, int cy, float& jx, float& jy)
            {
                const Jitter& at = jitter[size_t(cy) * size_t(grid.cellsX) + size_t(cx)];
                jx = at.x;
                jy = at.y;
            },
            f1, f2);
    }

private:
    struct Jitter
    {
        float x, y;
    };
    WorleyGrid grid;
    std::vector<Jitter> jitter;
};

/** Small deterministic generator for placing marks. */
class Rng
{
public:
    explicit Rng(uint32_t seed) : state(hash32(seed ^ 0x2545F491U) | 1U) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(next() % uint32_t(n)); }

private:
    uint32_t state;
};
} // namespace media
