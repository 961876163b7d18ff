#include "strokes/SpriteCpuRenderer.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxUtilities.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteSheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Stamp = SpriteCpuShading::Stamp;

/** A texture as the sampler sees it: bytes of `channels` per texel, rows of width texels. */
struct Texture
{
    const uint8_t* data = nullptr;
    int width = 1, height = 1, channels = 4;
};

const uint8_t opaqueBlackTexel[4] = {0, 0, 0, 255};
const uint8_t fullToothTexel[1] = {0};

/** The four texels and 8-bit weights a linear, clamp-to-edge look-up at texel position (s, t)
    (texel centres at +0.5) blends, with the position in 1/256 steps as the rasteriser's sampler
    takes it. */
struct Taps
{
    const uint8_t *p00, *p10, *p01, *p11;
    int wx, wy;
};

inline int fixedPosition(float texel)
{
    // Far outside the texture only the clamped edge matters; keep the integer in range. A floor by
    // truncation: the library's floor is a call per look-up on processors without SSE4.1.
    const float scaled = std::clamp(texel, -65536.0f, 65536.0f) * 256.0f;
    if (!(scaled == scaled))
        return 0;
    const int truncated = int(scaled);
    return truncated - (float(truncated) > scaled ? 1 : 0);
}

inline Taps tapsAt(const Texture& texture, float s, float t)
{
    const int fs = fixedPosition(s - 0.5f), ft = fixedPosition(t - 0.5f);
    const int i = fs >> 8, j = ft >> 8;
    const int i0 = std::clamp(i, 0, texture.width - 1), i1 = std::clamp(i + 1, 0, texture.width - 1);
    const int j0 = std::clamp(j, 0, texture.height - 1), j1 = std::clamp(j + 1, 0, texture.height - 1);
    const size_t rowBytes = size_t(texture.width) * size_t(texture.channels);
    const uint8_t* top = texture.data + size_t(j0) * rowBytes;
    const uint8_t* bottom = texture.data + size_t(j1) * rowBytes;
    const size_t c = size_t(texture.channels);
    return {top + size_t(i0) * c,
            top + size_t(i1) * c,
            bottom + size_t(i0) * c,
            bottom + size_t(i1) * c,
            fs & 255,
            ft & 255};
}

/** The sampler's rounded 8-bit blend of two texel values by a weight in 1/256 steps. */
inline int lerp8(int a, int b, int weight)
{
    return (a * (256 - weight) + b * weight + 128) >> 8;
}

/** One channel of the look-up, in 0..1. */
inline float channel(const Taps& taps, int c)
{
    const int top = lerp8(taps.p00[c], taps.p10[c], taps.wx);
    const int bottom = lerp8(taps.p01[c], taps.p11[c], taps.wx);
    return float(lerp8(top, bottom, taps.wy)) * (1.0f / 255.0f);
}

