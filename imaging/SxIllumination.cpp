// Height-map illumination: normals from rolling rows of heights, each pixel lit by the shading.
#include "imaging/SxShading.h"

#include "foundation/SxParallel.h"
#include "foundation/SxPixelArithmetic.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
// About the square root of 2: scaled by half the picture's size, it lets a pool centre at
// elevation 0 and azimuth 0.125 fall on a corner.
constexpr float poolReach = 1.4142133f;

// One light of type 0, copied out of the shading. Its factors tint both the diffuse part and the
// highlight.
struct DirectionalTerm
{
    SxVec3 direction;
    float red, green, blue, intensity;
};

// Any other light, reduced to a disc on the picture: centre and radius are in pixels, and the
// normal plays no part in it.
struct PoolTerm
{
    SxPoint centre;
    float radius;
    float red, green, blue, intensity;
};

// What every pixel of one pass needs from the shading and material, gathered once so the pixel
// loop reads plain arrays.
struct ShadeContext
{
    // These pointers are borrowed: shading, material and surface must outlive the context. The
    // light lists are copies, so later changes to the lights do not reach it.
    const SxShading* shading;
    const SxMaterial* material;
    const SxImageRgbaBytes* surface;
    std::vector<DirectionalTerm> directional;
    std::vector<PoolTerm> pools;
    double specularExponent;
    float specularScale;

    ShadeContext(const SxShading& s, const SxMaterial& m, const SxImageRgbaBytes& surf)
        : shading(&s), material(&m), surface(&surf), specularExponent(double(m.specularExponent)),
          specularScale(m.specularFactor * (m.specularStrength * 2.0f))
    {
        for (const auto& light : s.lights)
        {
            if (light->lightType == 0)
            {
                directional.push_back(
                    {light->direction, light->redFactor, light->greenFactor, light->blueFactor, light->intensity});
                continue;
            }
            // Azimuth counts whole turns. Elevation 1 makes co practically zero, putting the pool
            // at the picture's centre; elevation 0 puts it furthest out.
            const double co = std::cos(double(light->elevation) * pi * 0.5);
            const float px =
                std::clamp(float(std::cos(2.0 * pi * double(light->azimuth)) * co * poolReach), -poolReach, poolReach);
            const float py =
                std::clamp(float(std::sin(2.0 * pi * double(light->azimuth)) * co * poolReach), -poolReach, poolReach);
            // At azimuth 0 and elevation 0, px is 1.414, so the centre lies at 1.207 times the
            // width, beyond the right edge. A feather distance of 1 makes the radius the picture's
            // longer side.
            const SxPoint centre(s.width * 0.5f + s.width * 0.5f * px, s.height * 0.5f + s.height * 0.5f * py);
            pools.push_back({centre, std::max(s.width, s.height) * light->featherDistance, light->redFactor,
                             light->greenFactor, light->blueFactor, light->intensity});
        }
    }
};

// k = 0 keeps own and k = 1 takes other; 100 and 200 at k = 0.25 give 125.
uint8_t mixedChannel(int own, int other, float k) noexcept
{
    return sxTruncToByte(float(own) * (1.0f - k) + float(other) * k);
}

