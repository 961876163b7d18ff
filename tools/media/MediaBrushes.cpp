#include "MediaBrushes.h"

#include "MediaNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace media
{
namespace
{
constexpr float pi = 3.14159265358979f;

struct PathPoint
{
    float x, y, radius, pressure;
};

/** Deposits soft discs along the path; overlapping dabs keep the heavier deposit. */
void depositPath(Plane& density, const std::vector<PathPoint>& path, float softness)
{
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        const PathPoint& a = path[i];
        const PathPoint& b = path[i + 1];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        const float spacing = std::max(0.5f, 0.2f * std::min(a.radius, b.radius));
        const int steps = std::max(1, int(std::ceil(len / spacing)));
        for (int s = 0; s < steps; ++s)
        {
            const float t = float(s) / steps;
            const float cx = a.x + (b.x - a.x) * t, cy = a.y + (b.y - a.y) * t;
            const float r = a.radius + (b.radius - a.radius) * t;
            const float p = a.pressure + (b.pressure - a.pressure) * t;
            if (r < 0.3f || p <= 0.0f)
                continue;
            const int x0 = std::max(0, int(cx - r - 1)), x1 = std::min(density.width - 1, int(cx + r + 1));
            const int y0 = std::max(0, int(cy - r - 1)), y1 = std::min(density.height - 1, int(cy + r + 1));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
                    if (d >= 1.0f)
                        continue;
                    const float v = p * (1.0f - smoothstep(1.0f - softness, 1.0f, d));
                    float& dst = density.at(x, y);
                    dst = std::max(dst, v);
                }
        }
    }
}

/** The rectangle around the plane's content (values over 0.003) with a margin, inside the plane. */
void contentBox(const Plane& p, int margin, int& offX, int& offY, int& w, int& h)
{
    int minX = p.width, minY = p.height, maxX = -1, maxY = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) > 0.003f)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0)
        minX = minY = maxX = maxY = 0;
    offX = std::max(0, minX - margin);
    offY = std::max(0, minY - margin);
    w = std::min(p.width, maxX + margin + 1) - offX;
    h = std::min(p.height, maxY + margin + 1) - offY;
}

/** The mark cut to where its deposit lies: the entry's shape, which sizes the strokes, follows the
    path and not the coverage's grain. */
