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

/** Value noise with lattice cell size 1; periodX/periodY > 0 make it tile with that many cells. */
inline float valueNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const int x0 = wrap(ix, periodX), x1 = x0 + 1 == periodX ? 0 : wrap(ix + 1, periodX);
    const int y0 = wrap(iy, periodY), y1 = y0 + 1 == periodY ? 0 : wrap(iy + 1, periodY);
    const float a = lerp(lattice(x0, y0, seed), lattice(x1, y0, seed), tx);
    const float b = lerp(lattice(x0, y1, seed), lattice(x1, y1, seed), tx);
    return lerp(a, b, ty);
}

/** Fractal sum of value noise in [0, 1]; the base cell is `cell` pixels. Tiles over tileW x tileH
    pixels when both are given and divisible by the cell size of every octave. */
inline float fbm(float x, float y, float cell, int octaves, uint32_t seed, int tileW = 0, int tileH = 0,
                 float gain = 0.5f)
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        const int px = tileW > 0 ? std::max(1, int(std::lround(tileW / cell))) : 0;
        const int py = tileH > 0 ? std::max(1, int(std::lround(tileH / cell))) : 0;
        const float sx = tileW > 0 ? float(px) / float(tileW) : 1.0f / cell;
        const float sy = tileH > 0 ? float(py) / float(tileH) : 1.0f / cell;
        sum += weight * valueNoise(x * sx, y * sy, seed + uint32_t(o) * 1013U, px, py);
        total += weight;
        weight *= gain;
        cell *= 0.5f;
        if (cell < 0.75f)
            break;
    }
    return sum / total;
}

/** valueNoise of one seed over a tiled lattice, its values looked up instead of hashed: a large tile
    asks for each lattice point hundreds of times. Gives valueNoise's values exactly. */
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
        const float fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        const float tx = smooth(x - fx), ty = smooth(y - fy);
        const int x0 = wrap(ix, periodX), x1 = x0 + 1 == periodX ? 0 : wrap(ix + 1, periodX);
        const int y0 = wrap(iy, periodY), y1 = y0 + 1 == periodY ? 0 : wrap(iy + 1, periodY);
        const float* row0 = values.data() + size_t(y0) * size_t(periodX);
        const float* row1 = values.data() + size_t(y1) * size_t(periodX);
        const float a = lerp(row0[x0], row0[x1], tx);
        const float b = lerp(row1[x0], row1[x1], tx);
        return lerp(a, b, ty);
    }

private:
    int periodX, periodY;
    std::vector<float> values;
};

/** fbm over a tile of tileW x tileH pixels with its octaves' lattices made once: the same values
    as fbm(x, y, cell, octaves, seed, tileW, tileH, gain). */
class TiledFbm
{
public:
    TiledFbm(float cell, int octaves, uint32_t seed, int tileW, int tileH, float gain = 0.5f)
    {
        float weight = 1.0f;
        for (int o = 0; o < octaves; ++o)
        {
            const int px = std::max(1, int(std::lround(tileW / cell)));
            const int py = std::max(1, int(std::lround(tileH / cell)));
            layers.push_back({float(px) / float(tileW), float(py) / float(tileH), weight,
                              NoiseLattice(seed + uint32_t(o) * 1013U, px, py)});
            total += weight;
            weight *= gain;
            cell *= 0.5f;
            if (cell < 0.75f)
                break;
        }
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

/** Distance to the nearest and second-nearest feature point of a tileable cellular pattern. */
inline void worley(float x, float y, float cell, uint32_t seed, int tileW, int tileH, float& f1, float& f2)
{
    const int cellsX = std::max(1, int(std::lround(tileW / cell)));
    const int cellsY = std::max(1, int(std::lround(tileH / cell)));
    const float cw = float(tileW) / cellsX, ch = float(tileH) / cellsY;
    const int cx = int(std::floor(x / cw)), cy = int(std::floor(y / ch));
    f1 = f2 = 1e9f;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
        {
            const int gx = cx + i, gy = cy + j;
            const int wx = wrap(gx, cellsX), wy = wrap(gy, cellsY);
            const float px = (gx + lattice(wx, wy, seed)) * cw;
            const float py = (gy + lattice(wx, wy, seed ^ 0xABCDU)) * ch;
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

/** worley over a tiled pattern with its feature points placed once: the same distances. */
class WorleyCells
{
public:
    WorleyCells(float cell, uint32_t seed, int tileW, int tileH)
        : cellsX(std::max(1, int(std::lround(tileW / cell)))), cellsY(std::max(1, int(std::lround(tileH / cell)))),
          cw(float(tileW) / cellsX), ch(float(tileH) / cellsY), jitter(size_t(cellsX) * size_t(cellsY))
    {
        for (int y = 0; y < cellsY; ++y)
            for (int x = 0; x < cellsX; ++x)
                jitter[size_t(y) * size_t(cellsX) + size_t(x)] = {lattice(x, y, seed), lattice(x, y, seed ^ 0xABCDU)};
    }

    void operator()(float x, float y, float& f1, float& f2) const
    {
        const int cx = int(std::floor(x / cw)), cy = int(std::floor(y / ch));
        f1 = f2 = 1e9f;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
            {
                const int gx = cx + i, gy = cy + j;
                const Jitter& at = jitter[size_t(wrap(gy, cellsY)) * size_t(cellsX) + size_t(wrap(gx, cellsX))];
                const float px = (gx + at.x) * cw;
                const float py = (gy + at.y) * ch;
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

private:
    struct Jitter
    {
        float x, y;
    };
    int cellsX, cellsY;
    float cw, ch;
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