// Builds the material's base colour first (fixed colour, refraction, environment, sheen), then
// lights it with ambient and directional light, applies the exposure, lays the pools over the
// result and finally mixes that into colour. n should be a unit vector; h is the height at the
// pixel and only feeds refraction.
void shadeOnePixel(const ShadeContext& c, SxPixel& colour, const SxVec3& n, float amount, float h, float x,
                   float y) noexcept
{
    const SxShading& s = *c.shading;
    const SxMaterial& m = *c.material;
    const SxImageRgbaBytes& surface = *c.surface;

    // A copy, because the final mix still needs the colour as it came in.
    SxPixel base = colour;
    if (s.useFixedColour)
        base.blendOverWithOpacity(s.fixedColour, 1.0f);

    // Without a readable surface refraction is skipped, and the environment is stretched over the
    // shading's own size instead.
    const bool hasSurface = surface.data != nullptr && surface.width > 0 && surface.height > 0;
    if (m.refraction > 0.0f && hasSurface)
    {
        // The shift grows with tilt, height and refraction together, so a level normal or a height
        // of 0 reads the pixel's own place. The clamp repeats the surface's edge.
        const float sx = std::clamp(x - n.x * h * m.refraction, 0.0f, float(surface.width - 1));
        const float sy = std::clamp(y - n.y * h * m.refraction, 0.0f, float(surface.height - 1));
        // sx == sx fails only for NaN, which passes through the clamp; the pixel's own position is
        // read then.
        SxPixel t = SxPixel::fromPacked(surface.sample(sx == sx ? sx : x, sy == sy ? sy : y, 1));
        // The sample comes from the bare surface, so the fixed colour has to be laid over it
        // again.
        if (s.useFixedColour)
            t.blendOver(s.fixedColour);
        base.blendOverWithOpacity(t.toPacked(), 1.0f);
    }

    const SxImageRgbaBytes* environment = m.environmentImage;
    if (m.environmentMix != 0.0f && environment != nullptr && environment->data != nullptr && environment->width > 0 &&
        environment->height > 0)
    {
        const float ew = float(environment->width), eh = float(environment->height);
        const float sw = hasSurface ? float(surface.width) : s.width;
        const float sh = hasSurface ? float(surface.height) : s.height;
        // The pixel's place in environment pixels, with the image stretched to the size chosen
        // above.
        const float eu = ew / sw * x, ev = eh / sh * y;
        // The room left on the side the normal leans to, so a unit normal cannot push the lookup
        // past the edge. With ew = 100 and eu = 30, n.x = 0.5 reads at 0.5 * 70 + 30 = 65, and n.x
        // = -0.5 at 15.
        const float du = n.x < 0.0f ? eu : ew - eu;
        const float dv = n.y < 0.0f ? ev : eh - ev;
        const float u = std::clamp(n.x * du + eu, 0.0f, ew - 1.0f);
        const float v = std::clamp(n.y * dv + ev, 0.0f, eh - 1.0f);
        const SxPixel e = SxPixel::fromPacked(environment->sample(u == u ? u : 0.0f, v == v ? v : 0.0f, 1));
        const float k = m.environmentMix;
        base.r = mixedChannel(base.r, e.r, k);
        base.g = mixedChannel(base.g, e.g, k);
        base.b = mixedChannel(base.b, e.b, k);
    }

    const SxImageRgbaBytes* sheen = m.sheenImage;
    if (m.sheenMix != 0.0f && sheen != nullptr && sheen->data != nullptr && sheen->width > 0 && sheen->height > 0)
    {
        const float tw = float(sheen->width), th = float(sheen->height);
        // Like the environment lookup, but sheen pixels match picture pixels one to one and the
        // normal moves the lookup a quarter as far. With tw = 100, x = 30 and n.x = 0.5 it reads
        // at 38.75; positions past the image repeat its edge.
        const float du = n.x < 0.0f ? x : tw - x;
        const float dv = n.y < 0.0f ? y : th - y;
        const float u = std::clamp(n.x * 0.25f * du + x, 0.0f, tw - 1.0f);
        const float v = std::clamp(n.y * 0.25f * dv + y, 0.0f, th - 1.0f);
        const SxPixel t = SxPixel::fromPacked(sheen->sample(u == u ? u : 0.0f, v == v ? v : 0.0f, 1));
        const float k = m.sheenMix;
        base.r = mixedChannel(base.r, t.r, k);
        base.g = mixedChannel(base.g, t.g, k);
        base.b = mixedChannel(base.b, t.b, k);
    }

    const float r = float(base.r) / 255.0f, g = float(base.g) / 255.0f, b = float(base.b) / 255.0f,
                a = float(base.a) / 255.0f;
    // Sums are kept as floats and may pass 1 while lights add up; they return to bytes after the
    // pools.
    float R = s.ambientRed * r, G = s.ambientGreen * g, B = s.ambientBlue * b, A = s.ambientAlpha * a;
    for (const DirectionalTerm& light : c.directional)
    {
        const SxVec3& l = light.direction;
        const float d = l.x * n.x + l.y * n.y + l.z * n.z;
        // Only surfaces facing the light receive it; this also keeps a negative base out of the
        // power below.
        if (d > 0.0f)
        {
            R += light.red * r * d;
            G += light.green * g * d;
            B += light.blue * b * d;
            A += light.intensity * a * d;
            // The highlight is added in the light's own colour, not multiplied by the base, so it
            // shows on a black base too.
            const float sp = float(std::pow(double(d), c.specularExponent)) * c.specularScale;
            R += light.red * sp;
            G += light.green * sp;
            B += light.blue * sp;
            A += light.intensity * sp;
        }
        // Outside the facing test on purpose of the mirrored normal: a pixel turned away from the
        // light can still face it once mirrored.
        if (s.caustic > 0.0f)
        {
            // The normal mirrored in y.
            const float cm = l.x * n.x - l.y * n.y + l.z * n.z;
            if (cm > 0.0f)
            {
                // cm = 1 gives 0.976. Very small cm would come out negative (0.005 gives about
                // -0.009), hence the limit at 0.
                const float t = std::max(0.16f * std::sqrt(cm) + 0.84000003f * cm - 0.024f, 0.0f);
                const float w = s.caustic * t;
                // Only the light's intensity counts here, the same for all channels, so its colour
                // does not tint the caustic.
                const float q = 0.6667f * light.intensity;
                R += q * r * w;
                G += q * g * w;
                B += q * b * w;
                A += q * a * w;
                // A steep power: w = 0.5 gives about 0.022 before scaling, so this untinted glint
                // shows mainly where w comes near 1 or passes it.
                const float z = float(std::pow(double(w), 5.5037169)) * 2.346f * 0.44000006f;
                R += z * q;
                G += z * q;
                B += z * q;
                A += z * q;
            }
        }
    }

    float PR = 0.0f, PG = 0.0f, PB = 0.0f, PA = 0.0f;
    for (const PoolTerm& pool : c.pools)
    {
        const float dist = pool.centre.distanceTo(SxPoint(x, y));
        const float half = pool.radius / 2.0f;
        float f = 1.0f;
        // Full strength up to half the radius, then a smooth fall to 0 at the radius. For radius
        // 100, distance 75 gives t = 0.5 and f = 0.5. With radius 0 the division by half is not
        // reached.
        if (dist > pool.radius)
            f = 0.0f;
        else if (dist > half)
        {
            const float t = (dist - half) / half;
            f = 1.0f - (3.0f - 2.0f * t) * t * t;
        }
        PR += pool.red * f;
        PG += pool.green * f;
        PB += pool.blue * f;
        PA += pool.intensity * f;
    }

    // Exposure comes before the pools are laid on, so it scales ambient and directional light but
    // not the pools.
    R *= s.exposure;
    G *= s.exposure;
    B *= s.exposure;
    A *= s.exposure;
    // Lays the pools over the lit colour as a layer of opacity PA; lit - PA equals A * (1 - PA).
    // With A = 0.5 and PA = 0.5, lit is 0.75, and the pools weigh two thirds against one third.
    // Without pool light the step is skipped, which avoids 0 / 0 when A is 0 too.
    if (PA > 0.0f)
    {
        const float lit = A + (1.0f - A) * PA;
        R = (R * (lit - PA) + PA * PR) / lit;
        G = (G * (lit - PA) + PA * PG) / lit;
        B = (B * (lit - PA) + PA * PB) / lit;
        A = lit;
    }
    // The base's own alpha is added to the alpha gathered from the lights.
    const SxPixel lit{sxTruncToByte((a + A) * 255.0f), sxTruncToByte(R * 255.0f), sxTruncToByte(G * 255.0f),
                      sxTruncToByte(B * 255.0f)};
    // The address of a stands for the pixel's four bytes, so SxPixel must keep alpha first with
    // the colours right behind it.
    SxPixelArithmetic::mixPixel(&colour.a, &colour.a, &lit.a, amount);
}

