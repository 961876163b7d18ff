// Cast shadows (a mask lifted by its heights and projected along each light) and self-shadows
// (rays marched from every grid cell toward each light).
#include "imaging/SxShading.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxParallel.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxFilterOperations.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxShapedBlurs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Serves as the height under a ray before its first sample. It lies so far below ordinary heights
// that neither the plain comparison nor the quantised one can take it for a hit. marchShadows also
// treats a cell at or below it as fully shadowed.
constexpr float belowEverything = -65535.0f;

using MaskPtr = SxOwned<SxImageAlphaByte>;

// Where a light's shadows fall and in which colour.
struct ShadowOf
{
    float ca, sa;    ///< toward the light; shadows fall the other way
    float length;    ///< shadowLength
    uint32_t colour; ///< shadow colour with the strength as alpha
    float pad;       ///< blur reach of a cast shadow at scale 1: shadowRadius * 0.85 + 3

    // Azimuth is a fraction of a full turn, so 0.25 gives ca near 0 and sa near 1: the light is
    // toward +y and its shadows fall toward -y.
    explicit ShadowOf(const SxLight& light)
    {
        const double a = double(light.azimuth * shadingPi * 2.0f);
        ca = float(std::cos(a));
        sa = float(std::sin(a));
        length = SxShading::shadowLength(light);
        SxPixel c = SxPixel::fromPacked(light.shadowColor);
        // The strength replaces whatever alpha shadowColor carried, so that alpha has no effect. A
        // strength of 0.5 gives 127.5, cut to 127.
        c.a = sxTruncToByte(light.shadowStrength * 255.0f);
        colour = c.toPacked();
        // Even a radius of 0 keeps a reach of 3, and a radius of 10 gives 11.5. Callers multiply
        // this by their shadow scale.
        pad = light.shadowRadius * 0.85f + 3.0f;
    }
};

// Heights compared as the marching code quantises them; huge values saturate instead of
// overflowing.
inline int quantised(float v) noexcept
{
    // Truncates toward zero, so 0.5 becomes 127. The tolerances T, T3 and T5 are in these same
    // 1/255 units.
    return truncToInt(v * 255.0f);
}

inline int differenceOf(int a, int b) noexcept
{
    return std::abs(a - b);
}

// The lowest and highest value of a grid, from +-16384.
void gridExtremes(const SxFloatGrid& grid, float& lo, float& hi) noexcept
{
    // A grid without values leaves lo above hi, and NaN heights are passed over because
    // comparisons with them are false. Heights beyond the starting limits on one side leave the
    // opposite limit as it was.
    lo = 16384.0f;
    hi = -16384.0f;
    const size_t count = grid.valueCount();
    for (size_t i = 0; i < count; ++i)
    {
        lo = std::min(lo, grid.data[i]);
        hi = std::max(hi, grid.data[i]);
    }
}

// Area average of a shadow map of gw x gh onto image pixel (x, y) of a W x H image, with the
// map's rows offset by rowOffset (the map holds grid rows rowOffset onwards). Every band of a
// split uses the whole picture's mapping, so a band gives the pixels the whole would.
uint8_t areaAverageAt(const SxImageAlphaByte& map, int rowOffset, int gw, int gh, int W, int H, int x, int y) noexcept
{
    // sx and sy are grid cells per image pixel. With gw = 3 and W = 2, sx is 1.5 and pixel 0 spans
    // 0 to 1.5: column 0 weighs 1 and column 1 weighs 0.5.
    const double sx = double(gw) / double(W), sy = double(gh) / double(H);
    const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
    // The cells covered, in integers so that a band and the whole agree exactly.
    const int firstRow = int(int64_t(y) * gh / H), lastRow = int((int64_t(y + 1) * gh + H - 1) / H) - 1;
    // The last column is a ceiling division less one, so a pixel ending exactly on a cell edge
    // does not read the next cell. For gw = 2, W = 4, pixel 1 ends at 1.0 and gives (4 + 3) / 4 -
    // 1 = 0.
    const int firstColumn = int(int64_t(x) * gw / W), lastColumn = int((int64_t(x + 1) * gw + W - 1) / W) - 1;
    double sum = 0.0;
    for (int gy = firstRow; gy <= lastRow; ++gy)
    {
        const double wy = std::min(y1, double(gy + 1)) - std::max(y0, double(gy));
        // The caller must supply a map that holds rows firstRow to lastRow; rows are not clamped
        // here, so a wrong rowOffset reads outside the map.
        const uint8_t* row = map.getLinePointer(gy - rowOffset);
        for (int gx = firstColumn; gx <= lastColumn; ++gx)
            sum += double(row[gx]) * (std::min(x1, double(gx + 1)) - std::max(x0, double(gx))) * wy;
    }
    // Dividing by the covered area in cells turns the weighted sum into a mean, also when a pixel
    // is smaller than a cell. The 0.5 rounds to nearest.
    return sxTruncToByte(sum / (sx * sy) + 0.5);
}

