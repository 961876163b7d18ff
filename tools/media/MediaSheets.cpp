/*
 * Builds full-size pictures from seeded noise: grey-centred tinted overlays, border masks and
 * toned paper sheets. Each maker walks a table of styles, mixes the row's 1-based position into
 * the caller's seed, computes every pixel from noise at its coordinates and moves the finished
 * image into the returned list. Nothing is kept between calls, so the same size and seed repeat
 * the same set. Because seeds follow table position, inserting or moving a row changes the look of
 * the rows after it.
 */
#include "MediaSheets.h"

#include "MediaNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace media
{
namespace
{
constexpr float pi = 3.14159265358979f;

std::string numbered(const char* prefix, int n)
{
    // A longer name would be cut at 63 characters, not overrun. Padding keeps names in order up to
    // 99: ("Artistic", 3) gives "Artistic_03".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%02d", prefix, n);
    return buf;
}

struct OverlayStyle
{
    // Cells are in pixels. The amount is the swing either side of 0.5: 0.30 takes noise of 0 to 1
    // to a brightness of 0.2 to 0.8.
    float mottleCell, mottleAmount; // light and dark clouds
    float tintCell, tintAmount;     // warm and cool drift
    // Directions of tint, not final colours: only their distance from 0.78 is added to the
    // brightness.
    Colour warm, cool;
    // Sets both how many dark specks appear and how strong the grunge noise is.
    float speckle; // grunge specks
    float fibre;   // fine paper texture
    // Eight times this, rounded down, is the number of rings: 0.35 gives 2, and anything under
    // 0.125 gives none.
    float stain;   // large soft rings
};
} // namespace

std::vector<NamedRgb> makeArtisticOverlays(int width, int height, uint32_t seed)
{
    const OverlayStyle styles[] = {
        {320, 0.30f, 600, 0.10f, {1.0f, 0.85f, 0.6f}, {0.6f, 0.75f, 1.0f}, 0.10f, 0.05f, 0.0f},
        {180, 0.35f, 420, 0.12f, {1.0f, 0.7f, 0.5f}, {0.7f, 0.8f, 0.9f}, 0.25f, 0.08f, 0.2f},
        {520, 0.25f, 800, 0.16f, {1.0f, 0.9f, 0.55f}, {0.55f, 0.7f, 0.95f}, 0.05f, 0.04f, 0.0f},
        {120, 0.40f, 300, 0.08f, {0.95f, 0.8f, 0.7f}, {0.75f, 0.8f, 0.85f}, 0.35f, 0.12f, 0.35f},
        {260, 0.30f, 500, 0.20f, {1.0f, 0.6f, 0.55f}, {0.5f, 0.8f, 0.85f}, 0.12f, 0.06f, 0.1f},
        {400, 0.22f, 700, 0.12f, {0.95f, 0.85f, 0.65f}, {0.65f, 0.7f, 0.9f}, 0.20f, 0.10f, 0.5f},
        {90, 0.32f, 260, 0.10f, {1.0f, 0.8f, 0.6f}, {0.6f, 0.75f, 0.8f}, 0.45f, 0.15f, 0.0f},
        {600, 0.35f, 900, 0.22f, {1.0f, 0.75f, 0.45f}, {0.45f, 0.65f, 1.0f}, 0.08f, 0.05f, 0.25f},
        {220, 0.28f, 380, 0.14f, {0.9f, 0.9f, 0.6f}, {0.7f, 0.6f, 0.9f}, 0.18f, 0.09f, 0.15f},
        {340, 0.38f, 640, 0.09f, {1.0f, 0.88f, 0.76f}, {0.76f, 0.82f, 0.9f}, 0.30f, 0.20f, 0.4f},
        {150, 0.26f, 480, 0.18f, {1.0f, 0.8f, 0.5f}, {0.55f, 0.85f, 0.75f}, 0.15f, 0.07f, 0.0f},
        {450, 0.33f, 560, 0.12f, {0.98f, 0.76f, 0.62f}, {0.62f, 0.72f, 0.98f}, 0.22f, 0.12f, 0.3f},
    };
    std::vector<NamedRgb> overlays;
    int index = 0;
    for (const OverlayStyle& st : styles)
    {
        ++index;
        const uint32_t s = seed + uint32_t(index) * 977U;
        RgbImage img(width, height);
        Rng rng(s);
        struct Ring
        {
            float x, y, r, w;
        };
        std::vector<Ring> rings;
        // Braces evaluate left to right, so the random draws keep the order x, y, radius, line
        // width; reordering them moves every ring.
        for (int i = 0; i < int(st.stain * 8); ++i)
            rings.push_back(
                {rng.range(0, float(width)), rng.range(0, float(height)), rng.range(60, 260), rng.range(4, 14)});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float fx = float(x), fy = float(y);
                const float mottle = fbm(fx, fy, st.mottleCell, 5, s);
                // Noise below 0.3 is fully cool and above 0.7 fully warm, which gives clear
                // patches of both instead of an even blend.
                const float tint = smoothstep(0.3f, 0.7f, fbm(fx, fy, st.tintCell, 3, s ^ 1U));
                const float speck = valueNoise(fx / 2.5f, fy / 2.5f, s ^ 2U);
                // A higher speckle lowers the threshold: 0.25 darkens only noise above 0.99.
                const float specks = speck > 1.0f - 0.04f * st.speckle ? -0.25f : 0.0f;
                const float grunge = (fbm(fx, fy, 24, 3, s ^ 3U) - 0.5f) * st.speckle * 0.3f;
                const float fibre = (fbm(fx, fy, 2.5f, 2, s ^ 4U) - 0.5f) * st.fibre;
                float ring = 0.0f;
                for (const Ring& r : rings)
                {
                    // Distance from the ring's line, not its centre. Past three widths the falloff
                    // is under exp(-9), too faint to see, so the exponential is skipped.
                    const float d = std::abs(std::hypot(fx - r.x, fy - r.y) - r.r);
                    if (d < r.w * 3)
                        ring -= 0.045f * std::exp(-d * d / (r.w * r.w));
                }
                const float lum = 0.5f + (mottle - 0.5f) * st.mottleAmount * 2.0f + grunge + fibre + specks + ring;
                float* p = img.px(x, y);
                const float c[3] = {st.cool.r + (st.warm.r - st.cool.r) * tint,
                                    st.cool.g + (st.warm.g - st.cool.g) * tint,
                                    st.cool.b + (st.warm.b - st.cool.b) * tint};
                // With a tint amount of 0.10, a warm red of 1.0 adds 0.044 and a warm blue of 0.6
                // takes away 0.036.
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = clamp01(lum + (c[ch] - 0.78f) * st.tintAmount * 2.0f);
            }
        // Centre the tone on mid-grey: an overlay should mottle the picture, not lighten or darken it.
        double sum = 0;
        // One mean over all three channels gives one shift, so the tint survives the centring.
        for (float v : img.v)
            sum += v;
        const float shift = 0.5f - float(sum / double(img.v.size()));
        for (float& v : img.v)
            v = clamp01(v + shift);
        overlays.push_back({numbered("Artistic", index), std::move(img)});
    }
    return overlays;
}