// Normalises like SxVec3::normalise; the zero vector (a zero normalZ over flat ground) becomes
// straight up instead of NaNs.
inline SxVec3 unitNormal(float x, float y, float z) noexcept
{
    const float lengthSquared = x * x + y * y + z * z;
    // Written as a negated test so that a NaN length also ends up as straight up.
    if (!(lengthSquared > 0.0f))
        return SxVec3(0.0f, 0.0f, 1.0f);
    const float k = 1.0f / std::sqrt(lengthSquared);
    return SxVec3(x * k, y * k, z * k);
}

// Heights of grid cells less the material's bump, bumps stretched over a surface of w x h. Rows
// are read whole: without displacement the texture columns are worked out once.
class HeightReader
{
public:
    // Grid and material are kept by reference and must outlive the reader.
    HeightReader(const SxFloatGrid& g, const SxMaterial& m, float w, float h)
        : grid(g), material(m), surfaceWidth(w), surfaceHeight(h), bump(m.hasBump())
    {
        // Without displacement a column's place in the texture is the same for every row. With it,
        // columns stays empty, and readRow takes that as the sign to work out each cell in full.
        if (bump && !material.displacesBump())
        {
            columns.resize(size_t(grid.width));
            for (int x = 0; x < grid.width; ++x)
                columns[size_t(x)] = material.bumpImage->bilinearTapX(material.bumpU(float(x), surfaceWidth));
        }
    }