// The shadow colour over every pixel by shadow x mask (div255), over the part the map, the
// image and the mask share.
void paintShadow(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxImageAlphaByte& shadow, uint32_t colour)
{
    int W = std::min(image.width, shadow.width), H = std::min(image.height, shadow.height);
    if (mask != nullptr)
    {
        W = std::min(W, mask->width);
        H = std::min(H, mask->height);
    }
    runInBands(H, sxMinRowsPerBand(W),
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       const uint8_t* s = shadow.getLinePointer(y);
                       const uint8_t* m = mask != nullptr ? mask->getLinePointer(y) : nullptr;
                       for (int x = 0; x < W; ++x)
                       {
                           // Without a mask the factor is 255, which leaves the shadow value as it
                           // is. With one, s = 255 and m = 128 give 128, so a half-covered pixel
                           // takes about half the shadow.
                           const int v = round255(int(s[x]) * (m != nullptr ? int(m[x]) : 255));
                           row[x].blendOverWithOpacity(colour, float(v) / 255.0f);
                       }
                   }
               });
}

// Gaussian blur of a mask on the GPU; the CPU blur of the same reach when the GPU fails.
void blurShadowMask(SxImageAlphaByte& mask, float sigma)
{
    // Written as a negated test so that a NaN sigma also skips the blur, along with zero and
    // negative values.
    if (!(sigma > 0.0f))
        return;
    if (gaussianBlurAlphaOnGpu(mask, sigma, 0).wasOk())
        return;
    // Distance at which a Gaussian of this sigma has fallen to 1/255 of its peak, about 3.33
    // sigma. For sigma 2 that is 6.66, and the next line turns it into (6.66 - 1) / 1.35, about
    // 4.19. A reach under 1 becomes 0 rather than negative.
    const double reach = double(sigma) * std::sqrt(-2.0 * std::log(1.0 / 255.0));
    gaussianBlurAlphaRuns(mask, std::max(reach - 1.0, 0.0) / double(1.35f));
}

// A shadow map of gw x gh cells: 255 where inShadow(x, y), else 0; rows split over the cores.
// Null when it cannot be allocated.
template <typename InShadow> MaskPtr markShadowCells(int gw, int gh, InShadow inShadow)
{
    // The predicate runs on several threads at once, so it may read shared data but must not write
    // it. Each band writes its own rows of the map, which is why no locking is needed.
    MaskPtr shade(new SxImageAlphaByte(gw, gh));
    if (shade->data == nullptr)
        return nullptr;
    // One cell may cost a whole ray march, so bands may be 16 times shorter than for plain pixel
    // work. The + 1 keeps the minimum at one row or more.
    runInBands(gh, sxMinRowsPerBand(gw) / 16 + 1,
               [&](int begin, int end)
               {
                   for (int y = begin; y < end; ++y)
                   {
                       uint8_t* out = shade->getLinePointer(y);
                       for (int x = 0; x < gw; ++x)
                           out[x] = inShadow(x, y) ? 255 : 0;
                   }
               });
    return shade;
}

inline bool insideGrid(float px, float py, int gw, int gh) noexcept
{
    // Must hold before int(px) and int(py) are used as indices. Testing the floats rejects -0.5,
    // which truncation would turn into cell 0, and a NaN position counts as outside.
    return px >= 0.0f && py >= 0.0f && px < float(gw) && py < float(gh);
}

// Brings a grid-sized shadow map to the image's size.
void fitToImage(SxImageAlphaByte& shadow, const SxImageRgbaBytes& image)
{
    if (shadow.width != image.width || shadow.height != image.height)
        shadow.resize(image.width, image.height, SxInterpolationMethod::areaAverage);
}
} // namespace

//==================================================================================================
float SxShading::shadowLength(const SxLight& light) noexcept
{
    // The lower modifier is floored at 0.35 and elevation interpolates from there to the upper
    // one. With modifiers 0.35 and 1, elevation 0 gives tan(58.5 degrees), about 1.63, and
    // elevation 1 gives 0: a light overhead casts no offset. An upper modifier under the floor can
    // still lower e; at e = 0.05 the tangent is about 12.7 and the cap returns 10.
    const float lo = std::max(light.elevationLowerModifier, 0.35f);
    const float e = lo + (light.elevationUpperModifier - lo) * light.elevation;
    return std::min(float(std::tan(double((1.0f - e) * shadingPi * 0.5f))), 10.0f);
}

// Yields the offset toward the light minus the point, which is the negative of what
// subtractShadowOffset gives. Applying it twice with the same arguments restores the point, up to
// rounding. When lightAt finds no light, the point stays unchanged.
void SxShading::offsetByShadow(SxPoint& point, float s, float lightIndex) const noexcept
{
    const SxLight* light = lightAt(lightIndex);
    if (light == nullptr)
        return;
    const ShadowOf shadow(*light);
    point = SxPoint(shadow.ca * shadow.length * s - point.x, shadow.sa * shadow.length * s - point.y);
}

// Moves a point the way the shadows fall, since ca and sa point toward the light. With ca = 1, sa
// = 0, length 2 and s = 3, x goes from 10 to 4 and y stays. Without a light the point is left
// alone.
void SxShading::subtractShadowOffset(SxPoint& point, float s, float lightIndex) const noexcept
{
    const SxLight* light = lightAt(lightIndex);
    if (light == nullptr)
        return;
    const ShadowOf shadow(*light);
    point = SxPoint(point.x - shadow.ca * shadow.length * s, point.y - shadow.sa * shadow.length * s);
}

