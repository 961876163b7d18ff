/*
 * Builds square, tileable height fields of brushed paint by laying many random strokes over each
 * other. layStrokes draws each stroke's parameters from one seeded generator and layStroke blends
 * it into the shared plane, so later strokes partly bury earlier ones and their order shapes the
 * result. Writes wrap around the tile, which keeps it seamless. Both makers then pass the field
 * through softened and normalise; the canvas one first mixes a coat of strokes with a weave and
 * fine noise.
 */
#include "MediaPaintTextures.h"

#include "MediaNoise.h"
#include "MediaPapers.h"

#include <algorithm>
#include <cmath>

namespace media
{
namespace
{
constexpr float pi = 3.14159265358979f;

struct BrushStroke
{
    float x, y;  // start of the centre line
    float angle; // direction of travel
    float length, width;
    float bend; // sideways bulge of the centre line, as a fraction of the length
    float load; // paint thickness at the start
    uint32_t seed;
};

/** Lays one stroke onto the height field, wrapping around the tile. */
void layStroke(Plane& h, const BrushStroke& s)
{
    // The width serves for both axes, so h must be square.
    const int size = h.width;
    const float c = std::cos(s.angle), sn = std::sin(s.angle);
    // A square of this reach holds the stroke in any direction. It may stick out of the tile:
    // coordinates stay unwrapped until the write, so the stroke's pattern runs on unbroken across
    // the edge.
    const float reach = s.length + s.width;
    const int x0 = int(std::floor(s.x - reach)), x1 = int(std::ceil(s.x + reach));
    const int y0 = int(std::floor(s.y - reach)), y1 = int(std::ceil(s.y + reach));
    const float half = s.width * 0.5f;
    const float bristleSpacing = std::max(1.6f, s.width / 14.0f);
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px)
        {
            const float dx = float(px) - s.x, dy = float(py) - s.y;
            // u runs along the stroke and v across it. Negative u, down to half a width, forms the
            // round cap behind the start.
            const float u = dx * c + dy * sn;
            if (u < -half || u > s.length)
                continue;
            const float t = std::max(u, 0.0f) / s.length;
            // The parabola is 0 at both ends and 1 in the middle: length 100 and bend 0.12 shift
            // the centre line by 12 pixels at t = 0.5.
            const float v = -dx * sn + dy * c - s.bend * s.length * 4.0f * t * (1.0f - t);
            // The brush narrows as it runs out of paint.
            const float taper = t < 0.65f ? 1.0f : 1.0f - 0.55f * smoothstep(0.65f, 1.0f, t);
            const float halfHere = half * taper;
            // a is 0 on the centre line and 1 at the edge.
            const float a = u < 0.0f ? std::hypot(u, v) / halfHere : std::fabs(v) / halfHere;
            if (a >= 1.0f)
                continue;
            // Bristle grooves run along the stroke and wander a little.
            const float groove = valueNoise(v / bristleSpacing + 50.0f, u / (s.length * 0.35f), s.seed);
            const float fineGroove = valueNoise(v / (bristleSpacing * 0.45f) + 90.0f, u / 12.0f, s.seed ^ 0x55U);
            // Towards the end the brush drags dry: streaks where the grooves are deep stay bare.
            const float dryness = smoothstep(0.55f, 1.0f, t);
            // Up to t = 0.55 the threshold is 0 and nothing is skipped; it is 0.375 at t = 0.775
            // and 0.75 at the end.
            if (groove * 0.8f + fineGroove * 0.2f < dryness * 0.75f)
                continue;
            // The profile is a flat top falling off near the edge, a ridge at a = 0.8 and a lip of
            // pushed-up paint near t = 0.9.
            const float plateau = 1.0f - std::pow(a, 6.0f);
            const float rim = 0.25f * std::exp(-((a - 0.8f) * (a - 0.8f)) / 0.01f);
            const float lip = 0.3f * std::exp(-((t - 0.9f) * (t - 0.9f)) / 0.0025f) * (1.0f - a);
            const float thickness = s.load * (0.5f + 0.5f * std::pow(1.0f - t, 0.6f));
            const float top = thickness * (0.75f * plateau + rim + lip) + 0.22f * thickness * (groove - 0.5f) +
                              0.1f * thickness * (fineGroove - 0.5f);
            // Fresh paint mostly hides the relief below, and its edge feathers into it.
            const float cover = smoothstep(1.0f, 0.55f, a);
            float& here = h.at(wrap(px, size), wrap(py, size));
            // Keeping only 0.4 of the old height stops overlapping strokes from piling up without
            // limit.
            const float fresh = 0.4f * here + top;
            here += (fresh - here) * cover;
        }
}

/** A 3 x 3 binomial blur that wraps around the tile. */
Plane softened(const Plane& p)
{
    const int w = p.width, hgt = p.height;
    Plane out(w, hgt);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
        {
            float v = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v += p.at(wrap(x + dx, w), wrap(y + dy, hgt)) * float((2 - std::abs(dx)) * (2 - std::abs(dy)));
            // The weights 4, 2 and 1 for centre, sides and corners add up to 16.
            out.at(x, y) = v / 16.0f;
        }
    return out;
}

void layStrokes(Plane& h, uint32_t seed, float strokeScale, float coverage, float loadScale)
{
    const int size = h.width;
    Rng rng(seed);
    const float meanArea = 110.0f * 34.0f * strokeScale * strokeScale;
    // coverage is the rough number of paint layers: size 1024, scale 1 and coverage 4.5 give 1261
    // strokes.
    const int count = int(coverage * float(size) * float(size) / meanArea);
    for (int i = 0; i < count; ++i)
    {
        BrushStroke s;
        s.x = rng.range(0.0f, float(size));
        s.y = rng.range(0.0f, float(size));
        // Slow noise that tiles with the picture gives neighbouring strokes a similar direction;
        // half of them are then turned around.
        const float field = fbm(s.x, s.y, 256.0f, 2, seed ^ 0x9E37U, size, size);
        s.angle = field * 2.5f * pi + rng.range(-0.3f, 0.3f) + (rng.uniform() < 0.5f ? 0.0f : pi);
        s.length = strokeScale * rng.range(60.0f, 170.0f);
        s.width = strokeScale * rng.range(20.0f, 46.0f);
        s.bend = rng.range(-0.12f, 0.12f);
        s.load = loadScale * rng.range(0.7f, 1.0f);
        s.seed = rng.next();
        layStroke(h, s);
    }
}
} // namespace

Plane makeImpastoHeight(int size, uint32_t seed, float strokeScale)
{
    Plane h(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            h.at(x, y) = 0.2f * fbm(float(x), float(y), 128.0f, 3, seed ^ 0x31U, size, size);
    // The faint relief laid above shows where strokes leave gaps.
    layStrokes(h, seed, strokeScale, 4.5f, 1.0f);
    Plane out = softened(h);
    normalise(out);
    return out;
}

Plane makeFineCanvasHeight(int size, uint32_t seed, float threadPeriod)
{
    Plane coat(size, size);
    layStrokes(coat, seed ^ 0xC0A7U, 1.8f, 1.6f, 1.0f);
    // The coat is normalised before mixing so that its 0.26 share below does not depend on how the
    // strokes piled up; the three shares add up to 1.
    normalise(coat);
    Plane h(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float fx = float(x), fy = float(y);
            h.at(x, y) = 0.62f * canvasWeave(fx, fy, threadPeriod, seed, size) +
                         0.12f * fbm(fx, fy, 3.0f, 2, seed ^ 0x21U, size, size) + 0.26f * coat.at(x, y);
        }
    Plane out = softened(h);
    normalise(out);
    return out;
}
} // namespace media