    // One cell at a time, computing the bump afresh; x and y must lie inside the grid, as nothing
    // is clamped here.
    float operator()(int x, int y) const noexcept
    {
        const float v = grid.getLinePointer(y)[x];
        return bump ? v - material.bumpAt(float(x), float(y), surfaceWidth, surfaceHeight) : v;
    }

    /** Heights of row y for columns c0..c1 into out (indexed by column). */
    void readRow(int y, int c0, int c1, float* out) const noexcept
    {
        const float* row = grid.getLinePointer(y);
        if (!bump)
        {
            // c1 is inclusive, hence the + 1; out needs room for at least c1 + 1 values.
            std::copy(row + c0, row + c1 + 1, out + c0);
            return;
        }
        if (columns.empty())
        {
            for (int x = c0; x <= c1; ++x)
                out[x] = row[x] - material.bumpAt(float(x), float(y), surfaceWidth, surfaceHeight);
            return;
        }
        const SxImageAlphaByte& texture = *material.bumpImage;
        // The vertical place is shared by the whole row, so each cell only combines it with its
        // stored column.
        const SxImageAlphaByte::BilinearTap v = texture.bilinearTapY(material.bumpV(float(y), surfaceHeight));
        for (int x = c0; x <= c1; ++x)
            out[x] = row[x] - material.bumpFromSample(texture.sampleBilinear(columns[size_t(x)], v));
    }

private:
    const SxFloatGrid& grid;
    const SxMaterial& material;
    float surfaceWidth, surfaceHeight;
    bool bump;
    std::vector<SxImageAlphaByte::BilinearTap> columns;
};

// Hands a cloned image back through release(), so the unique_ptr in illuminate frees it on each
// way out, the early return for a region included.
struct SurfaceRelease
{
    void operator()(SxImageRgbaBytes* image) const { image->release(); }
};

// For every cell of the span of a w x h height field (rows split over the cores): the unit normal
// from the four neighbours' heights (clamped at the edges) and the given z, and its dot with the
// light. work(x, y, d).
template <typename Heights, typename Work>
void forEachLitCell(const SxPixelSpan& span, int w, int h, const Heights& height, float z, const SxVec3& light,
                    Work&& work)
{
    // The bands may run at the same time, so work should write nothing but the cell it is given.
    runInBands(span.bottom - span.top + 1, sxMinRowsPerBand(span.right - span.left + 1),
               [&](int begin, int end)
               {
                   for (int y = span.top + begin; y < span.top + end; ++y)
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           // Left minus right and upper minus lower, so the normal leans away from
                           // rising ground: heights growing by 1 per column give x = -2 before
                           // scaling. At an edge the cell stands in for its missing neighbour,
                           // which halves the slope there. A larger z brings the normal closer to
                           // straight up.
                           const SxVec3 n =
                               unitNormal(height(std::max(x - 1, 0), y) - height(std::min(x + 1, w - 1), y),
                                          height(x, std::max(y - 1, 0)) - height(x, std::min(y + 1, h - 1)), z);
                           work(x, y, light.x * n.x + light.y * n.y + light.z * n.z);
                       }
               });
}
} // namespace

