/*
 * Lights pictures by the slopes of a height texture, lays soft shadows and bends pictures by a
 * displacement grid, changing the pixels in place. The lighting functions bring the texture to the
 * picture's size and take a surface normal from the differences across a small window of heights.
 * The shadow functions blur a private copy of a mask or of the picture's alpha, then blend a
 * colour weighted by it at an offset. The displacement functions read from a clone, because a
 * pixel may take its colour from one that has already been overwritten. Such buffers are finished
 * before the rows are divided into bands, which then only read them and write separate picture
 * rows.
 */
#include "imaging/SxReliefLighting.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxParallel.h"
#include "foundation/SxResampling.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxShading.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr double pi = 3.14159265358979323846;

using MaskPtr = SxOwned<SxImageAlphaByte>;

using ImagePtr = SxOwned<SxImageRgbaBytes>;

// A texture tiled over a picture of width x height; null when it cannot be allocated.
MaskPtr tiledTexture(const SxImageAlphaByte& texture, int width, int height, float textureScale)
{
    MaskPtr tiled(new SxImageAlphaByte(width, height));
    if (tiled->data == nullptr)
        return nullptr;
    tileScaledAlphaTexture(*tiled, texture, textureScale, 0.0f, 0.0f);
    return tiled;
}

// Two box blurs of radius / 2, as the drop shadows soften their masks.
bool blurTwice(SxImageAlphaByte& mask, float radius, const SxRect* clip)
{
    if (!std::isfinite(radius))
        radius = 0.0f;
    SxImageAlphaByte once(mask.width, mask.height);
    // A mask that has no data itself also yields an empty buffer, and that is not counted as a
    // failed allocation.
    if (once.data == nullptr && mask.data != nullptr)
        return false;
    boxBlurAlpha(mask, once, radius * 0.5f, clip);
    boxBlurAlpha(once, mask, radius * 0.5f, clip);
    return true;
}

inline bool inside(int x, int y, int w, int h) noexcept
{
    return x >= 0 && y >= 0 && x < w && y < h;
}

// The colour with its alpha scaled by a shadow value.
inline SxPixel shadowColourAt(SxPixel colour, int value) noexcept
{
    // The colour is passed by value, so the colour shared by the row loops keeps its own alpha.
    colour.a = uint8_t(round255(value * int(colour.a)));
    return colour;
}

} // namespace

//==================================================================================================
void shadeBumpPixel(SxPixel& p, const SxVec3& n, float k, const SxLight& light, float brightness,
                    float highlight) noexcept
{
    const SxVec3& L = light.direction;
    // Flat ground answers exactly as flat ground, so a uniform bump map changes nothing.
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // d is the cosine between the normal and the light, and L.z is that cosine for an upright
    // normal. The division allows normals of other lengths, but a zero vector would give 0 / 0, so
    // callers must not pass one.
    const float d = (n.x == 0.0f && n.y == 0.0f && n.z > 0.0f) ? L.z : (n.x * L.x + n.y * L.y + n.z * L.z) / length;
    const SxPixel lc = SxPixel::fromPacked(light.lightColor);
    // A brightness of 1 adds 255 to each channel, and a negative one darkens.
    const float lift = brightness * 255.0f;
    float r = float(p.r) + lift, g = float(p.g) + lift, b = float(p.b) + lift;
    if (d > L.z)
    {
        // With L.z = 0.5, d = 0.75, k = 1 and a white light, t is 0.25 and each channel gains
        // 63.75.
        const float t = d - L.z;
        r += float(lc.r) * t * k;
        g += float(lc.g) * t * k;
        b += float(lc.b) * t * k;
        if (highlight > 0.0f)
        {
            // The highlight grows with the square of t, so it favours slopes turned strongly to
            // the light: t = 0.25 and a highlight of 1 give 1, adding a full 255 for white light,
            // while t = 0.125 gives a quarter of that.
            const float t2 = t * t * 16.0f * highlight;
            r += float(lc.r) * t2 * k;
            g += float(lc.g) * t2 * k;
            b += float(lc.b) * t2 * k;
        }
    }
    else
    {
        // Slopes turned away lose light in proportion and get no highlight. A coloured light
        // darkens mostly its own channels.
        const float t = L.z - d;
        r -= float(lc.r) * t * k;
        g -= float(lc.g) * t * k;
        b -= float(lc.b) * t * k;
    }
    // Converted to bytes only at the end, so the intermediate sums may leave the 0 to 255 range
    // without losing anything.
    p.r = sxTruncToByte(r);
    p.g = sxTruncToByte(g);
    p.b = sxTruncToByte(b);
}