// Projects each grid cell of the rectangle along each light, as castShadows does, and returns the
// union of the rectangle and those shadows, clipped to the grid. The result is in grid cells with
// inclusive edges; an empty grid gives an unset rectangle.
SxRect SxShading::shadowBounds(const SxRect& rect, const SxFloatGrid& grid, float shadowScale, float k) const
{
    const int gw = grid.width, gh = grid.height;
    if (grid.data == nullptr || gw <= 0 || gh <= 0)
        return SxRect::unset();
    SxRect r = rect;
    r.clipTo(0.0f, 0.0f, float(gw - 1), float(gh - 1));
    SxRect result = r;
    const float k10 = k * 10.0f;
    for (const auto& light : lights)
    {
        const ShadowOf shadow(*light);
        const float sh = light->shadowHeight * shadowScale;
        const float pad = shadow.pad * shadowScale;
        // The displacement has two parts: dHx and dHy are the fixed lift from shadowHeight, while
        // dKx and dKy are the shift per unit of grid height, which also grows with depth.
        const float dHx = shadow.length * sh * shadow.ca, dHy = shadow.length * sh * shadow.sa;
        const float dKx = depth * k10 * shadow.length * shadow.ca, dKy = depth * k10 * shadow.length * shadow.sa;
        SxRect box = r;
        for (int y = truncToInt(r.top); y <= truncToInt(r.bottom); ++y)
            for (int x = truncToInt(r.left); x <= truncToInt(r.right); ++x)
            {
                // The cell's own height is joined by those above and above left, so a height step
                // between neighbours widens the box to span both projections. At row or column 0
                // the clamping makes a cell its own neighbour.
                const float heights[3] = {grid.getLinePointer(std::max(y - 1, 0))[std::max(x - 1, 0)],
                                          grid.getLinePointer(std::max(y - 1, 0))[x], grid.getLinePointer(y)[x]};
                float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
                for (const float h : heights)
                {
                    const float px = float(x) - dHx - h * dKx, py = float(y) - dHy - h * dKy;
                    minX = std::min(minX, px);
                    maxX = std::max(maxX, px);
                    minY = std::min(minY, py);
                    maxY = std::max(maxY, py);
                }
                box.left = std::min(box.left, float(truncToInt(minX)));
                box.right = std::max(box.right, float(truncToInt(maxX) + 1));
                box.top = std::min(box.top, float(truncToInt(minY)));
                box.bottom = std::max(box.bottom, float(truncToInt(maxY) + 1));
            }
        // Same margin that castShadows adds around its footprint for the blur. A pad of 11.5 gives
        // 16.9, cut to 16.
        box.expand(float(truncToInt(pad * 1.125f + 4.0f)));
        result.extendToIncludeRect(box.left, box.top, box.right, box.bottom);
    }
    result.clipTo(0.0f, 0.0f, float(gw - 1), float(gh - 1));
    return result;
}

int SxShading::castShadowSupersampling(float shadowScale, bool allowSupersampling) const noexcept
{
    // Small blurs show the footprint's pixel steps; a wide blur hides them.
    float smallestPad = 1000.0f;
    for (const auto& light : lights)
        smallestPad = std::min(smallestPad, ShadowOf(*light).pad * shadowScale);
    // The least blurred light decides for the whole set. At scale 1 a pad above 7 means a
    // shadowRadius above about 4.7, so one light with a smaller radius turns supersampling on for
    // the others too.
    if (lights.empty() || smallestPad > 7.0f || !allowSupersampling)
        return 1;
    // Memory and work grow with the square of the factor, and with the scale, so scales above 2
    // use 2 instead of 3.
    return shadowScale > 2.0f ? 2 : 3;
}