void SxShading::shadePixel(const SxImageRgbaBytes& surface, SxPixel& colour, const SxVec3& normal,
                           const SxMaterial& material, float amount, float h, float x, float y) const noexcept
{
    // Gathers all lights anew for this one pixel; loops over many pixels should go through
    // illuminate, which does so once per band.
    const ShadeContext context(*this, material, surface);
    shadeOnePixel(context, colour, normal, amount, h, x, y);
}

void SxShading::illuminate(const SxImageRgbaBytes& surface, SxImageRgbaBytes& target, const SxImageAlphaByte* mask,
                           const SxFloatGrid& grid, const SxMaterial& material, float amount,
                           const SxRect* region) const
{
    if (target.data == nullptr || target.width <= 0 || target.height <= 0)
        return;
    // Bands write the target while refraction reads the surface away from the pixel: when both
    // are one picture, every band reads the picture as it was before the call.
    std::unique_ptr<SxImageRgbaBytes, SurfaceRelease> copy;
    const SxImageRgbaBytes* readSurface = &surface;
    // Refraction is the only step that reads the surface, so without it, or with separate
    // pictures, no copy is needed.
    if (material.refraction > 0.0f && surface.data == target.data)
    {
        copy.reset(surface.clone());
        readSurface = copy.get();
    }

    if (region != nullptr)
    {
        // Clipped in a copy, leaving the caller's rectangle as it was. A region is lit in one call
        // on the calling thread.
        SxRect r = *region;
        r.clipTo(0.0f, 0.0f, float(target.width - 1), float(target.height - 1));
        illuminateBand(*readSurface, target, mask, grid, material, amount, r);
        return;
    }
    const float right = float(target.width - 1);
    // Each band reads the heights just outside its rows from the grid, not from another band, so
    // the normals show no seams.
    runInCoreBands(target.height, 4,
                   [&](int top, int bottom)
                   {
                       illuminateBand(*readSurface, target, mask, grid, material, amount,
                                      SxRect(0.0f, float(top), right, float(bottom)));
                   });
}