// Builds a normal for each pixel from the neighbouring heights and passes it to shadeBumpPixel.
// The mask works in reverse: 255 switches the relief off and 0 applies it fully, while the
// brightness ignores it.
void lightImageWithBumpMap(SxImageRgbaBytes& image, const SxImageAlphaByte& bump, const SxImageAlphaByte* mask,
                           float textureScale, float azimuthDegrees, float elevationDegrees, float depth,
                           float brightness, float highlight, const SxRect* region)
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0 || bump.data == nullptr || (mask != nullptr && mask->data == nullptr))
        return;
    MaskPtr tiled;
    // The caller's texture is used directly when it already fits at scale 1. Otherwise B points
    // into tiled, which must therefore live until the bands have finished.
    const SxImageAlphaByte* B = &bump;
    if (bump.width != W || bump.height != H || textureScale != 1.0f)
    {
        tiled = tiledTexture(bump, W, H, textureScale);
        if (tiled == nullptr)
            return;
        B = tiled.get();
    }
    SxPixelSpan span = intersectWithImage(region, W, H);
    if (mask != nullptr)
    {
        // A mask smaller than the picture also limits the area, since its rows are indexed with
        // picture coordinates.
        span.right = std::min(span.right, mask->width - 1);
        span.bottom = std::min(span.bottom, mask->height - 1);
    }
    if (span.isEmpty())
        return;

    // The fixed height of the normal, set against the height differences: a smaller nz tilts the
    // normals more, so more depth or a larger picture strengthens the relief. A longer side of
    // 1024 and a depth of 1 give 2550 / 0.4 = 6375. The lower limit keeps the division finite for
    // a depth of 0 or below.
    const float nz = 2550.0f / std::max((float(std::max(W, H)) / 1024.0f + 1.0f) * 0.5f * depth * 0.4f, 0.001f);
    const SxLight light(azimuthDegrees, elevationDegrees, sxPackColour(255, 255, 255, 255));
    forEachRowInBands(span.top, span.bottom, W,
                      [&](int y)
                      {
                          // The top and bottom rows stand in for their missing neighbours, so the
                          // window never leaves the texture.
                          const uint8_t* above = B->getLinePointer(std::max(y - 1, 0));
                          const uint8_t* middle = B->getLinePointer(y);
                          const uint8_t* below = B->getLinePointer(std::min(y + 1, H - 1));
                          const uint8_t* maskRow = mask != nullptr ? mask->getLinePointer(y) : nullptr;
                          SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                          for (int x = span.left; x <= span.right; ++x)
                          {
                              // The window reaches right of the pixel, narrowing at the right edge.
                              const int c1 = x <= W - 4 ? 1 : (x == W - 3 ? 1 : 0);
                              // For a width of 10, column 6 uses offsets 1 and 2, column 7 uses 1
                              // and 1, and columns 8 and 9 use 0 and 0. No read passes the last
                              // column, and the last two have no horizontal slope.
                              const int c2 = x <= W - 4 ? 2 : (x == W - 3 ? 1 : 0);
                              const int TL = above[x], TM = above[x + c1], TR = above[x + c2];
                              const int ML = middle[x], MR = middle[x + c2];
                              const int BL = below[x], BM = below[x + c1], BR = below[x + c2];
                              // x is positive where the heights fall to the right and y where they
                              // fall downward, so the normal leans downhill. The centre height
                              // plays no part.
                              SxVec3 n(float((TL + ML + BL) - (TR + MR + BR)), float((TL + TM + TR) - (BL + BM + BR)),
                                       nz);
                              // Normalising an upright normal could leave z slightly off 1;
                              // setting it exactly takes the level-ground path in shadeBumpPixel.
                              if (n.x != 0.0f || n.y != 0.0f)
                                  n.normalise();
                              else
                                  n = SxVec3(0.0f, 0.0f, 1.0f);
                              const float k = maskRow != nullptr ? 1.0f - float(maskRow[x]) / 255.0f : 1.0f;
                              shadeBumpPixel(row[x], n, k, light, brightness, highlight);
                          }
                      });
}

