#pragma once
// CPU relief lighting: a height grid lit by coloured lights (diffuse, specular, caustic and pool
// terms), bump textures, cast and self shadows.
//
// Order of use: construct an SxMaterial and set its public fields, SxMaterial::prepare with the
// height grid, SxShading::updateLightVectors with the target image, then the illumination or
// shadow operations. The derived fields of the shading (light directions and factors, ambient
// factors, exposure, scale, width, height, normalZ) go stale when a light, the ambient colour or
// the depth changes; the shadow operations read only the stored light fields.
//
// Images, masks and grids handed to one operation have the same size unless an operation says
// otherwise; operations clip every rectangle and map to each image they touch. Nothing is reported;
// images change in place. One thread at a time per shading and image; the heavier operations
// split their rows over the worker pool themselves and return when every band is done.
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPoint.h"
#include "foundation/SxRect.h"
#include "foundation/SxVec3.h"
#include "gpu/SxLight.h"

#include <memory>
#include <vector>

class SxPropertySet;

/** How a surface answers light. Holds no images or grids of its own: the caller keeps the bump,
    environment and sheen images and the height grid alive while the material is used. */
class SxMaterial
{
public:
    SxMaterial() = default;
    virtual ~SxMaterial() = default;

    /** Sets unitBumpFactor = unitBump, heightGrid = grid, specularExponent
        ((1 - (glossiness * 0.65 + 0.2)) + 0.1) * 10 squared, specularFactor
        (1 - glossiness * 0.75) * 2 + 1, and gridScale max(grid width, height) / 1024 (1 without a
        grid). */
    void prepare(const SxFloatGrid* grid, bool unitBump);

    /** The bump height at a position of a surface of surfaceWidth x surfaceHeight: 0 without a
        bump image; otherwise the bump image's bilinear sample at the stretched or tiled texture
        position (after radialDisplace by displacementStrength when there is a height grid), times
        0.03 * bumpStrength * 0.1 and by 1 or 1.35 (unitBumpFactor set or clear). */
    float bumpAt(float x, float y, float surfaceWidth, float surfaceHeight) const noexcept;

    /** The pieces of bumpAt, for callers that walk whole rows: the texture column of x (across
        a surface surfaceWidth wide) and row of y, and the height of the texture at (u, v). With no
        displacement, bumpAt(x, y, w, h) = bumpFromTexture(bumpU(x, w), bumpV(y, h)). */
    float bumpU(float x, float surfaceWidth) const noexcept;
    float bumpV(float y, float surfaceHeight) const noexcept;
    float bumpFromTexture(float u, float v) const noexcept;
    /** The bump height of a texture value. */
    float bumpFromSample(uint8_t s) const noexcept
    {
        return (unitBumpFactor ? 1.0f : 1.35f) * 0.03f * float(s) * bumpStrength * 0.1f;
    }

    /** True when bumpAt moves its positions by the height grid first. */
    bool displacesBump() const noexcept { return displacementStrength != 0.0f && heightGrid != nullptr; }

    /** True when heights take the bump: a bump image and a bump strength other than 0. */
    bool hasBump() const noexcept { return bumpImage != nullptr && bumpImage->data != nullptr && bumpStrength != 0.0f; }

    bool unitBumpFactor = false;
    float specularStrength = 0.15f; ///< the specular term is multiplied by twice this
    float glossiness = 1.0f;
    float environmentMix = 0.2f; ///< share of the environment image in the surface colour
    float refraction = 0.0f;     ///< shift of the surface lookup by normal x height (0 = off)
    float bumpStrength = 0.3f;
    float bumpScale = 0.5f; ///< texture scale of the tiled bump lookup
    float bumpOffsetX = 0.0f;
    float bumpOffsetY = 0.0f;
    bool tileBump = false; ///< tiled (true) or stretched (false) bump lookup
    int unusedCount = 5;
    float sheenMix = 0.0f; ///< share of the sheen image in the surface colour
    float unusedLevel = 0.0f;
    float displacementStrength = 0.0f;
    const SxFloatGrid* heightGrid = nullptr;
    const void* unusedPointer = nullptr;
    const SxImageRgbaBytes* environmentImage = nullptr;
    const SxImageRgbaBytes* sheenImage = nullptr;
    const SxImageAlphaByte* bumpImage = nullptr;
    float gridScale = 1.0f;
    float unusedScale = 1.0f;
    float specularFactor = 0.0f;
    float specularExponent = 0.0f;
};