void SxShading::illuminateBand(const SxImageRgbaBytes& surface, SxImageRgbaBytes& target, const SxImageAlphaByte* mask,
                               const SxFloatGrid& grid, const SxMaterial& material, float amount,
                               const SxRect& rect) const
{
    // Heights, mask and target must line up: work on their common area.
    int W = std::min(target.width, grid.width);
    int H = std::min(target.height, grid.height);
    if (mask != nullptr)
    {
        W = std::min(W, mask->width);
        H = std::min(H, mask->height);
    }
    if (target.data == nullptr || grid.data == nullptr || (mask != nullptr && mask->data == nullptr) || W <= 0 ||
        H <= 0)
        return;
    const SxPixelSpan span = intersectWithImage(&rect, W, H);
    if (span.isEmpty())
        return;
    const int l = span.left, t = span.top, r = span.right, b = span.bottom;
    // One column more on each side, as far as there is one, because the normal needs both
    // neighbours.
    const int c0 = std::max(l - 1, 0), c1 = std::min(r + 1, W - 1);

    // The bump is stretched over the whole target, not over the common area, so a smaller mask or
    // grid does not rescale it.
    const HeightReader h(grid, material, float(target.width), float(target.height));
    // Three rolling rows indexed by the picture's column; only c0 to c1 are filled and read.
    std::vector<float> rows(size_t(W) * 3, 0.0f);
    float* previous = rows.data();
    float* current = previous + W;
    float* next = current + W;
    // Loaded one step early, since the loop starts by rotating: at y = t, previous then holds row
    // t - 1 and current row t. At the top of the picture row 0 serves as both.
    h.readRow(std::max(t - 1, 0), c0, c1, current);
    h.readRow(t, c0, c1, next);

    const ShadeContext context(*this, material, surface);
    const float halfZ = normalZ * 0.5f;
    const SxPixel fixed = SxPixel::fromPacked(fixedColour);
    for (int y = t; y <= b; ++y)
    {
        // The oldest buffer is reused for the row below. The order matters: previous must be saved
        // before it is overwritten, or two pointers would share one buffer.
        float* oldPrevious = previous;
        previous = current;
        current = next;
        next = oldPrevious;
        // The last row stands in for the one below it.
        h.readRow(std::min(y + 1, H - 1), c0, c1, next);

        const uint8_t* maskRow = mask != nullptr ? mask->getLinePointer(y) : nullptr;
        SxPixel* row = reinterpret_cast<SxPixel*>(target.getLinePointer(y));
        for (int x = l; x <= r; ++x)
        {
            const int m = maskRow != nullptr ? maskRow[x] : 255;
            // A zero mask leaves the target pixel as it is, also when a fixed colour is in use.
            if (m == 0)
                continue;
            const float mf = float(m) / 255.0f;
            const SxVec3 n =
                unitNormal(current[std::max(x - 1, 0)] - current[std::min(x + 1, W - 1)], previous[x] - next[x], halfZ);
            SxPixel colour = row[x];
            // The fixed colour replaces what the target held, with its alpha scaled by the mask: a
            // mask of 51 leaves about a fifth of it.
            if (useFixedColour)
            {
                colour = fixed;
                colour.a = uint8_t(int(float(fixed.a) * mf));
            }
            // Taken after the fixed colour is set, so an opaque result keeps the mask-scaled alpha
            // rather than the target's earlier one.
            const uint8_t a0 = colour.a;
            shadeOnePixel(context, colour, n, mf * amount, current[x], float(x), float(y));
            if (!illuminateAsTranslucent)
                colour.a = a0;
            row[x] = colour;
        }
    }
}

// Stores one light's diffuse and highlight strength per cell for applyLightMaps, which has to be
// given the same light index. The light's direction is used whatever its type.
void SxShading::computeLightMaps(SxFloatGrid& diffuse, SxFloatGrid& specular, const SxFloatGrid& grid,
                                 const SxMaterial& material, int lightIndex, const SxRect& rect) const
{
    if (lightIndex < 0 || size_t(lightIndex) >= lights.size() || grid.data == nullptr || diffuse.data == nullptr ||
        specular.data == nullptr)
        return;
    const int gw = grid.width, gh = grid.height;
    // Only cells present in the grid and both maps are written; neighbours are still clamped to
    // the whole grid, so the span's border gets true slopes.
    const SxPixelSpan span = intersectWithImage(&rect, std::min({gw, diffuse.width, specular.width}),
                                                std::min({gh, diffuse.height, specular.height}));
    if (span.isEmpty())
        return;
    const HeightReader h(grid, material, float(gw), float(gh));
    const SxVec3 l = lights[size_t(lightIndex)]->direction;
    const double exponent = double(material.specularExponent);
    const float specularScale = material.specularFactor * material.specularStrength * 2.0f;
    forEachLitCell(span, gw, gh, h, normalZ * 0.5f, l,
                   [&](int x, int y, float d)
                   {
                       // Negative values are stored as they are; applyLightMaps skips them.
                       diffuse.getLinePointer(y)[x] = d;
                       // Where the light does not reach there is no highlight (the power of a
                       // negative number would be NaN).
                       specular.getLinePointer(y)[x] =
                           d > 0.0f ? float(std::pow(double(d), exponent)) * specularScale : 0.0f;
                   });
}