// Multiplies each pixel by its shade relative to level ground, with the light and the normal held
// as integers. The window starts at the pixel and reaches two columns right and two rows down, so
// row 0, the last two rows and the last two columns keep their colours.
void embossLight(SxImageRgbaBytes& image, const SxImageAlphaByte& texture, float textureScale, float azimuthDegrees,
                 float elevationDegrees, float depth, float shadowFactor)
{
    const int W = image.width, H = image.height;
    // The window needs three columns, and the rows from 1 to H - 3 exist only from a height of 4.
    if (image.data == nullptr || W < 3 || H < 4 || texture.data == nullptr)
        return;
    const double az = double(azimuthDegrees) * pi / 180.0, el = double(elevationDegrees) * pi / 180.0;
    const float sinEl = float(std::sin(el));
    // Light along the ground divides by a zero sine: such a light changes nothing.
    if (!(sinEl != 0.0f) || !std::isfinite(sinEl))
        return;
    const MaskPtr B = tiledTexture(texture, W, H, textureScale);
    if (B == nullptr)
        return;
    const float s = float(std::max(W, H)) / 1024.0f;
    // The light direction scaled to integers and truncated: an elevation of 30 degrees gives Lz =
    // 127, and 90 degrees gives 255 with Lx and Ly at 0.
    const int64_t Lx = int64_t(std::cos(az) * std::cos(el) * 255.9);
    const int64_t Ly = int64_t(std::sin(az) * std::cos(el) * 255.9);
    const int64_t Lz = int64_t(std::sin(el) * 255.9);
    // As with the bump map, a smaller value means stronger relief: s * depth = 1 gives 1785 and 2
    // gives 892. The lower limit prevents division by zero.
    const double nzReal = 1785.0 / double(std::max(s * depth, 0.001f));
    const int64_t Nz = int64_t(std::min(nzReal, 1.0e12));
    // Level ground has a shade close to this divisor, so it keeps nearly its own colour. At 30
    // degrees the shade is 127 and the divisor 127.5, so a channel of 200 becomes trunc(199.2) =
    // 199.
    const float divisor = sinEl * 255.0f;
    const int darkShade = truncToInt(sinEl * shadowFactor);
    forEachRowInBands(
        1, H - 3, W,
        [&](int y)
        {
            const uint8_t* r0 = B->getLinePointer(y);
            const uint8_t* r1 = B->getLinePointer(y + 1);
            const uint8_t* r2 = B->getLinePointer(y + 2);
            SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
            for (int x = 0; x <= W - 3; ++x)
            {
                const int64_t Nx = int64_t(r0[x] + r1[x] + r2[x]) - int64_t(r0[x + 2] + r1[x + 2] + r2[x + 2]);
                // Lower row minus upper row, the opposite sign to the y in lightImageWithBumpMap,
                // so the two functions respond differently to the same azimuth.
                const int64_t Ny = int64_t(r2[x] + r2[x + 1] + r2[x + 2]) - int64_t(r0[x] + r0[x + 1] + r0[x + 2]);
                // Without any slope the shade is Lz itself, which also spares the square root on
                // level ground.
                int64_t shade = Lz;
                if (Nx != 0 || Ny != 0)
                {
                    const int64_t dot = Nx * Lx + Ny * Ly + Nz * Lz;
                    // A negative product means the surface faces away from the light, and it gets
                    // one fixed dark shade. Otherwise dividing by the normal's length leaves the
                    // light's share along the normal.
                    shade = dot < 0 ? int64_t(darkShade)
                                    : int64_t(double(dot) / std::sqrt(double(Nx * Nx + Ny * Ny + Nz * Nz)));
                }
                const int shade8 = int(shade & 0xff);
                SxPixel& p = row[x];
                p.r = sxTruncToByte(float(int(p.r) * shade8) / divisor);
                p.g = sxTruncToByte(float(int(p.g) * shade8) / divisor);
                p.b = sxTruncToByte(float(int(p.b) * shade8) / divisor);
            }
        });
}