inline int unitToByte(float value)
{
    return int(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

/** round(a x b / 255) for bytes, as the blender multiplies. */
inline int mul255(int a, int b)
{
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

/** Source "over" for colour, one minus destination alpha for alpha, on 8-bit premultiplied
    R, G, B, A; the source colour and alpha are bytes already. */
inline void blendBytes(uint8_t* dst, int r, int g, int b, int sa)
{
    if (sa == 0)
        return; // nothing to blend: the pixel stays as it is
    const int keep = 255 - sa;
    dst[0] = uint8_t(std::min(255, mul255(r, sa) + mul255(dst[0], keep)));
    dst[1] = uint8_t(std::min(255, mul255(g, sa) + mul255(dst[1], keep)));
    dst[2] = uint8_t(std::min(255, mul255(b, sa) + mul255(dst[2], keep)));
    dst[3] = uint8_t(std::min(255, mul255(sa, 255 - dst[3]) + dst[3]));
}

inline void blendInto(uint8_t* dst, float r, float g, float b, float a)
{
    const int sa = unitToByte(a);
    if (sa != 0)
        blendBytes(dst, unitToByte(r), unitToByte(g), unitToByte(b), sa);
}

/** A sprite made ready for drawing: its pixel box on the canvas, the quad coordinates (u, v, 0..1
    across the quad) at the box's first pixel centre and their steps per pixel, and its texel
    coordinates over each of the quad's two triangles. */
struct PreparedSprite
{
    const Sprite* sprite = nullptr;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive canvas pixels
    float uStart = 0.0f, uX = 0.0f, uY = 0.0f;
    float vStart = 0.0f, vX = 0.0f, vY = 0.0f;
    // Texel position = base + du u + dv v: first triangle (top-left, top-right, bottom-right) where
    // v <= u, second (bottom-right, bottom-left, top-left) where v > u.
    float s1[3] = {}, t1[3] = {}, s2[3] = {}, t2[3] = {};
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    int rByte = 0, gByte = 0, bByte = 0; // the colour as the blender takes it
};

bool prepare(const Sprite& s, const Texture& atlas, int canvasWidth, int canvasHeight, PreparedSprite& out)
{
    const double sx = s.size.x, sy = s.size.y;
    if (!(std::isfinite(sx) && std::isfinite(sy)) || sx == 0.0 || sy == 0.0)
        return false;
    const SxPoint pivot = s.getPivot();
    // The vertex text's own float sine and cosine.
    const float cf = std::cos(s.orientation), sf = std::sin(s.orientation);
    const double c = cf, sn = sf;
    const double cx = double(s.translation.x) + pivot.x, cy = double(s.translation.y) + pivot.y;
    const double qx0 = s.quadOrigin.x, qy0 = s.quadOrigin.y;

    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (int k = 0; k < 4; ++k)
    {
        const double lx = qx0 + ((k == 1 || k == 2) ? sx : 0.0) - pivot.x;
        const double ly = qy0 + ((k >= 2) ? sy : 0.0) - pivot.y;
        const double px = c * lx - sn * ly + cx, py = sn * lx + c * ly + cy;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)))
        return false;
    // Pixels whose centre may lie inside, with one to spare for rounding; the exact test is per pixel.
    out.x0 = int(std::clamp(std::floor(minX - 0.5) - 1.0, 0.0, double(canvasWidth)));
    out.y0 = int(std::clamp(std::floor(minY - 0.5) - 1.0, 0.0, double(canvasHeight)));
    out.x1 = int(std::clamp(std::ceil(maxX - 0.5) + 1.0, -1.0, double(canvasWidth - 1)));
    out.y1 = int(std::clamp(std::ceil(maxY - 0.5) + 1.0, -1.0, double(canvasHeight - 1)));
    if (out.x0 > out.x1 || out.y0 > out.y1)
        return false;

    // Canvas point p: local = R^T (p - pivot on canvas) + pivot, u = (local.x - quad left) / width.
    const double px = out.x0 + 0.5 - cx, py = out.y0 + 0.5 - cy;
    out.uStart = float((c * px + sn * py + pivot.x - qx0) / sx);
    out.uX = float(c / sx);
    out.uY = float(sn / sx);
    out.vStart = float((-sn * px + c * py + pivot.y - qy0) / sy);
    out.vX = float(-sn / sy);
    out.vY = float(c / sy);

    const float* tc = s.texCoords; // top-left, top-right, bottom-right, bottom-left
    const float w = float(atlas.width), h = float(atlas.height);
    const auto setTriangle = [&](float* sOut, float* tOut, int base, int alongU0, int alongU1, int alongV0, int alongV1)
    {
        sOut[0] = tc[base * 2] * w;
        tOut[0] = tc[base * 2 + 1] * h;
        sOut[1] = (tc[alongU1 * 2] - tc[alongU0 * 2]) * w;
        tOut[1] = (tc[alongU1 * 2 + 1] - tc[alongU0 * 2 + 1]) * h;
        sOut[2] = (tc[alongV1 * 2] - tc[alongV0 * 2]) * w;
        tOut[2] = (tc[alongV1 * 2 + 1] - tc[alongV0 * 2 + 1]) * h;
    };
    setTriangle(out.s1, out.t1, 0, 0, 1, 1, 2);
    setTriangle(out.s2, out.t2, 0, 3, 2, 0, 3);

    out.r = float((s.colour >> 8) & 0xff) / 255.0f;
    out.g = float((s.colour >> 16) & 0xff) / 255.0f;
    out.b = float((s.colour >> 24) & 0xff) / 255.0f;
    out.a = float(s.colour & 0xff) / 255.0f;
    out.rByte = unitToByte(out.r);
    out.gByte = unitToByte(out.g);
    out.bByte = unitToByte(out.b);
    out.sprite = &s;
    return true;
}

/** Everything a pass reads besides the sprites. */
struct PassInputs
{
    SpriteCpuShading shading;
    Texture atlas;
    int alphaChannel = 3; ///< where the atlas texel holds its alpha
    Texture paper;
    Texture photo;
};

/** The paper term of the canvas texts: none at strength 0, the paper alone from 0.35 upwards. */
inline float paperFactor(float strength, float paper)
{
    const float t = std::min(strength / 0.35f, 1.0f);
    const float contrasted = (paper - 0.5f) * std::max(strength * 0.125f + 1.0f, 0.0f) + 0.5f;
    return (1.0f - t) + t * std::min(contrasted * (1.0f + (1.0f - strength * 0.5f)), 1.0f);
}

/** The paper's darkness at a canvas position; it repeats every paper-size texels of scale pixels. */
inline float paperDarkness(const PassInputs& in, float x, float y)
{
    const float w = float(in.paper.width), h = float(in.paper.height);
    const float worldX = x / in.shading.paperScale, worldY = y / in.shading.paperScale;
    const float wrappedX = worldX - w * std::floor(worldX / w), wrappedY = worldY - h * std::floor(worldY / h);
    return 1.0f - channel(tapsAt(in.paper, wrappedX / w * w, wrappedY / h * h), 0);
}

/** The relief texts' lighting of a stamp pixel at texel position (s, t). */
inline void lightRelief(const PassInputs& in, float s, float t, float& r, float& g, float& b)
{
    const SpriteReliefShading& relief = in.shading.relief;
    const auto alphaAt = [&](float i, float j)
    { return channel(tapsAt(in.atlas, s + 1.5f * i, t + 1.5f * j), in.alphaChannel); };
    const float a00 = alphaAt(-1, -1), a01 = alphaAt(-1, 0), a02 = alphaAt(-1, 1);
    const float a10 = alphaAt(0, -1), a12 = alphaAt(0, 1);
    const float a20 = alphaAt(1, -1), a21 = alphaAt(1, 0), a22 = alphaAt(1, 1);
    float nx = (a00 + a01 + a02) - (a20 + a21 + a22);
    float ny = (a00 + a10 + a20) - (a02 + a12 + a22);
    float nz = relief.normalizedHeight;
    const float inverse = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
    nx *= inverse;
    ny *= inverse;
    nz *= inverse;
    const float* l = relief.lightNormal;
    const float lit = (l[0] * nx + l[1] * ny + l[2] * nz) / std::sqrt(nx * nx + ny * ny + nz * nz);
    const float* c = relief.lightColour;
    const float amount = lit > l[2] ? (lit - l[2]) * c[3] : -(l[2] - lit) * c[3];
    r += c[0] * amount;
    g += c[1] * amount;
    b += c[2] * amount;
}

/** The spill text's fade: the photo's brightness at the canvas pixel against the sprite's anchor. */
inline float photoFade(const PassInputs& in, float x, float y, float anchor)
{
    const float w = float(in.photo.width), h = float(in.photo.height);
    const Taps taps = tapsAt(in.photo, x * in.shading.photoScale.x / w * w, y * in.shading.photoScale.y / h * h);
    // Photo pixels are A, R, G, B bytes.
    const float pr = channel(taps, 1), pg = channel(taps, 2), pb = channel(taps, 3);
    const float brightness = std::sqrt(0.241f * pr * pr + 0.691f * pg * pg + 0.068f * pb * pb);
    return 1.0f - std::min(std::fabs(anchor - brightness) * 1.65f * in.shading.spill, 1.0f);
}

/** A tile of the pass: its canvas position and size, its premultiplied R, G, B, A pixels and, for
    charcoal, its field (paper darkness, photo brightness per pixel). */
struct Tile
{
    int left = 0, top = 0, width = 0, height = 0;
    uint8_t* pixels = nullptr;
    const uint8_t* field = nullptr;
};

/** The stamp kinds drawn by drawSprite: the shading's stamps, with grey mode as a kind of its own. */
enum class Kind
{
    grey,
    plain,
    paper,
    charcoal,
    colourBrush,
    colourBrushOnPaper,
    relief,
    reliefSpill
};

template <Kind K> void drawSprite(const PassInputs& in, const PreparedSprite& p, const Tile& tile)
{
    const Sprite& sprite = *p.sprite;
    const int rowFirst = std::max(p.y0, tile.top), rowLast = std::min(p.y1, tile.top + tile.height - 1);
    const int columnFirst = std::max(p.x0, tile.left), columnLast = std::min(p.x1, tile.left + tile.width - 1);
    if (rowFirst > rowLast || columnFirst > columnLast)
        return;
    const float opacity = sprite.opacity, strength = sprite.textureStrength, anchor = sprite.options[0];
    const float tx = sprite.translation.x, ty = sprite.translation.y;
    const SpriteCpuShading& shading = in.shading;
    const float charcoalStrength = (0.1f + strength * 0.9f) / 0.35f;

    for (int y = rowFirst; y <= rowLast; ++y)
    {
        const float dy = float(y - p.y0);
        const float uRow = p.uStart + p.uY * dy, vRow = p.vStart + p.vY * dy;
        // The columns where 0 <= u < 1 and 0 <= v < 1 may hold, a pixel wider each side; the
        // exact test is per pixel.
        float lo = float(columnFirst - p.x0), hi = float(columnLast - p.x0);
        const auto narrow = [&](float start, float step)
        {
            if (step != 0.0f)
            {
                const float e0 = -start / step, e1 = (1.0f - start) / step;
                lo = std::max(lo, std::floor(std::min(e0, e1)) - 1.0f);
                hi = std::min(hi, std::ceil(std::max(e0, e1)) + 1.0f);
            }
            else if (!(start >= 0.0f && start < 1.0f))
                hi = lo - 1.0f;
        };
        narrow(uRow, p.uX);
        narrow(vRow, p.vX);
        if (!(lo <= hi))
            continue;
        const int first = int(lo), last = int(hi);
        uint8_t* row = tile.pixels + (size_t(y - tile.top) * size_t(tile.width)) * 4;
        const uint8_t* fieldRow =
            K == Kind::charcoal ? tile.field + size_t(y - tile.top) * size_t(tile.width) * 2 : nullptr;
        const float canvasY = float(y) + 0.5f;

        for (int i = first; i <= last; ++i)
        {
            const float u = uRow + p.uX * float(i), v = vRow + p.vX * float(i);
            if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f))
                continue;
            const bool firstTriangle = v <= u;
            const float* sc = firstTriangle ? p.s1 : p.s2;
            const float* tc = firstTriangle ? p.t1 : p.t2;
            const float s = sc[0] + sc[1] * u + sc[2] * v, t = tc[0] + tc[1] * u + tc[2] * v;
            const Taps brush = tapsAt(in.atlas, s, t);
            const int x = p.x0 + i;
            uint8_t* dst = row + size_t(x - tile.left) * 4;
            const float canvasX = float(x) + 0.5f;

            if constexpr (K == Kind::grey)
            {
                const float grey = channel(brush, 0), alpha = channel(brush, 3);
                blendInto(dst, grey * alpha, grey * alpha, grey * alpha, alpha * opacity);
            }
            else if constexpr (K == Kind::colourBrush || K == Kind::colourBrushOnPaper)
            {
                const float keep = 1.0f - shading.sepiaStrength, pull = shading.sepiaStrength;
                float alpha = channel(brush, 3) * opacity;
                if constexpr (K == Kind::colourBrushOnPaper)
                    alpha *= paperFactor(strength, paperDarkness(in, canvasX + tx, canvasY + ty));
                blendInto(dst, channel(brush, 0) * keep + p.r * pull, channel(brush, 1) * keep + p.g * pull,
                          channel(brush, 2) * keep + p.b * pull, alpha);
            }
            else
            {
                float alpha = p.a * opacity * channel(brush, in.alphaChannel);
                if constexpr (K == Kind::charcoal)
                {
                    if (alpha <= 0.0f)
                        continue;
                    const uint8_t* field = fieldRow + size_t(x - tile.left) * 2;
                    alpha *= std::min(float(field[0]) / 255.0f * charcoalStrength, 1.0f);
                    if (shading.spill > 0.0f)
                        alpha *=
                            1.0f - std::min(std::fabs(anchor - float(field[1]) / 255.0f) * 1.65f * shading.spill, 1.0f);
                }
                if constexpr (K == Kind::paper || K == Kind::relief || K == Kind::reliefSpill)
                    alpha *= paperFactor(strength, paperDarkness(in, canvasX + tx, canvasY + ty));
                if constexpr (K == Kind::relief || K == Kind::reliefSpill)
                {
                    float r = p.r, g = p.g, b = p.b;
                    lightRelief(in, s, t, r, g, b);
                    if constexpr (K == Kind::reliefSpill)
                        if (shading.spill > 0.0f)
                            alpha *= photoFade(in, canvasX, canvasY, anchor);
                    blendInto(dst, r, g, b, alpha);
                }
                else
                    blendBytes(dst, p.rByte, p.gByte, p.bByte, unitToByte(alpha));
            }
        }
    }
}