/** Moves (x, y) toward the grid's centre by the height under it (away from it for a negative
    height): x -= (x - cx) / cx * h * 2.75 * strength with cx half the grid's width, y likewise,
    each then held inside the grid (below 0 gives 0, at or past the size gives size - 1). An empty
    grid leaves the point. */
void radialDisplace(float& x, float& y, const SxFloatGrid& grid, float strength) noexcept;

/** The shading's own rounding of pi, shared so that angles give the same factors everywhere. */
inline constexpr float shadingPi = 3.141592f;

/** The ambient light, an ordered list of owned lights and the flags of the relief lighting, with
    the per-light factors derived from them. */
class SxShading
{
public:
    /** Ambient alpha 127 and white, one default light (SxLight::fromStoredAngles(-0.375, 0.5,
        alpha 127 white)), selected. */
    SxShading();

    /** Copies the stored settings and normalZ and deep-copies the lights; the derived ambient
        factors start at 0 and the exposure at 1 until updateLightVectors. */
    SxShading(const SxShading& other);
    SxShading& operator=(const SxShading&) = delete;

    virtual ~SxShading() = default;

    /** Stores the shading as a nested set under the key: "ambientLight.red", ".green", ".blue",
        ".alpha", "caustic", "highlightWidth", "edgeIlliminate", "illuminateAsTranslucent",
        "lightCount" and each light under "light0", "light1", ... */
    virtual void save(SxPropertySet& set, const juce::String& key) const;

    /** Restores what save wrote; nothing changes when the key holds no set. Missing keys read as 0
        (so a set without "lightCount" loads without lights). A light count beyond the number of
        keys in the set is cut to it, a negative one gives no lights. */
    virtual void load(const SxPropertySet& set, const juce::String& key);

    /** Copies the stored settings and normalZ, and replaces the lights by copies of the other's. */
    void assign(const SxShading& other);

    /** Deletes every light. */
    void clearLights() noexcept;

    /** Light i, or the last light for an index past it; null without lights or for a negative
        index. */
    const SxLight* getLightOrLast(int index) const noexcept;

    /** Derives each light's direction, intensity and colour factors, the ambient factors, the
        exposure (with normaliseExposure, the factor that keeps a flat grey of 64 at 64; 1 when no
        light or ambient reaches it), scale = max(W, H) / 1024, width, height and
        normalZ = 0.2 / scale / depth (held finite for an empty image or a depth of 0). */
    void updateLightVectors(const SxImageRgbaBytes& image, const SxMaterial& material, bool normaliseExposure);

    /** Ambient plus the diffuse term of every directional light on one pixel. */
    void shadeDiffuse(SxPixel& pixel, const SxVec3& normal) const noexcept;

    //==============================================================================================
    // Illumination (SxIllumination.cpp)

    /** Lights the target as a relief: every pixel's normal from the grid (less the material's
        bump), its colour recomputed and mixed back by mask / 255 * amount (mask 0 leaves it). With a
        region, only the region (clipped) on the calling thread; without one, up to four row bands
        at once by the processor count. The result never depends on the split: when the surface is
        the target and refraction is on, every band reads a copy taken before. */
    void illuminate(const SxImageRgbaBytes& surface, SxImageRgbaBytes& target, const SxImageAlphaByte* mask,
                    const SxFloatGrid& grid, const SxMaterial& material, float amount, const SxRect* region) const;

    /** illuminate over the rectangle (clipped to the target) on the calling thread, reading the
        surface as given. */
    void illuminateBand(const SxImageRgbaBytes& surface, SxImageRgbaBytes& target, const SxImageAlphaByte* mask,
                        const SxFloatGrid& grid, const SxMaterial& material, float amount, const SxRect& rect) const;

    /** One pixel's colour lit for the normal, moved toward the lit colour by amount. */
    void shadePixel(const SxImageRgbaBytes& surface, SxPixel& colour, const SxVec3& normal, const SxMaterial& material,
                    float amount, float height, float x, float y) const noexcept;

    /** Light i's diffuse (direction . normal) and specular terms of every grid cell of the
        rectangle into the two maps. The rectangle is clipped to the grid and to both maps; an
        index out of range writes nothing. */
    void computeLightMaps(SxFloatGrid& diffuse, SxFloatGrid& specular, const SxFloatGrid& grid,
                          const SxMaterial& material, int lightIndex, const SxRect& rect) const;

    /** Shades the image's pixels in the rectangle from the maps of light i (ambient plus the
        mapped terms, times the exposure), moved toward the result by amount. Clipped to the image
        and both maps; an index out of range changes nothing. */
    void applyLightMaps(SxImageRgbaBytes& image, const SxFloatGrid& diffuse, const SxFloatGrid& specular,
                        int lightIndex, float amount, const SxRect& rect) const;