// For each light, stamps the displaced mask into a footprint, shrinks it to mask size, blurs it
// and puts it under the picture. A null mask means the image's own alpha, a null region the whole
// image. One light is composited straight into the image; several are first gathered in a layer of
// their own.
void SxShading::castShadows(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                            const SxRect* region, float shadowScale, float k, bool allowSupersampling) const
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0 || grid.data == nullptr || lights.empty())
        return;
    SxRect bounds = region != nullptr ? *region : SxRect(0.0f, 0.0f, float(W - 1), float(H - 1));
    bounds.clipTo(0.0f, 0.0f, float(W - 1), float(H - 1));
    // Whole, inclusive pixel coordinates are needed because l0 and t0 serve as the origin of the
    // gathered layer, whose size is right - left + 1 by bottom - top + 1.
    bounds = SxRect(float(truncToInt(bounds.left)), float(truncToInt(bounds.top)), float(truncToInt(bounds.right)),
                    float(truncToInt(bounds.bottom)));

    const int factor = castShadowSupersampling(shadowScale, allowSupersampling);

    const int l0 = int(bounds.left), t0 = int(bounds.top);
    // Putting the picture over each light's shadow in turn would apply the caller's mask to the
    // pixel's alpha once per light and blend a translucent pixel onto itself. Gathering the
    // shadows first lets each pixel be composited once at the end.
    const bool gather = lights.size() > 1;
    SxOwned<SxImageRgbaBytes> gathered;
    if (gather)
    {
        gathered.reset(new SxImageRgbaBytes(int(bounds.right - bounds.left + 1), int(bounds.bottom - bounds.top + 1)));
        if (gathered->data == nullptr)
            return;
    }

    // Remembered because the image's own alpha already holds the coverage when no mask was given.
    // Multiplying again would square it: an alpha of 128 would drop to 64.
    const bool callerMask = mask != nullptr;
    MaskPtr ownMask;
    if (!callerMask)
    {
        ownMask.reset(new SxImageAlphaByte());
        // A copy is taken before any painting, so coverage stays the same for later lights and for
        // the final pass while the image's alpha changes.
        ownMask->setFromAlpha(image);
        mask = ownMask.get();
    }
    if (mask->data == nullptr)
        return;
    const int maskW = mask->width, maskH = mask->height;
    // Heights and coverage are read at the same cells: work where both exist.
    const int cellsW = std::min(maskW, grid.width), cellsH = std::min(maskH, grid.height);
    // Pixels are composited where the image, the mask and the shadow (mask-sized) overlap.
    const int paintW = std::min(W, maskW), paintH = std::min(H, maskH);
    auto maskAt = [&](int x, int y) { return mask->getLinePointer(y)[x]; };
    auto heightAt = [&](int x, int y) { return grid.getLinePointer(y)[x]; };

    // Pixels of shift per unit of height and unit of shadow length. k = 1 at scale 1 gives 3.5.
    const float kk = k * 10.0f * shadowScale * 0.35f;
    SxRect total = SxRect::unset();
    for (const auto& light : lights)
    {
        const ShadowOf shadow(*light);
        const float sh = light->shadowHeight * shadowScale;
        const float pad = shadow.pad * shadowScale;

        // The footprint at the supersampling factor; when that much memory is not to be had, at
        // the image's own size.
        int f = factor;
        MaskPtr footprint(new SxImageAlphaByte(int(float(maskW) * float(f)), int(float(maskH) * float(f))));
        if (footprint->data == nullptr && f > 1)
        {
            // f must change together with the footprint's size: ff, the displacements and the
            // later shrink are derived from it. If the smaller map fails too, this light is
            // skipped.
            f = 1;
            footprint.reset(new SxImageAlphaByte(maskW, maskH));
        }
        if (footprint->data == nullptr)
            continue;
        const int Sw = footprint->width, Sh = footprint->height;
        const float ff = float(f);
        // Displacements are in footprint pixels, hence the factor ff. A shadow length of 1 and sh
        // of 4 toward ca = 1 shift by 12 at f = 3, which is 4 again after the shrink.
        const float d0x = shadow.length * sh * ff * shadow.ca, d0y = shadow.length * sh * ff * shadow.sa;
        const float dkx = kk * shadow.length * ff * shadow.ca, dky = kk * shadow.length * ff * shadow.sa;

        SxRect box = SxRect::unset();
        SxRect b2(bounds.left * ff, bounds.top * ff, bounds.right * ff, bounds.bottom * ff);
        // Cells outside the region can throw shadows into it, so the search for casters is
        // widened. With a pad of 11.5 and f = 1 it grows by 94 pixels on each side; casters beyond
        // that are not visited.
        b2.expand(float(truncToInt((pad + 20.0f) * 3.0f * ff)));
        // Clipping to cellsW * f and cellsH * f keeps iu and iv inside both the mask and the grid,
        // which the reads below do not check.
        b2.clipTo(0.0f, 0.0f, float(std::min(Sw, cellsW * f) - 1), float(std::min(Sh, cellsH * f) - 1));
        for (int y = int(b2.top); y <= int(b2.bottom); ++y)
            for (int x = int(b2.left); x <= int(b2.right); ++x)
            {
                const float u = float(x) / ff, v = float(y) / ff;
                const int iu = int(u), iv = int(v);
                const uint8_t m = maskAt(iu, iv);
                if (m == 0)
                    continue;
                const float hc = heightAt(iu, iv);
                // One mask pixel up and left, not one footprint pixel, since u and v are already
                // divided by ff. An uncovered neighbour lends no height: the cell's own is used,
                // so heights outside the shape do not stretch its shadow.
                const int pu = int(std::max(u - 1.0f, 0.0f)), pv = int(std::max(v - 1.0f, 0.0f));
                const float h1 = maskAt(pu, pv) != 0 ? heightAt(pu, pv) : hc;
                const float h2 = maskAt(iu, pv) != 0 ? heightAt(iu, pv) : hc;
                float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
                // Filling the box around the three projections closes the gaps that would open
                // where neighbouring cells differ in height and land apart.
                for (const float h : {hc, h1, h2})
                {
                    const float px = float(x) - d0x - h * dkx, py = float(y) - d0y - h * dky;
                    minX = std::min(minX, px);
                    maxX = std::max(maxX, px);
                    minY = std::min(minY, py);
                    maxY = std::max(maxY, py);
                }
                // x0 is inclusive and x1 exclusive. The + 1 gives even a single projected point
                // one pixel: minX = maxX = 4.2 fills column 4 alone. Clamping x1 to Sw rather than
                // Sw - 1 keeps the last column reachable.
                const int x0 = std::clamp(truncToInt(minX), 0, Sw - 1), x1 = std::clamp(truncToInt(maxX) + 1, 0, Sw);
                const int y0 = std::clamp(truncToInt(minY), 0, Sh - 1), y1 = std::clamp(truncToInt(maxY) + 1, 0, Sh);
                box.left = std::min(box.left, float(x0));
                box.right = std::max(box.right, float(x1));
                box.top = std::min(box.top, float(y0));
                box.bottom = std::max(box.bottom, float(y1));
                for (int sy = y0; sy < y1; ++sy)
                {
                    // Stamps overlap heavily, so the larger coverage is kept instead of a sum, and
                    // the order in which cells are visited does not matter. This relies on the
                    // footprint starting out as zeros.
                    uint8_t* row = footprint->getLinePointer(sy);
                    for (int sx = x0; sx < x1; ++sx)
                        row[sx] = std::max(row[sx], m);
                }
            }
        // No covered cell was found, so the box is still unset and this light adds nothing.
        if (!(box.left <= box.right && box.top <= box.bottom))
            continue;

        // Back to mask pixels, to match the footprint once it has been shrunk in the next step.
        box = SxRect(box.left / ff, box.top / ff, box.right / ff, box.bottom / ff);
        if (f > 1)
            footprint->resize(maskW, maskH, SxInterpolationMethod::areaAverage);
        box.expand(float(truncToInt(pad * 1.125f + 4.0f)));
        box.clipTo(0.0f, 0.0f, float(paintW - 1), float(paintH - 1));
        box.clipTo(bounds.left, bounds.top, bounds.right, bounds.bottom);
        // Collects the areas that the lights reach, so that the final pass visits just that part
        // of the gathered layer.
        total.extendToIncludeRect(box.left, box.top, box.right, box.bottom);

        const int bx0 = int(box.left), bx1 = int(box.right), by0 = int(box.top), by1 = int(box.bottom);
        // A width that still differs means the shrink did not happen; the box coordinates would
        // then not fit the footprint. An empty box after clipping also ends here.
        if (footprint->width != maskW || bx1 < bx0 || by1 < by0)
            continue;
        // Only the part of the footprint whose blur reaches the box is blurred: a margin of the
        // blur's reach (at most ceil(pad) + 1 pixels) gives the box the same values as blurring
        // the whole footprint.
        const int reach = std::max(0, truncToInt(pad)) + 3;
        // The cut-out's origin is kept in cx0 and cy0, which the painting loop subtracts to find a
        // pixel's blurred value.
        const int cx0 = std::max(0, bx0 - reach), cy0 = std::max(0, by0 - reach);
        const int cx1 = std::min(maskW - 1, bx1 + reach), cy1 = std::min(maskH - 1, by1 + reach);
        SxImageAlphaByte part(cx1 - cx0 + 1, cy1 - cy0 + 1);
        SxImageAlphaByte blurredPart(part.width, part.height);
        if (part.data == nullptr || blurredPart.data == nullptr)
            continue;
        part.blitFrom(*footprint, float(cx0), float(cy0), float(cx1), float(cy1), 0.0f, 0.0f);
        // Nothing below reads the full footprint, so its memory is released before the blur and
        // before the next light allocates its own.
        footprint.reset();
        boxBlurAlphaFractional(part, blurredPart, pad);

        const SxPixel sc = SxPixel::fromPacked(shadow.colour);
        runInBands(by1 - by0 + 1, sxMinRowsPerBand(bx1 - bx0 + 1),
                   [&](int begin, int end)
                   {
                       for (int y = by0 + begin; y < by0 + end; ++y)
                       {
                           SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                           const uint8_t* s = blurredPart.getLinePointer(y - cy0);
                           for (int x = bx0; x <= bx1; ++x)
                           {
                               // A fully covered pixel hides what lies beneath it, so it is left
                               // untouched here and in the final pass.
                               const uint8_t m = maskAt(x, y);
                               if (m == 255)
                                   continue;
                               SxPixel col = sc;
                               // Blurred coverage scales the strength: s = 128 with a strength
                               // alpha of 127 gives 64.
                               col.a = uint8_t(round255(int(s[x - cx0]) * int(sc.a)));
                               if (!gather)
                               {
                                   SxPixel p = row[x];
                                   if (callerMask)
                                       p.a = uint8_t(round255(int(p.a) * int(m)));
                                   // The shadow is the backdrop and the picture's pixel goes on
                                   // top, so shadows show just where the picture is translucent.
                                   // The result is built in col and then stored.
                                   col.blendOver(p.toPacked());
                                   row[x] = col;
                               }
                               else
                               {
                                   // The box was clipped to bounds, so x - l0 and y - t0 stay
                                   // inside the layer. Later lights are blended over earlier ones.
                                   SxPixel* a = reinterpret_cast<SxPixel*>(gathered->getLinePointer(y - t0)) + (x - l0);
                                   a->blendOver(col.toPacked());
                               }
                           }
                       }
                   });
    }

    // With a single light the picture is already finished at this point.
    if (!gather || !(total.left <= total.right && total.top <= total.bottom))
        return;
    total.clipTo(bounds.left, bounds.top, bounds.right, bounds.bottom);
    const int tx0 = int(total.left), tx1 = int(total.right), ty0 = int(total.top), ty1 = int(total.bottom);
    runInBands(ty1 - ty0 + 1, sxMinRowsPerBand(tx1 - tx0 + 1),
               [&](int begin, int end)
               {
                   for (int y = ty0 + begin; y < ty0 + end; ++y)
                   {
                       SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       const SxPixel* acc = reinterpret_cast<const SxPixel*>(gathered->getLinePointer(y - t0));
                       for (int x = tx0; x <= tx1; ++x)
                       {
                           const uint8_t m = maskAt(x, y);
                           if (m == 255)
                               continue;
                           SxPixel p = row[x];
                           if (callerMask)
                               p.a = uint8_t(round255(int(p.a) * int(m)));
                           // Copied so that the picture's pixel can be laid over the gathered
                           // shadows without changing the layer.
                           SxPixel a = acc[x - l0];
                           a.blendOver(p.toPacked());
                           row[x] = a;
                       }
                   }
               });
}