//==================================================================================================
void dropShadowFromMask(SxImageRgbaBytes& image, const SxImageAlphaByte& mask, uint32_t colour, float radius, float dx,
                        float dy, const SxRect* region)
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0 || mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    SxRect r = region != nullptr ? *region : SxRect(0.0f, 0.0f, float(W - 1), float(H - 1));
    if (r.left > r.right || r.top > r.bottom)
        return;
    // Offsets are cut to whole pixels, so mask pixels map one to one onto picture pixels and the
    // shadow is not resampled.
    const int ox = truncToInt(dx), oy = truncToInt(dy);
    if (!r.isEmpty())
    {
        // The margin brings in mask pixels outside the region whose blur reaches into it. The
        // loops below also draw this margin, so the shadow can extend past the region. For columns
        // 100 to 200, a radius of 8 and dx = 5, the range widens to 90 to 210 and moves to 85 to
        // 205.
        r.expand(std::isfinite(radius) ? radius * 1.25f : 0.0f);
        r = SxRect(r.left - float(ox), r.top - float(oy), r.right - float(ox), r.bottom - float(oy));
    }
    r.clipTo(0.0f, 0.0f, float(mask.width - 1), float(mask.height - 1));
    const int left = truncToInt(r.left), top = truncToInt(r.top), right = truncToInt(r.right),
              bottom = truncToInt(r.bottom);
    if (right < left || bottom < top)
        return;

    // The right and bottom ends are inclusive, hence the added 1. Blurring this copy leaves the
    // caller's mask unchanged.
    SxImageAlphaByte part(right - left + 1, bottom - top + 1);
    if (part.data == nullptr)
        return;
    part.blitFrom(mask, float(left), float(top), float(right), float(bottom), 0.0f, 0.0f);
    const SxRect clip(0.0f, 0.0f, float(part.width - 1), float(part.height - 1));
    if (!blurTwice(part, radius, &clip))
        return;

    const SxPixel c = SxPixel::fromPacked(colour);
    // Rows of the mask part land on distinct picture rows, so bands never meet.
    forEachRowInBands(top, bottom, W,
                      [&](int y)
                      {
                          const int ty = y + oy;
                          if (ty < 0 || ty >= H)
                              return;
                          SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(ty));
                          // part begins at (left, top) of the mask, so both indices are moved back
                          // by that origin.
                          const uint8_t* shadow = part.getLinePointer(y - top);
                          for (int x = left; x <= right; ++x)
                          {
                              const int tx = x + ox;
                              if (tx >= 0 && tx < W)
                                  row[tx].blendOver(shadowColourAt(c, shadow[x - left]).toPacked());
                          }
                      });
}

// Casts the picture's own alpha as a shadow behind it. The alpha is copied out and blurred before
// any pixel changes, so pixels already composited cannot feed back into the shadow.
void dropShadowUnderImage(SxImageRgbaBytes& image, uint32_t colour, float radius, float dx, float dy)
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0)
        return;
    SxImageAlphaByte alpha;
    alpha.setFromAlpha(image);
    if (alpha.data == nullptr || !blurTwice(alpha, radius, nullptr))
        return;
    const int ox = truncToInt(dx), oy = truncToInt(dy);
    const SxPixel c = SxPixel::fromPacked(colour);
    forEachRowInBands(0, H - 1, W,
                      [&](int y)
                      {
                          const int ty = y + oy;
                          if (ty < 0 || ty >= H)
                              return;
                          SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(ty));
                          const uint8_t* shadow = alpha.getLinePointer(y);
                          for (int x = 0; x < W; ++x)
                          {
                              const int tx = x + ox;
                              if (tx < 0 || tx >= W)
                                  continue;
                              // The picture stays in front of its shadow.
                              SxPixel under = shadowColourAt(c, shadow[x]);
                              // The shadow colour is the base and the existing pixel goes over it,
                              // the reverse of the other two shadow functions. An opaque pixel
                              // thus hides its shadow.
                              under.blendOver(row[tx].toPacked());
                              row[tx] = under;
                          }
                      });
}

// Places the blurred mask so that its point (ax, ay) falls on the picture's point (px, py).
void dropShadowFromMaskAt(SxImageRgbaBytes& image, const SxImageAlphaByte& mask, uint32_t colour, float radius,
                          float px, float py, float ax, float ay)
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0 || mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    SxImageAlphaByte blurred(mask);
    if (blurred.data == nullptr || !blurTwice(blurred, radius, nullptr))
        return;
    const SxPixel c = SxPixel::fromPacked(colour);
    forEachRowInBands(0, H - 1, W,
                      [&](int y)
                      {
                          // The loop runs over picture rows and looks up the mask row for each, so
                          // a band writes only its own rows even when fractional offsets send two
                          // picture rows to one mask row.
                          const int v = truncToInt(float(y) + ay - py);
                          if (v < 0 || v >= blurred.height)
                              return;
                          SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                          const uint8_t* shadow = blurred.getLinePointer(v);
                          for (int x = 0; x < W; ++x)
                          {
                              // With px = 100 and ax = 10, picture column 100 reads mask column
                              // 10. The mask is neither scaled nor repeated, and pixels that fall
                              // outside it stay as they are.
                              const int u = truncToInt(float(x) + ax - px);
                              if (inside(u, v, blurred.width, blurred.height))
                                  row[x].blendOver(shadowColourAt(c, shadow[u]).toPacked());
                          }
                      });
}