    /** A grey rendering of the relief under the default light: a flat grid with the default
        material gives 128. Without a grid only the bump shapes it. Clipped to the output. */
    void reliefToGrey(SxImageAlphaByte& output, const SxFloatGrid* grid, const SxMaterial& material,
                      const SxRect& rect) const;

    //==============================================================================================
    // Shadows (SxShadows.cpp)

    /** The length of light i's shadow per unit of height: tan((1 - e) * pi / 2) with e the
        elevation mapped through max(lower modifier, 0.35) and the upper modifier, at most 10. */
    static float shadowLength(const SxLight& light) noexcept;

    /** point = (ca * L * s - x, sa * L * s - y) for the light at index int(lightIndex), (ca, sa)
        its azimuth direction and L its shadow length. An index out of range leaves the point. */
    void offsetByShadow(SxPoint& point, float s, float lightIndex) const noexcept;

    /** point = (x - ca * L * s, y - sa * L * s); as offsetByShadow otherwise. */
    void subtractShadowOffset(SxPoint& point, float s, float lightIndex) const noexcept;

    /** The part of a grid of this size that cast shadows starting in the rectangle can reach,
        clipped to the grid. */
    SxRect shadowBounds(const SxRect& rect, const SxFloatGrid& grid, float scale, float k) const;

    /** Draws the cast shadows of the mask (the image's alpha without one) lifted by the grid behind
        the image, inside the region (the image without one). Shadows of several lights are
        gathered and composited once; pixels where the mask is 255 never change. */
    void castShadows(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                     const SxRect* region, float scale, float k, bool allowSupersampling) const;

    /** The factor castShadows draws its footprints at: 3 (2 above scale 2) while every light's
        blur reach (shadowRadius * 0.85 + 3) * scale is at most 7, else 1; 1 without lights or
        when supersampling is not allowed. */
    int castShadowSupersampling(float scale, bool allowSupersampling) const noexcept;

    /** castShadows with no mask and supersampling allowed. */
    void castShadowsFromAlpha(SxImageRgbaBytes& image, const SxFloatGrid& grid, const SxRect* region, float scale,
                              float k) const;

    /** Self-shadows: from every grid cell a ray climbs toward each light; cells whose ray meets
        the relief take the light's shadow colour, blurred by its shadow radius (on the GPU; on
        the CPU when the GPU fails). The mask weighs the shadow. Takes gpuRenderLock. */
    void marchShadows(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid, float k) const;

    /** Self-shadows with a tolerance band around the relief and the floor, not blurred. */
    void marchShadowsTolerant(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                              float k) const;

    /** Self-shadows of a pair of grids over one band of grid rows (the whole grid without one);
        the band's image rows (grid rows times H / gh, columns times W / gw) take the shadow. */
    void shadowPaperBand(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                         const SxFloatGrid& grid2, float k, const SxRect* band) const;

    /** shadowPaperBand over the whole grid: in two bands (rows 0 to gh / 2 - 1 and the rest) with
        two or more processors, each band's rows spread over the cores; the picture is the same
        either way. */
    void shadowPaper(SxImageRgbaBytes& image, const SxImageAlphaByte* mask, const SxFloatGrid& grid,
                     const SxFloatGrid& grid2, float k) const;

    //==============================================================================================
    uint32_t ambient = sxPackColour(127, 255, 255, 255); ///< alpha is the ambient strength
    float caustic = 0.0f;
    float highlightWidth = 0.25f;         ///< stored and saved; nothing reads it
    bool edgeIlliminate = false;          ///< stored and saved; nothing reads it
    float depth = 1.0f;                   ///< relief depth; not saved
    float scale = 1.0f;                   ///< derived
    float width = 0.0f;                   ///< derived
    float height = 0.0f;                  ///< derived
    bool illuminateAsTranslucent = false; ///< the lit alpha replaces the pixel's alpha
    uint32_t fixedColour = sxPackColour(255, 255, 255, 255);
    bool useFixedColour = false;
    bool unusedFlag = true;
    float normalZ = 0.02f; ///< derived (may be overridden): z of every normal before halving
    float ambientAlpha = 0.0f, ambientRed = 0.0f, ambientGreen = 0.0f, ambientBlue = 0.0f; ///< derived
    std::vector<std::unique_ptr<SxLight>> lights;
    float exposure = 1.0f; ///< derived

private:
    void copySettingsFrom(const SxShading& other) noexcept;
    const SxLight* lightAt(float index) const noexcept;
};