// Lets the picture's own alpha act as the caster and the coverage, with supersampling permitted
// when the blur is small.
void SxShading::castShadowsFromAlpha(SxImageRgbaBytes& image, const SxFloatGrid& grid, const SxRect* region,
                                     float shadowScale, float k) const
{
    castShadows(image, nullptr, grid, region, shadowScale, k, true);
}

//==================================================================================================
void SxShading::marchShadows(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                             float k) const
{
    // A ray starts at each grid cell's height and climbs toward the light; the cell is in shadow
    // if the terrain rises to the ray or above it. The resulting map is fitted to the image,
    // blurred and painted over it, one light after another.
    const int gw = grid.width, gh = grid.height;
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || grid.data == nullptr || gw <= 0 || gh <= 0)
        return;
    // The blur is measured in image pixels and the march in grid cells, so each has its own scale
    // relative to 1024.
    const float imageScale = float(std::max(image.width, image.height)) / 1024.0f;
    const float gridScale = float(std::max(gw, gh)) / 1024.0f;
    float lo, hi;
    gridExtremes(grid, lo, hi);
    const float range = std::fabs(hi - lo);
    const float step = range / 50.0f;
    // Sideways movement per climbing step, before the light's length. Range 1, k = 1 and a 1024
    // grid give 0.15 cells, so the 50 steps to the top cover 7.5 cells times the shadow length.
    const float m = range * 0.15f * k * gridScale;

    for (const auto& light : lights)
    {
        const ShadowOf shadow(*light);
        const float dx = shadow.ca * shadow.length * m, dy = shadow.sa * shadow.length * m;
        // A ray that does not move (a light overhead, no depth, a flat grid) meets nothing: only
        // cells below everything are in shadow then.
        const bool marching = (dx != 0.0f || dy != 0.0f) && step > 0.0f;
        const MaskPtr shade = markShadowCells(gw, gh,
                                              [&](int x, int y)
                                              {
                                                  const float h = grid.getLinePointer(y)[x];
                                                  // Tested before the marching check, so these cells
                                                  // are marked even when the rays do not move.
                                                  if (h <= belowEverything)
                                                      return true;
                                                  if (!marching)
                                                      return false;
                                                  float px = float(x), py = float(y), ph = h, t = belowEverything;
                                                  // The height climbs by range / 50 a step, so 50 steps reach the top;
                                                  // the cap only guards against rounding that stalls the climb.
                                                  for (int i = 0; i < 4096; ++i)
                                                  {
                                                      // Above the highest point nothing can block the ray,
                                                      // and beyond the grid there is nothing left to
                                                      // sample.
                                                      if (ph > hi || !insideGrid(px, py, gw, gh))
                                                          break;
                                                      px += dx;
                                                      py += dy;
                                                      // The ray climbs before it is compared, so a short
                                                      // step that stays in the starting cell finds the
                                                      // terrain below the ray and does not shadow itself.
                                                      ph += step;
                                                      if (insideGrid(px, py, gw, gh))
                                                          t = grid.getLinePointer(int(py))[int(px)];
                                                      if (!(ph > t))
                                                          break;
                                                  }
                                                  // True after a hit. A ray that left the grid keeps
                                                  // its last sample, which was below it, and so counts
                                                  // as lit.
                                                  return t >= ph;
                                              });
        // Stops the remaining lights as well; shadows already painted by earlier ones stay.
        if (shade == nullptr)
            return;
        fitToImage(*shade, image);
        // Must follow the resize, since sigma is in image pixels. A shadowRadius of 8 gives sigma
        // 2 on a 1024 image and 4 on a 2048 one.
        blurShadowMask(*shade, light->shadowRadius * 0.25f * imageScale);
        paintShadow(image, mask, *shade, shadow.colour);
    }
}