//==================================================================================================
void applyMaterialDisplacement(SxImageRgbaBytes& image, const SxFloatGrid& grid, const SxMaterial& material)
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0 || grid.data == nullptr)
        return;
    // Pixels are fetched from displaced positions, so reading from the picture being written would
    // pick up results from this same pass.
    const ImagePtr source(image.clone());
    if (source == nullptr || source->data == nullptr)
        return;
    const float s = material.gridScale * material.displacementStrength;
    forEachRowInBands(0, H - 1, W,
                      [&](int y)
                      {
                          uint32_t* row = reinterpret_cast<uint32_t*>(image.getLinePointer(y));
                          for (int x = 0; x < W; ++x)
                          {
                              float u = float(x), v = float(y);
                              // Replaces u and v with the position to fetch from; the clamps below
                              // then keep that position inside the picture.
                              radialDisplace(u, v, grid, s);
                              row[x] =
                                  source->sample(std::clamp(u, 0.0f, float(W - 1)), std::clamp(v, 0.0f, float(H - 1)),
                                                 SxInterpolationMethod::bilinear);
                          }
                      });
}

// Moves a point along its line to the centre by an amount that grows with the grid's height there
// and with the distance from the centre. Positive heights pull it inward, and the centre itself
// does not move. A missing or empty grid leaves the point unchanged.
void displaceFromCentre(float& x, float& y, float cx, float cy, const SxFloatGrid& grid, float s) noexcept
{
    const int gw = grid.width, gh = grid.height;
    if (grid.data == nullptr || gw <= 0 || gh <= 0)
        return;
    // The point is used as a grid position without scaling, so one grid cell stands for one pixel.
    // Points outside take the nearest border cell.
    const float h = grid.getLinePointer(std::clamp(truncToInt(y), 0, gh - 1))[std::clamp(truncToInt(x), 0, gw - 1)];
    // For a grid 200 wide, cx = 100, x = 150, h = 0.4 and s = 1, the shift is 0.5 * 0.4 * 2.75 =
    // 0.55, giving 149.45. Both new values are worked out before x or y is overwritten.
    float nx = x - (x - cx) / (float(gw) * 0.5f) * h * 2.75f * s;
    float ny = y - (y - cy) / (float(gh) * 0.5f) * h * 2.75f * s;
    nx = nx < 0.0f ? 0.0f : (nx >= float(gw) ? float(gw - 1) : nx);
    ny = ny < 0.0f ? 0.0f : (ny >= float(gh) ? float(gh - 1) : ny);
    // NaN fails both limits above and is unequal to itself, so this comparison turns it into 0.
    x = nx == nx ? nx : 0.0f;
    y = ny == ny ? ny : 0.0f;
}

// Fills one rectangle of the target from displaced positions in the source. The two must be
// separate images, and calls may run side by side as long as their rectangles do not overlap.
void perspectiveDisplaceBand(const SxImageRgbaBytes& source, SxImageRgbaBytes& target, const SxFloatGrid& grid,
                             const SxMaterial& material, float cx, float cy, const SxRect& band)
{
    const int W = target.width, H = target.height;
    if (target.data == nullptr || source.data == nullptr || grid.data == nullptr)
        return;
    const SxPixelSpan span = intersectWithImage(&band, W, H);
    if (span.isEmpty())
        return;
    // The strength is relative to a longer side of 1024, so a 2048-pixel picture doubles the
    // factor.
    const float s = float(std::max(W, H)) / 1024.0f * material.displacementStrength;
    for (int y = span.top; y <= span.bottom; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(target.getLinePointer(y));
        for (int x = span.left; x <= span.right; ++x)
        {
            float u = float(x), v = float(y);
            displaceFromCentre(u, v, cx, cy, grid, s);
            row[x] = source.sample(std::clamp(u, 0.0f, float(W - 1)), std::clamp(v, 0.0f, float(H - 1)),
                                   SxInterpolationMethod::bilinear);
        }
    }
}

// Clones the picture once and lets the bands share the clone as their source while each writes its
// own rows of the picture. If the clone has no data the picture stays as it was.
void perspectiveDisplace(SxImageRgbaBytes& image, const SxFloatGrid& grid, const SxMaterial& material, float cx,
                         float cy)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || grid.data == nullptr)
        return;
    const ImagePtr source(image.clone());
    if (source == nullptr || source->data == nullptr)
        return;
    // Band rectangles are inclusive, so the right edge is the last column rather than the width.
    const float right = float(image.width - 1);
    runInCoreBands(image.height, 4,
                   [&](int top, int bottom) {
                       perspectiveDisplaceBand(*source, image, grid, material, cx, cy,
                                               SxRect(0.0f, float(top), right, float(bottom)));
                   });
}