using DrawSprite = void (*)(const PassInputs&, const PreparedSprite&, const Tile&);

DrawSprite drawerFor(const SpriteCpuShading& shading)
{
    if (shading.stamp == Stamp::colourBrush)
        return shading.withPaper ? &drawSprite<Kind::colourBrushOnPaper> : &drawSprite<Kind::colourBrush>;
    if (!shading.colourMode)
        return &drawSprite<Kind::grey>;
    switch (shading.stamp)
    {
    case Stamp::paper:
        return &drawSprite<Kind::paper>;
    case Stamp::charcoal:
        return &drawSprite<Kind::charcoal>;
    case Stamp::relief:
        return &drawSprite<Kind::relief>;
    case Stamp::reliefSpill:
        return &drawSprite<Kind::reliefSpill>;
    default:
        return &drawSprite<Kind::plain>;
    }
}

Texture textureOf(const SxImageRgbaBytes* image)
{
    if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0)
        return {opaqueBlackTexel, 1, 1, 4};
    return {image->data, image->width, image->height, 4};
}

Texture textureOf(const SxImageAlphaByte* image)
{
    if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0)
        return {fullToothTexel, 1, 1, 1};
    return {image->data, image->width, image->height, 1};
}
} // namespace

void renderSpritesOnCpu(SxImageRgbaBytes& canvas, const SpriteList& list, const SpriteSheet* sheet,
                        const SpriteCpuShading& shading, const SxImageRgbaBytes* background, int tileSize)
{
    const int width = canvas.width, height = canvas.height;
    if (canvas.data == nullptr || width <= 0 || height <= 0)
        return;
    if (background != nullptr &&
        (background->data == nullptr || background->width != width || background->height != height))
        background = nullptr;
    tileSize = std::max(tileSize, 8);

    PassInputs in;
    in.shading = shading;
    in.atlas = textureOf(sheet != nullptr ? sheet->atlas : nullptr);
    in.paper = textureOf(shading.paper);
    in.shading.paperScale = shading.paperScale != 0.0f ? shading.paperScale : 1.0e-6f;
    in.photo = textureOf(shading.photo);
    if (shading.stamp == Stamp::reliefSpill && in.photo.data == opaqueBlackTexel)
        in.shading.spill = 0.0f; // nothing to fade against
    const DrawSprite draw = drawerFor(shading);

    // Stamps that read only the brush's alpha sample a plane of it: a quarter of the memory, which
    // is what the look-ups wait for (stamps sample their entries sparsely, a cache line a texel).
    std::vector<uint8_t> alphaPlane;
    const bool alphaOnly = shading.colourMode && shading.stamp != Stamp::colourBrush;
    if (alphaOnly && in.atlas.data != opaqueBlackTexel)
    {
        const Texture rgba = in.atlas;
        alphaPlane.resize(size_t(rgba.width) * size_t(rgba.height));
        sxParallelBands(rgba.height, sxMinRowsPerBand(rgba.width),
                        [&](int first, int end)
                        {
                            for (size_t i = size_t(first) * size_t(rgba.width); i < size_t(end) * size_t(rgba.width);
                                 ++i)
                                alphaPlane[i] = rgba.data[i * 4 + 3];
                        });
        in.atlas = {alphaPlane.data(), rgba.width, rgba.height, 1};
        in.alphaChannel = 0;
    }

    // Set every sprite up once, on all cores.
    std::vector<PreparedSprite> prepared(list.size());
    std::vector<uint8_t> drawable(list.size(), 0);
    sxParallelBands(int(list.size()), 4096,
                    [&](int first, int end)
                    {
                        for (int i = first; i < end; ++i)
                            if (list[size_t(i)] != nullptr)
                                drawable[size_t(i)] =
                                    prepare(*list[size_t(i)], in.atlas, width, height, prepared[size_t(i)]) ? 1 : 0;
                    });

    // Bin the sprites per tile, keeping list order within each tile (counting sort).
    const int columns = (width + tileSize - 1) / tileSize, rows = (height + tileSize - 1) / tileSize;
    const size_t tileCount = size_t(columns) * size_t(rows);
    std::vector<uint32_t> binStart(tileCount + 1, 0);
    const auto forEachTileOf = [&](const PreparedSprite& p, auto&& visit)
    {
        for (int r = p.y0 / tileSize; r <= p.y1 / tileSize; ++r)
            for (int c = p.x0 / tileSize; c <= p.x1 / tileSize; ++c)
                visit(size_t(r) * size_t(columns) + size_t(c));
    };
    for (size_t i = 0; i < prepared.size(); ++i)
        if (drawable[i] != 0)
            forEachTileOf(prepared[i], [&](size_t tile) { ++binStart[tile + 1]; });
    for (size_t t = 0; t < tileCount; ++t)
        binStart[t + 1] += binStart[t];
    std::vector<uint32_t> binned(binStart[tileCount]);
    {
        std::vector<uint32_t> fill(binStart.begin(), binStart.end() - 1);
        for (size_t i = 0; i < prepared.size(); ++i)
            if (drawable[i] != 0)
                forEachTileOf(prepared[i], [&](size_t tile) { binned[fill[tile]++] = uint32_t(i); });
    }

    const uint8_t* unpremultiply = unpremultiplyTable();
    const bool withField = shading.stamp == Stamp::charcoal && shading.colourMode;
    std::atomic<size_t> nextTile{0};
    // One band per core; each takes tiles until none are left, so busy tiles spread out.
    sxParallelBands(std::max(1, getCachedNumCpus()), 1,
                    [&](int, int)
                    {
                        const size_t tilePixels =
                            size_t(std::min(tileSize, width)) * size_t(std::min(tileSize, height));
                        std::vector<uint8_t> pixels(tilePixels * 4);
                        std::vector<uint8_t> field(withField ? tilePixels * 2 : 0);
                        for (size_t t = nextTile++; t < tileCount; t = nextTile++)
                        {
                            Tile tile;
                            tile.left = int(t % size_t(columns)) * tileSize;
                            tile.top = int(t / size_t(columns)) * tileSize;
                            tile.width = std::min(tileSize, width - tile.left);
                            tile.height = std::min(tileSize, height - tile.top);
                            tile.pixels = pixels.data();

                            for (int y = 0; y < tile.height; ++y)
                            {
                                uint8_t* out = tile.pixels + size_t(y) * size_t(tile.width) * 4;
                                if (background == nullptr)
                                {
                                    std::memset(out, 0, size_t(tile.width) * 4);
                                    continue;
                                }
                                const uint8_t* bg = background->getLinePointer(tile.top + y) + size_t(tile.left) * 4;
                                for (int x = 0; x < tile.width; ++x, bg += 4, out += 4)
                                {
                                    // As the background upload premultiplies (makePremultipliedRgba).
                                    const int a = bg[0];
                                    out[0] = uint8_t((bg[1] * a + 127) / 255);
                                    out[1] = uint8_t((bg[2] * a + 127) / 255);
                                    out[2] = uint8_t((bg[3] * a + 127) / 255);
                                    out[3] = uint8_t(a);
                                }
                            }

                            if (binStart[t] != binStart[t + 1])
                            {
                                if (withField)
                                {
                                    fillCharcoalCanvasField(shading.charcoalField, tile.width, tile.height,
                                                            {float(tile.left), float(tile.top)}, field.data());
                                    tile.field = field.data();
                                }
                                for (uint32_t k = binStart[t]; k < binStart[t + 1]; ++k)
                                    draw(in, prepared[binned[k]], tile);
                            }

                            for (int y = 0; y < tile.height; ++y)
                            {
                                const uint8_t* from = tile.pixels + size_t(y) * size_t(tile.width) * 4;
                                uint8_t* to = canvas.getLinePointer(tile.top + y) + size_t(tile.left) * 4;
                                for (int x = 0; x < tile.width; ++x, from += 4, to += 4)
                                {
                                    const uint8_t* byAlpha = unpremultiply + size_t(from[3]) * 256;
                                    to[0] = from[3];
                                    to[1] = byAlpha[from[0]];
                                    to[2] = byAlpha[from[1]];
                                    to[3] = byAlpha[from[2]];
                                }
                            }
                        }
                    });
}