std::vector<NamedPlane> makeEdgeMasks(int width, int height, uint32_t seed)
{
    struct EdgeStyle
    {
        const char* name;
        // Inset, softness and amplitude are in the units of d below, a fraction of the shorter
        // side for straight borders; cell is in pixels. Streak blends from plain roughness (0) to
        // brushed (1).
        float inset, softness, amplitude, cell, streak;
        bool oval;
    };
    const EdgeStyle styles[] = {
        {"Edge_Torn", 0.06f, 0.004f, 0.05f, 14.0f, 0.0f, false},
        {"Edge_Deckle", 0.05f, 0.01f, 0.03f, 6.0f, 0.0f, false},
        {"Edge_Brush_Broad", 0.10f, 0.02f, 0.07f, 40.0f, 1.0f, false},
        {"Edge_Brush_Loose", 0.12f, 0.015f, 0.10f, 60.0f, 1.0f, false},
        {"Edge_Charcoal_Rough", 0.08f, 0.012f, 0.06f, 10.0f, 0.5f, false},
        {"Edge_Vignette_Soft", 0.02f, 0.16f, 0.03f, 120.0f, 0.0f, true},
        {"Edge_Vignette_Brushed", 0.05f, 0.05f, 0.08f, 30.0f, 1.0f, true},
        {"Edge_Sketch_Frame", 0.07f, 0.008f, 0.025f, 8.0f, 0.8f, false},
    };
    std::vector<NamedPlane> edges;
    const float minSide = float(std::min(width, height));
    int index = 0;
    for (const EdgeStyle& st : styles)
    {
        const uint32_t s = seed + uint32_t(++index) * 131U;
        Plane mask(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float fx = float(x), fy = float(y);
                // Depth into the picture: about 0 at the border, rising to about 0.5 in the
                // middle.
                float d;
                if (st.oval)
                {
                    // Scaled to -1 to 1 on both axes, so the oval follows the picture's
                    // proportions. The middle of a side gets about 0.02 and a corner about -0.18,
                    // so corners fade out first.
                    const float nx = (fx / width - 0.5f) * 2.0f, ny = (fy / height - 0.5f) * 2.0f;
                    d = (1.0f - std::sqrt(nx * nx * 0.92f + ny * ny * 0.92f)) * 0.5f;
                }
                else
                    d = std::min(std::min(fx, width - 1 - fx), std::min(fy, height - 1 - fy)) / minSide;
                // Brushed borders: noise stretched along the nearest border, cross-faded near the
                // corners so no mitre line shows.
                float along = 0.5f;
                if (st.streak > 0)
                {
                    const float toSide = std::min(fx, width - 1 - fx), toTopBottom = std::min(fy, height - 1 - fy);
                    // Near 1 where a left or right border is closest, near 0 by the top or bottom.
                    // Dividing one coordinate by 12 makes streaks twelve times longer than wide: a
                    // cell of 60 gives about 60 by 5 pixels, parallel to that border.
                    const float w = smoothstep(-0.04f * minSide, 0.04f * minSide, toTopBottom - toSide);
                    along = w * fbm(fx, fy / 12.0f, st.cell / 12.0f, 4, s) +
                            (1.0f - w) * fbm(fx / 12.0f, fy, st.cell / 12.0f, 4, s ^ 5U);
                    // Widens the contrast about the midpoint; the result may leave 0 to 1, as it
                    // only displaces the edge.
                    along = 0.5f + (along - 0.5f) * 1.4f;
                }
                const float rough = fbm(fx, fy, st.cell, 4, s ^ 1U);
                const float noise = (1.0f - st.streak) * rough + st.streak * (0.6f * along + 0.4f * rough);
                // Signed distance from the wandering edge, positive inside. Edge_Torn, with inset
                // 0.06 and amplitude 0.05, wanders between depths 0.01 and 0.11.
                const float edge = d - st.inset + st.amplitude * (noise - 0.5f) * 2.0f;
                // 1 keeps the picture, 0 is outside, and 0.5 falls on the edge itself. Softness
                // must stay above zero so the two limits differ.
                mask.at(x, y) = smoothstep(-st.softness, st.softness, edge);
            }
        edges.push_back({st.name, std::move(mask)});
    }
    return edges;
}