BrushMark cropped(const BrushMark& m, const Plane& deposit)
{
    int ox, oy, w, h;
    contentBox(deposit, 3, ox, oy, w, h);
    // The blur reaches a little past the deposit: it fades out over the margin, so the entry's rim
    // stays clear.
    Plane a(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int rim = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            a.at(x, y) = m.alpha.at(x + ox, y + oy) * std::min(1.0f, float(rim) / 3.0f);
        }
    Plane g(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.at(x, y) = m.grey.at(x + ox, y + oy);
    return {m.name, std::move(g), std::move(a)};
}

/** How a deposit becomes a mark. The effects draw a mark 8 to 30 times smaller than it is stored,
    sampled without a prefilter: every feature is sized by the stick's width, none finer than a few
    pixels, and the coverage is blurred, so that a reduced mark keeps its lanes and its broken edge
    instead of turning into single-pixel holes. The paper's tooth breaks the body where it is drawn. */
struct MarkStyle
{
    float strokeWidth;        // width of one stroke of the stick, in pixels
    float laneDepth;          // how much the drag lines along the stroke lighten its body
    float reach;              // how far the body holds as the deposit thins (0.5 whole at full pressure)
    bool lightlyLaid = false; // the body's coverage follows the heaviest deposit, so a light mark stays light
    bool alongX = true;       // the stroke runs along x (drag lines follow it); otherwise no one direction
};

/** Turns a deposit density into coverage: a full body where the stick pressed, drag lines along
    the stroke, and an edge and a lifted end that break into lanes where the pressure fades. */
BrushMark finishMark(const std::string& name, const Plane& density, const MarkStyle& style, uint32_t seed)
{
    BrushMark mark{name, Plane(density.width, density.height), Plane(density.width, density.height)};
    const float lane = std::max(5.0f, style.strokeWidth * 0.09f);
    const float laneLength = std::max(40.0f, style.strokeWidth * 2.5f);
    const float tooth = std::max(6.0f, style.strokeWidth * 0.2f);
    // The heaviest deposit makes the full body; a lightly laid mark is made light by its coverage.
    const float peak = std::max(1e-3f, *std::max_element(density.v.begin(), density.v.end()));
    const float coverage = style.lightlyLaid ? std::min(1.0f, peak) : 1.0f;
    for (int y = 0; y < density.height; ++y)
        for (int x = 0; x < density.width; ++x)
        {
            const float d = density.at(x, y) / peak;
            if (d <= 0.0f)
                continue;
            // Drag lines: noise stretched along the stroke, a few lanes across it.
            const float lanes = style.alongX
                                    ? fbm(8.0f * x / laneLength, 8.0f * y / lane, 8.0f, 3, seed ^ 0x77U, 0, 0, 0.6f)
                                    : fbm(float(x), float(y), lane * 2.0f, 2, seed ^ 0x77U);
            const float blobs = fbm(x * 0.5f, float(y), tooth, 2, seed);
            // Stretched, so that the edge wanders by a good part of the stroke's width.
            const float grain = 0.5f + 1.8f * (0.6f * lanes + 0.4f * blobs - 0.5f);
            const float threshold = (1.0f - d) * style.reach * 2.0f + 0.5f - style.reach;
            float a = smoothstep(threshold - 0.08f, threshold + 0.08f, grain);
            a *= 1.0f - style.laneDepth * smoothstep(0.35f, 0.7f, 1.0f - lanes);
            mark.alpha.at(x, y) = clamp01(a * std::min(1.0f, d * 1.6f) * coverage);
            mark.grey.at(x, y) = 0.80f + 0.20f * grain;
        }
    blurPlane(mark.alpha, std::max(1.5f, style.strokeWidth * 0.02f), BlurEdges::clamp);
    return cropped(mark, density);
}

/** A stick stroke along x with a slight bow, tapered ends and wavering pressure. */
std::vector<PathPoint> strokePath(Rng& rng, float x0, float y0, float length, float width, float angle, float taperIn,
                                  float taperOut, float basePressure, uint32_t seed)
{
    std::vector<PathPoint> path;
    const float bow = rng.range(-0.08f, 0.08f) * length;
    const float ca = std::cos(angle), sa = std::sin(angle);
    const int n = std::max(8, int(length / 3));
    for (int i = 0; i <= n; ++i)
    {
        const float t = float(i) / n;
        const float along = t * length;
        const float across = bow * std::sin(pi * t) + (fbm(t * 40.0f, 0.5f, 8.0f, 2, seed) - 0.5f) * width * 0.15f;
        const float taper =
            std::pow(smoothstep(0.0f, taperIn, t), 0.55f) * std::pow(smoothstep(0.0f, taperOut, 1.0f - t), 0.8f);
        const float wobble = 1.0f + 0.25f * (fbm(t * 60.0f, 3.5f, 10.0f, 3, seed ^ 0x33U) - 0.5f);
        const float lift = 0.55f + 0.45f * smoothstep(0.0f, taperOut * 1.5f, 1.0f - t);
        const float pressure =
            basePressure * (0.78f + 0.44f * (fbm(t * 25.0f, 7.5f, 9.0f, 2, seed ^ 0x99U) - 0.5f)) * lift;
        // The stick keeps some width at its ends; lifting it off thins the deposit instead.
        path.push_back({x0 + along * ca - across * sa, y0 + along * sa + across * ca,
                        0.5f * width * (0.3f + 0.7f * taper) * wobble, clamp01(pressure + 0.15f) * std::sqrt(taper)});
    }
    return path;
}

BrushMark makeMark(MarkKind kind, int index, uint32_t seed, const std::string& name)
{
    Rng rng(seed * 7919U + uint32_t(index) * 104729U);
    const uint32_t noiseSeed = hash32(seed + uint32_t(index) * 31U);
    switch (kind)
    {
    case MarkKind::charcoal:
    {
        const float length = rng.range(360, 620), width = rng.range(64, 140);
        Plane density(int(length + width + 40), int(width * 1.6f + 80));
        depositPath(density,
                    strokePath(rng, width * 0.5f + 20, density.height * 0.5f, length, width, 0.0f,
                               rng.range(0.04f, 0.22f), rng.range(0.12f, 0.4f), rng.range(0.8f, 1.0f), noiseSeed),
                    rng.range(0.25f, 0.5f));
        return finishMark(name, density, {width, 0.35f, 0.5f}, noiseSeed);
    }
    case MarkKind::detail:
    {
        const float length = rng.range(280, 480), width = rng.range(18, 42);
        Plane density(int(length + width + 30), int(width * 2 + 60));
        depositPath(density,
                    strokePath(rng, width * 0.5f + 15, density.height * 0.5f, length, width, 0.0f,
                               rng.range(0.05f, 0.2f), rng.range(0.15f, 0.35f), 1.0f, noiseSeed),
                    0.22f);
        return finishMark(name, density, {width, 0.3f, 0.4f}, noiseSeed);
    }
    case MarkKind::diagonal:
    {
        // A run of hatching: a few long, nearly parallel strokes along x, three to four times as
        // long as the run is wide. The pattern generators size strokes by the shorter side, so
        // long runs overlap end to end and the runs stay apart across, as hatching does. Laid at
        // an angle they give the diagonal hatching the atlas is named for.
        const float length = rng.range(380, 520);
        const int lines = 3 + rng.below(3);
        const float spacing = rng.range(24, 32);
        const int width = int(length + 40), height = int(spacing * float(lines) + 60);
        Plane density(width, height);
        for (int l = 0; l < lines; ++l)
        {
            const float strokeWidth = rng.range(12, 20);
            const float strokeLength = length * rng.range(0.8f, 1.0f);
            const float x0 = 20 + rng.range(0, length - strokeLength);
            const float y0 = 30 + spacing * (float(l) + 0.5f) + rng.range(-4, 4);
            depositPath(density,
                        strokePath(rng, x0, y0, strokeLength, strokeWidth, rng.range(-0.03f, 0.03f),
                                   rng.range(0.03f, 0.12f), rng.range(0.15f, 0.35f), rng.range(0.75f, 1.0f),
                                   noiseSeed + uint32_t(l)),
                        0.25f);
        }
        return finishMark(name, density, {16.0f, 0.3f, 0.6f}, noiseSeed);
    }
    case MarkKind::scumbleLoops:
    case MarkKind::scumbleZigzag:
    {
        const float w = rng.range(360, 460), h = rng.range(170, 240);
        Plane density(int(w + 60), int(h + 60));
        std::vector<PathPoint> path;
        const float width = rng.range(9, 16);
        const int n = 900;
        const float turns = kind == MarkKind::scumbleLoops ? rng.range(5, 8) : rng.range(7, 11);
        for (int i = 0; i <= n; ++i)
        {
            const float t = float(i) / n;
            float x, y;
            if (kind == MarkKind::scumbleLoops)
            {
                // A loose hand: loop size, drift speed and tilt wander from turn to turn.
                const float phase = 2 * pi * turns * t;
                const float r = 0.5f * h * (0.35f + 0.65f * fbm(t * turns * 1.3f, 1.5f, 1.0f, 2, noiseSeed));
                const float drift = t + 0.12f * (fbm(t * 6, 2.5f, 1.0f, 2, noiseSeed ^ 9U) - 0.5f);
                const float tilt = 0.5f * (fbm(t * 4, 5.5f, 1.0f, 2, noiseSeed ^ 17U) - 0.5f);
                const float lx = 0.75f * r * std::cos(phase), ly = r * std::sin(phase) * 0.9f;
                x = 30 + 0.5f * h * 0.6f + drift * (w - h * 0.6f) + lx * std::cos(tilt) - ly * std::sin(tilt);
                y = 30 + 0.5f * h + lx * std::sin(tilt) + ly * std::cos(tilt) +
                    0.25f * h * (fbm(t * 3, 7.5f, 1.0f, 2, noiseSeed ^ 23U) - 0.5f);
            }
            else
            {
                const float phase = turns * t * 2.0f;
                const float tri = std::abs(std::fmod(phase, 2.0f) - 1.0f) * 2.0f - 1.0f;
                x = 30 + t * w + 18.0f * (fbm(t * 25, 2.5f, 5.0f, 2, noiseSeed) - 0.5f);
                y = 30 + h * 0.5f + tri * h * 0.45f * (0.7f + 0.3f * fbm(t * 10, 4.5f, 4.0f, 2, noiseSeed ^ 5U));
            }
            const float ends = smoothstep(0.0f, 0.04f, t) * smoothstep(0.0f, 0.08f, 1.0f - t);
            path.push_back(
                {x, y, 0.5f * width * (0.6f + 0.4f * ends), 0.65f + 0.35f * fbm(t * 50, 9.5f, 8.0f, 2, noiseSeed)});
        }
        depositPath(density, path, 0.35f);
        return finishMark(name, density, {width, 0.2f, 0.4f, false, false}, noiseSeed);
    }
    case MarkKind::background:
    {
        const float length = rng.range(480, 700), width = rng.range(170, 260);
        Plane density(int(length + width + 40), int(width * 1.5f + 80));
        depositPath(density,
                    strokePath(rng, width * 0.5f + 20, density.height * 0.5f, length, width, 0.0f,
                               rng.range(0.1f, 0.3f), rng.range(0.2f, 0.45f), rng.range(0.45f, 0.65f), noiseSeed),
                    0.75f);
        return finishMark(name, density, {width, 0.3f, 0.35f, true}, noiseSeed);
    }
    }
    return {};
}
} // namespace