void SxShading::marchShadowsTolerant(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                                     float k) const
{
    // Differs from marchShadows in what counts as a hit: the terrain must lie within a tolerance
    // of the ray, above or below, in quantised heights. Terrain far above the ray does not block
    // it. The map is painted without a blur.
    const int gw = grid.width, gh = grid.height;
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || grid.data == nullptr || gw <= 0 || gh <= 0)
        return;
    const float gridScale = float(std::max(gw, gh)) / 1024.0f;
    float lo, hi;
    getFloatGridRange(grid, lo, hi);
    const float range = std::fabs(hi - lo);
    const float m = range * 0.025490196f * k * gridScale;
    const int qLo = quantised(lo);

    for (const auto& light : lights)
    {
        const ShadowOf shadow(*light);
        const float dx = shadow.ca * shadow.length * m, dy = shadow.sa * shadow.length * m;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f) || !std::isfinite(length))
            continue; // a ray that does not move meets nothing (and has no half-cell step)
        // Rescales the movement to half a cell and the climb by the same factor, so the ray's
        // slope is kept.
        const float J = 0.5f / length;
        const float sx = dx * J, sy = dy * J;
        const float dh = range / 255.0f * J;
        const float tol = 2.0f * dh;
        // The tolerance is two steps of climb. With range 1 and length 0.22, J is about 2.27, so T
        // is 4 and T5 is 22.
        const int T = truncToInt(tol * 255.0f), T5 = truncToInt(tol * 5.0f * 255.0f);

        const MaskPtr shade = markShadowCells(gw, gh,
                                              [&](int x, int y)
                                              {
                                                  const float h = grid.getLinePointer(y)[x];
                                                  const int qh = quantised(h);
                                                  float px = float(x), py = float(y), ph = h;
                                                  int qt = quantised(belowEverything);
                                                  // Half a cell a step: the ray leaves the grid within 2 (gw + gh)
                                                  // steps.
                                                  for (;;)
                                                  {
                                                      const int qph = quantised(ph);
                                                      // The second condition ignores contact until the ray
                                                      // has climbed more than T5 from its start; otherwise
                                                      // the cell's own surface would count as a hit at
                                                      // once.
                                                      if (differenceOf(qph, qt) <= T && differenceOf(qph, qh) > T5)
                                                          break;
                                                      if (ph >= hi || !insideGrid(px, py, gw, gh))
                                                          break;
                                                      px += sx;
                                                      py += sy;
                                                      ph += dh;
                                                      if (insideGrid(px, py, gw, gh))
                                                          qt = quantised(grid.getLinePointer(int(py))[int(px)]);
                                                  }
                                                  const int qph = quantised(ph);
                                                  // Tested again because the loop also ends at the top
                                                  // height or the grid's edge. Contact within T of the
                                                  // lowest height is rejected here, so the ground
                                                  // level itself throws no shadow.
                                                  return differenceOf(qph, qt) <= T && differenceOf(qph, qLo) > T &&
                                                         differenceOf(qph, qh) > T5;
                                              });
        if (shade == nullptr)
            return;
        fitToImage(*shade, image);
        paintShadow(image, mask, *shade, shadow.colour);
    }
}