std::vector<NamedRgb> makePaperBackgrounds(int width, int height, uint32_t seed)
{
    const Colour tones[] = {
        {0.96f, 0.94f, 0.89f}, // cream drawing paper
        {0.98f, 0.98f, 0.97f}, // bright white
        {0.86f, 0.84f, 0.80f}, // warm grey
        {0.85f, 0.76f, 0.62f}, // tan
        {0.78f, 0.82f, 0.85f}, // blue-grey
        {0.80f, 0.83f, 0.74f}, // sage
        {0.72f, 0.60f, 0.45f}, // kraft
        {0.93f, 0.88f, 0.78f}, // antique ivory
    };
    std::vector<NamedRgb> papers;
    int index = 0;
    for (const Colour& tone : tones)
    {
        const uint32_t s = seed + uint32_t(++index) * 577U;
        RgbImage img(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float fx = float(x), fy = float(y);
                // Centred on zero, so the sheet keeps its tone on average: at most 0.04 either way
                // here and 0.025 for the fibre.
                const float mottle = (fbm(fx, fy, 260, 5, s) - 0.5f) * 0.08f;
                const float fibre = (fbm(fx, fy, 3.0f, 2, s ^ 1U) - 0.5f) * 0.05f;
                const float flecks = valueNoise(fx / 1.8f, fy / 1.8f, s ^ 2U) > 0.995f ? -0.12f : 0.0f;
                const float shade = 1.0f + mottle + fibre + flecks;
                float* p = img.px(x, y);
                // One factor for all channels darkens or lightens without changing the hue, except
                // where a pale tone clips at 1: 0.98 does so once shade passes about 1.02.
                p[0] = clamp01(tone.r * shade);
                p[1] = clamp01(tone.g * shade);
                p[2] = clamp01(tone.b * shade);
            }
        papers.push_back({numbered("Tamsor", index), std::move(img)});
    }
    return papers;
}
} // namespace media