std::vector<BrushMark> makeBrushMarks(MarkKind kind, int count, uint32_t seed, const std::string& namePrefix)
{
    std::vector<BrushMark> marks;
    for (int i = 0; i < count; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%02d", namePrefix.c_str(), i + 1);
        marks.push_back(makeMark(kind, i, seed, name));
    }
    return marks;
}

BrushAtlas packAtlas(const std::vector<BrushMark>& marks, int atlasWidth)
{
    struct Placed
    {
        int x, y;
    };
    std::vector<Placed> placed;
    int x = 0, y = 0, shelf = 0;
    auto roundUp4 = [](int v) { return (v + 3) & ~3; };
    for (const BrushMark& m : marks)
    {
        if (x + m.alpha.width > atlasWidth)
        {
            x = 0;
            y += roundUp4(shelf + 4);
            shelf = 0;
        }
        placed.push_back({x, y});
        x += roundUp4(m.alpha.width + 4);
        shelf = std::max(shelf, m.alpha.height);
    }
    const int atlasHeight = roundUp4(y + shelf + 4);
    BrushAtlas atlas{Plane(atlasWidth, atlasHeight, 1.0f),
                     Plane(atlasWidth, atlasHeight, 1.0f),
                     Plane(atlasWidth, atlasHeight, 1.0f),
                     Plane(atlasWidth, atlasHeight, 0.0f),
                     {}};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist>\n  <dict>\n";
    auto pair = [&xml](const std::string& key, const std::string& value)
    { xml += "    <key>" + key + "</key>\n    <string>" + value + "</string>\n"; };
    pair("count", std::to_string(marks.size()));
    for (size_t i = 0; i < marks.size(); ++i)
    {
        const BrushMark& m = marks[i];
        for (int yy = 0; yy < m.alpha.height; ++yy)
            for (int xx = 0; xx < m.alpha.width; ++xx)
            {
                const float g = m.grey.at(xx, yy);
                atlas.red.at(placed[i].x + xx, placed[i].y + yy) = g;
                atlas.green.at(placed[i].x + xx, placed[i].y + yy) = g;
                atlas.blue.at(placed[i].x + xx, placed[i].y + yy) = g;
                atlas.alpha.at(placed[i].x + xx, placed[i].y + yy) = m.alpha.at(xx, yy);
            }
        const std::string n = std::to_string(i + 1);
        pair(n + "_name", m.name);
        pair(n + "_x", std::to_string(placed[i].x));
        pair(n + "_y", std::to_string(placed[i].y));
        pair(n + "_width", std::to_string(roundUp4(m.alpha.width)));
        pair(n + "_height", std::to_string(roundUp4(m.alpha.height)));
    }
    xml += "  </dict>\n</plist>\n";
    atlas.description = xml;
    return atlas;
}
} // namespace media