// Lights the picture from ready maps, without normals, pools or material. Each call starts from
// the picture's present colour plus the ambient light, so a second light's call works on the
// result of the first.
void SxShading::applyLightMaps(SxImageRgbaBytes& image, const SxFloatGrid& diffuse, const SxFloatGrid& specular,
                               int lightIndex, float amount, const SxRect& rect) const
{
    if (lightIndex < 0 || size_t(lightIndex) >= lights.size() || image.data == nullptr || diffuse.data == nullptr ||
        specular.data == nullptr)
        return;
    const SxPixelSpan span = intersectWithImage(&rect, std::min({image.width, diffuse.width, specular.width}),
                                                std::min({image.height, diffuse.height, specular.height}));
    if (span.isEmpty())
        return;
    const SxLight& light = *lights[size_t(lightIndex)];
    runInBands(span.bottom - span.top + 1, sxMinRowsPerBand(span.right - span.left + 1),
               [&](int begin, int end)
               {
                   for (int y = span.top + begin; y < span.top + end; ++y)
                   {
                       SxPixel* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           SxPixel& p = row[x];
                           const float r = float(p.r) / 255.0f, g = float(p.g) / 255.0f, b = float(p.b) / 255.0f,
                                       a = float(p.a) / 255.0f;
                           float R = ambientRed * r, G = ambientGreen * g, B = ambientBlue * b, A = ambientAlpha * a;
                           const float w = diffuse.getLinePointer(y)[x];
                           if (w > 0.0f)
                           {
                               R += light.redFactor * r * w;
                               G += light.greenFactor * g * w;
                               B += light.blueFactor * b * w;
                               A += light.intensity * a * w;
                               // The highlight counts only where diffuse light arrives, as in the
                               // maps themselves.
                               const float J = specular.getLinePointer(y)[x];
                               if (J > 0.0f)
                               {
                                   R += J * light.redFactor;
                                   G += J * light.greenFactor;
                                   B += J * light.blueFactor;
                                   A += J * light.intensity;
                               }
                           }
                           // Exposure scales alpha together with the colours here, and the pixel's
                           // own alpha enters only through the products in A.
                           const SxPixel lit{sxTruncToByte(exposure * A * 255.0f), sxTruncToByte(exposure * R * 255.0f),
                                             sxTruncToByte(exposure * G * 255.0f),
                                             sxTruncToByte(exposure * B * 255.0f)};
                           p.mixTowards(lit.toPacked(), amount);
                       }
                   }
               });
}

// Draws the relief as a grey picture under a default-built light; the shading's own lights are not
// used, only its normalZ and exposure.
void SxShading::reliefToGrey(SxImageAlphaByte& output, const SxFloatGrid* grid, const SxMaterial& material,
                             const SxRect& rect) const
{
    if (output.data == nullptr)
        return;
    const int W = output.width, H = output.height;
    const SxPixelSpan span = intersectWithImage(&rect, W, H);
    if (span.isEmpty())
        return;
    // Without a usable grid the ground is flat at 0, and the relief comes from the bump alone.
    const bool hasGrid = grid != nullptr && grid->data != nullptr && grid->width > 0 && grid->height > 0;
    const bool bump = material.hasBump();
    auto h = [&](int x, int y)
    {
        // A grid smaller than the output repeats its edge rather than reading past it.
        float v = hasGrid ? grid->getLinePointer(std::min(y, grid->height - 1))[std::min(x, grid->width - 1)] : 0.0f;
        if (bump)
            v -= material.bumpAt(float(x), float(y), float(W), float(H));
        return v;
    };
    const SxVec3 l = SxLight().direction;
    const double exponent = double(material.specularExponent);
    const float specularScale = material.specularFactor * material.specularStrength * 2.0f;
    forEachLitCell(span, W, H, h, normalZ * 0.5f, l,
                   [&](int x, int y, float d)
                   {
                       // 0.125 is the grey of a surface edge-on to the light, set apart because
                       // zero to the power 0 would add a highlight. With d = 1, specularScale 0.5
                       // and exposure 1, v is 0.25 + 0.5 + 0.125 = 0.875, about 223.
                       const float v =
                           d == 0.0f ? 0.125f
                                     : float(std::pow(double(d), exponent)) * specularScale * 0.5f + d * 0.5f + 0.125f;
                       output.getLinePointer(y)[x] = sxTruncToByte(exposure * v * 255.0f);
                   });
}