//==================================================================================================
void SxShading::shadowPaperBand(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                                const SxFloatGrid& grid2, float k, const SxRect* band) const
{
    // Marches like marchShadowsTolerant but against two height grids at once, and works on a band
    // given in grid cells. The image rows and columns that the band covers are derived from it,
    // then the cells those pixels read.
    const int W = image.width, H = image.height;
    const int gw = std::min(grid.width, grid2.width), gh = std::min(grid.height, grid2.height);
    if (image.data == nullptr || W <= 0 || H <= 0 || grid.data == nullptr || grid2.data == nullptr || gw <= 0 ||
        gh <= 0 || (mask != nullptr && mask->data == nullptr))
        return;
    const SxPixelSpan cells = intersectWithImage(band, gw, gh);
    if (cells.isEmpty())
        return;
    // Image rows and columns that the band's grid cells cover, each axis by its own ratio.
    const int ix0 = int(int64_t(cells.left) * W / gw), ix1 = int(int64_t(cells.right + 1) * W / gw) - 1;
    // Each end uses the same floor division as the next band's start, so bands neither overlap nor
    // leave a gap. With gh = 5 and H = 8, cells 0 to 1 cover rows 0 to 2, and cells 2 to 4 cover
    // rows 3 to 7.
    const int iy0 = int(int64_t(cells.top) * H / gh), iy1 = int(int64_t(cells.bottom + 1) * H / gh) - 1;
    // The grid rows and columns those image pixels read (one more at a seam that is not aligned).
    const int gy0 = int(int64_t(iy0) * gh / H), gy1 = std::min(gh - 1, int((int64_t(iy1 + 1) * gh + H - 1) / H) - 1);
    const int gx0 = int(int64_t(ix0) * gw / W), gx1 = std::min(gw - 1, int((int64_t(ix1 + 1) * gw + W - 1) / W) - 1);
    // The map keeps the full grid width but just the band's rows, so its row 0 is grid row gy0.
    // Columns therefore need no offset, rows do.
    const int mapW = gw, mapH = gy1 - gy0 + 1;

    float lo, hi;
    // Taken over the whole first grid rather than the band, so that neighbouring bands use the
    // same steps and tolerances and match at the seam.
    getFloatGridRange(grid, lo, hi);
    const float range = std::fabs(hi - lo);
    const float m = range * 0.021568628f * k * (float(std::max(grid.width, grid.height)) / 1024.0f);
    const int qLo = quantised(lo);

    for (const auto& light : lights)
    {
        const ShadowOf shadow(*light);
        float dx = shadow.ca * shadow.length * m, dy = shadow.sa * shadow.length * m;
        float step = range / 255.0f;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f) || !std::isfinite(length))
            continue; // a ray that does not move meets nothing
        // Short movements are stretched to one cell, with the climb scaled alike: length 0.25
        // multiplies both by 4. Longer ones are kept, so such a ray can pass over cells.
        if (length < 1.0f)
        {
            const float J = 1.0f / length;
            dx *= J;
            dy *= J;
            step *= J;
        }
        const float tol = 2.0f * step;
        // With range 0.8 and no stretching, the tolerance is 1.6 in quantised units, so T is 1 and
        // T3 is 4.
        const int T = truncToInt(tol * 255.0f), T3 = truncToInt(tol * 3.0f * 255.0f);

        // Hits are written as 255 and other cells are not written at all, so the map has to start
        // out as zeros.
        MaskPtr shade(new SxImageAlphaByte(mapW, mapH));
        if (shade->data == nullptr)
            return;
        // A cell is only marched where the image band reads it; rows of cells split over the cores.
        runInBands(gy1 - gy0 + 1, sxMinRowsPerBand(gx1 - gx0 + 1) / 16 + 1,
                   [&](int begin, int end)
                   {
                       for (int y = gy0 + begin; y < gy0 + end; ++y)
                       {
                           uint8_t* out = shade->getLinePointer(y - gy0);
                           for (int x = gx0; x <= gx1; ++x)
                           {
                               const float h = grid.getLinePointer(y)[x], h2 = grid2.getLinePointer(y)[x];
                               const int qh = quantised(h), qh2 = quantised(h2);
                               float px = float(x), py = float(y), ph = h;
                               int qt1 = quantised(belowEverything), qt2 = qt1;
                               // Captures qt1 and qt2 by reference, so each call sees the latest
                               // samples. Contact with either grid is enough.
                               auto touches = [&](int qph)
                               { return differenceOf(qph, qt1) <= T || differenceOf(qph, qt2) <= T; };
                               // The ray starts at the first grid's height but must be clear of
                               // both heights of its own cell. Otherwise it would hit the second
                               // surface right above its start.
                               auto awayFromStart = [&](int qph)
                               { return differenceOf(qph, qh) > T3 && differenceOf(qph, qh2) > T3; };
                               // At least a cell a step: the ray leaves the grid within gw + gh steps.
                               for (;;)
                               {
                                   const int qph = quantised(ph);
                                   if (touches(qph) && awayFromStart(qph))
                                       break;
                                   if (ph >= hi || !insideGrid(px, py, gw, gh))
                                       break;
                                   px += dx;
                                   py += dy;
                                   ph += step;
                                   if (insideGrid(px, py, gw, gh))
                                   {
                                       qt1 = quantised(grid.getLinePointer(int(py))[int(px)]);
                                       qt2 = quantised(grid2.getLinePointer(int(py))[int(px)]);
                                   }
                               }
                               const int qph = quantised(ph);
                               // Repeats the loop's test, since the loop may have ended without
                               // contact, and drops contact near the lowest height of the first
                               // grid.
                               if (touches(qph) && differenceOf(qph, qLo) > T && awayFromStart(qph))
                                   out[x] = 255;
                           }
                       }
                   });

        const bool sameSize = W == gw && H == gh;
        // The last row is inclusive and limited by the mask too, which may be smaller than the
        // image.
        const int yEnd = std::min({iy1, H - 1, mask != nullptr ? mask->height - 1 : H - 1});
        forEachRowInBands(iy0, yEnd, W,
                          [&](int y)
                          {
                              SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                              const uint8_t* maskRow = mask != nullptr ? mask->getLinePointer(y) : nullptr;
                              const int xEnd = std::min({ix1, W - 1, mask != nullptr ? mask->width - 1 : W - 1});
                              for (int x = ix0; x <= xEnd; ++x)
                              {
                                  // With equal sizes each pixel matches exactly one cell, so the
                                  // average would return that same value and a direct read is
                                  // enough.
                                  const uint8_t s = sameSize ? shade->getLinePointer(y - gy0)[x]
                                                             : areaAverageAt(*shade, gy0, gw, gh, W, H, x, y);
                                  const int v = round255(int(s) * (maskRow != nullptr ? int(maskRow[x]) : 255));
                                  row[x].blendOverWithOpacity(shadow.colour, float(v) / 255.0f);
                              }
                          });
    }
}

// Splitting by grid rows gives the same picture because rays still march over the whole grids and
// the grids are not changed by painting.
void SxShading::shadowPaper(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                            const SxFloatGrid& grid2, float k) const
{
    // The two bands (one on a single core) are worked one after the other, each spreading its
    // rows over every core: the picture is the same either way, and no core idles while the
    // slower band finishes.
    const int gw = grid.width, gh = grid.height;
    // With gh = 5 the bands are rows 0 to 1 and 2 to 4. A split at 0 makes the first band end at
    // -1, which the loop skips, leaving the second to cover the whole grid.
    const int splitAt = getCachedNumCpus() >= 2 ? gh / 2 : 0;
    for (const auto& [top, bottom] : {std::pair{0, splitAt - 1}, std::pair{splitAt, gh - 1}})
    {
        if (bottom < top)
            continue;
        const SxRect band(0.0f, float(top), float(gw - 1), float(bottom));
        shadowPaperBand(image, mask, grid, grid2, k, &band);
    }
}
