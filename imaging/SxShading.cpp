/*
 * Turns stored light, ambient and material settings into the factors that relief lighting works
 * with, and evaluates bump heights and the diffuse term from them. SxMaterial::prepare must run
 * before a bump lookup, which depends on its grid, scale and bump factor. updateLightVectors fills
 * the lights' directions and factors first, then the ambient factors, and only then measures the
 * exposure by shading a test grey with them. Copying, assigning and loading bring over stored
 * settings and lights, so updateLightVectors has to follow before shading.
 */
#include "imaging/SxShading.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// Past this the normal is flat for any height difference a grid holds; keeps a relief of depth 0
// or an empty image from giving infinite normals.
constexpr float flatNormalZ = 1.0e6f;

uint8_t storedByte(const SxPropertySet& set, const char* key)
{
    // A missing key reads as 0. Only the low eight bits are kept, so a stored 300 becomes 44
    // instead of saturating at 255.
    return uint8_t(checkedIntFromDouble(set.getDoubleValue(key, 0.0), 0) & 0xff);
}
} // namespace

//==================================================================================================
void SxMaterial::prepare(const SxFloatGrid* grid, bool unitBump)
{
    unitBumpFactor = unitBump;
    heightGrid = grid;
    // Glossiness 1 gives shine 0.25, exponent 6.25 and factor 1.5; glossiness 0 gives shine 0.9,
    // exponent 81 and factor 3. A higher glossiness therefore lowers both.
    const float shine = (1.0f - (glossiness * 0.65f + 0.2f)) + 0.1f;
    specularExponent = (shine * 10.0f) * (shine * 10.0f);
    specularFactor = (1.0f - glossiness * 0.75f) * 2.0f + 1.0f;
    gridScale = grid != nullptr ? float(std::max(grid->width, grid->height)) / 1024.0f : 1.0f;
}

namespace
{
// A texture coordinate of the tiled or stretched lookup, held to [0, size]; NaN (a zero scale or
// surface) falls to 0.
float bumpCoordinate(float p, float offset, float surfaceSize, float textureSize, bool tiled, float bumpScale,
                     float gridScale) noexcept
{
    // Tiled, with no offset, bumpScale 0.5, gridScale 1 and a 64 px texture: p = 100 becomes 200,
    // which wraps to 8. Stretched, a 128 px texture over a 512 px surface maps p = 100 to 25.
    const float c = tiled ? float(std::fmod(double((offset + p) / bumpScale / gridScale), double(textureSize)))
                          : textureSize / surfaceSize * p;
    // fmod keeps the sign of its input, so a negative tiled position ends at 0 here instead of
    // wrapping to the far edge. NaN fails the comparison and takes the same branch.
    return c > 0.0f ? std::min(c, textureSize) : 0.0f;
}
} // namespace

// Needs a bump image: the pointer is read without a test, which bumpAt makes beforehand. Callers
// walking rows must do the same, for bumpV as well.
float SxMaterial::bumpU(float x, float surfaceWidth) const noexcept
{
    return bumpCoordinate(x, bumpOffsetX, surfaceWidth, float(bumpImage->width), tileBump, bumpScale, gridScale);
}

float SxMaterial::bumpV(float y, float surfaceHeight) const noexcept
{
    return bumpCoordinate(y, bumpOffsetY, surfaceHeight, float(bumpImage->height), tileBump, bumpScale, gridScale);
}

float SxMaterial::bumpFromTexture(float u, float v) const noexcept
{
    return bumpFromSample(bumpImage->sample(u, v, SxInterpolationMethod::bilinear));
}

float SxMaterial::bumpAt(float x, float y, float surfaceWidth, float surfaceHeight) const noexcept
{
    if (bumpImage == nullptr || bumpImage->data == nullptr)
        return 0.0f;
    // Must come before the texture lookup, since the height under the point moves both
    // coordinates. x and y are this call's own copies, so the caller's position stays put.
    if (displacesBump())
        radialDisplace(x, y, *heightGrid, displacementStrength);
    return bumpFromTexture(bumpU(x, surfaceWidth), bumpV(y, surfaceHeight));
}

void radialDisplace(float& x, float& y, const SxFloatGrid& grid, float strength) noexcept
{
    if (grid.data == nullptr || grid.width <= 0 || grid.height <= 0)
        return;
    // The height is read under the unmoved point; a point outside the grid takes the nearest edge
    // cell.
    const int gx = std::clamp(truncToInt(x), 0, grid.width - 1);
    const int gy = std::clamp(truncToInt(y), 0, grid.height - 1);
    const float h = grid.getLinePointer(gy)[gx];
    const float cx = float(grid.width) * 0.5f;
    const float cy = float(grid.height) * 0.5f;
    // The shift grows linearly from none at the centre. With width 200, x = 150, h = 1 and
    // strength 0.5 it is 0.5 * 2.75 * 0.5 = 0.6875, giving 149.3125.
    float nx = x - (x - cx) / cx * h * 2.75f * strength;
    float ny = y - (y - cy) / cy * h * 2.75f * strength;
    nx = nx < 0.0f ? 0.0f : (nx >= float(grid.width) ? float(grid.width - 1) : nx);
    ny = ny < 0.0f ? 0.0f : (ny >= float(grid.height) ? float(grid.height - 1) : ny);
    // NaN passes through both range tests above, and only the comparison with itself catches it.
    x = nx == nx ? nx : 0.0f;
    y = ny == ny ? ny : 0.0f;
}

//==================================================================================================
SxShading::SxShading()
{
    lights.push_back(
        std::make_unique<SxLight>(SxLight::fromStoredAngles(-0.375f, 0.5f, sxPackColour(127, 255, 255, 255))));
    lights.back()->selected = true;
}

SxShading::SxShading(const SxShading& other)
{
    // The default constructor does not run here, so the list starts empty and receives only the
    // other's lights.
    copySettingsFrom(other);
    for (const auto& light : other.lights)
        lights.push_back(std::make_unique<SxLight>(*light));
}

// Leaves out the ambient factors and the exposure. After assign the target still holds its own
// earlier values of these until updateLightVectors runs.
void SxShading::copySettingsFrom(const SxShading& other) noexcept
{
    ambient = other.ambient;
    caustic = other.caustic;
    highlightWidth = other.highlightWidth;
    edgeIlliminate = other.edgeIlliminate;
    depth = other.depth;
    scale = other.scale;
    width = other.width;
    height = other.height;
    illuminateAsTranslucent = other.illuminateAsTranslucent;
    fixedColour = other.fixedColour;
    useFixedColour = other.useFixedColour;
    unusedFlag = other.unusedFlag;
    normalZ = other.normalZ;
}

void SxShading::assign(const SxShading& other)
{
    // Without this test, self-assignment would clear the very list it is about to copy.
    if (&other == this)
        return;
    copySettingsFrom(other);
    clearLights();
    for (const auto& light : other.lights)
        lights.push_back(std::make_unique<SxLight>(*light));
}

void SxShading::clearLights() noexcept
{
    lights.clear();
}

// depth, fixedColour and useFixedColour are not written, so load leaves them as they are in the
// receiving object.
void SxShading::save(SxPropertySet& set, const juce::String& key) const
{
    SxPropertySet nested;
    const SxPixel a = SxPixel::fromPacked(ambient);
    nested.setFloat("ambientLight.red", float(a.r));
    nested.setFloat("ambientLight.green", float(a.g));
    nested.setFloat("ambientLight.blue", float(a.b));
    nested.setFloat("ambientLight.alpha", float(a.a));
    nested.setFloat("caustic", caustic);
    nested.setFloat("highlightWidth", highlightWidth);
    nested.setBool("edgeIlliminate", edgeIlliminate);
    nested.setBool("illuminateAsTranslucent", illuminateAsTranslucent);
    nested.setInt("lightCount", int(lights.size()));
    for (size_t i = 0; i < lights.size(); ++i)
        lights[i]->save(nested, juce::String::formatted("light%d", int(i)));
    set.setPropertySetValue(key, nested);
}

void SxShading::load(const SxPropertySet& set, const juce::String& key)
{
    const auto xml = set.getXmlValue(key);
    if (xml == nullptr)
        return;
    SxPropertySet nested;
    nested.restoreFromXml(*xml);

    ambient = sxPackColour(storedByte(nested, "ambientLight.alpha"), storedByte(nested, "ambientLight.red"),
                           storedByte(nested, "ambientLight.green"), storedByte(nested, "ambientLight.blue"));
    caustic = nested.getFloatValue("caustic", 0.0f);
    // A missing key gives 0 here, not the 0.25 a new shading starts with.
    highlightWidth = nested.getFloatValue("highlightWidth", 0.0f);
    edgeIlliminate = nested.getIntValue("edgeIlliminate", 0) != 0;
    illuminateAsTranslucent = nested.getIntValue("illuminateAsTranslucent", 0) != 0;
    // Every light is one key of the set, so a larger count is damage: it would only add default
    // lights (and could ask for billions of them).
    const int stored = nested.getIntValue("lightCount", 0);
    // Nine settings and three lights make twelve keys, so a stored count of 1000000 is cut to 12.
    const int count = std::clamp(stored, 0, nested.getAllProperties().size());

    clearLights();
    for (int i = 0; i < count; ++i)
    {
        auto light = std::make_unique<SxLight>();
        light->load(nested, juce::String::formatted("light%d", i));
        lights.push_back(std::move(light));
    }
}

void SxShading::updateLightVectors(const SxImageRgbaBytes& image, const SxMaterial&, bool normaliseExposure)
{
    for (const auto& light : lights)
    {
        const float lower = light->elevationLowerModifier;
        const float upper = light->elevationUpperModifier;
        // The modifiers bound the angle in radians: with 0 and 1, an elevation of 0.5 gives a
        // quarter of pi. Azimuth counts whole turns, so 0.25 points along +y. The resulting
        // direction has unit length.
        const float e = lower + (upper - lower) * (light->elevation * shadingPi * 0.5f);
        const float a = light->azimuth * shadingPi * 2.0f;
        const double cosE = std::cos(double(e));
        light->direction =
            SxVec3(float(std::cos(double(a)) * cosE), float(std::sin(double(a)) * cosE), float(std::sin(double(e))));

        const SxPixel c = SxPixel::fromPacked(light->lightColor);
        light->redFactor = float(c.r) / 255.0f;
        light->greenFactor = float(c.g) / 255.0f;
        light->blueFactor = float(c.b) / 255.0f;
        light->intensity = float(c.a) / 255.0f * light->lightStrength;
        if (light->lightType == 0)
        {
            // Strength 0.75 is neutral for type 0. At 1.5, k is 2: the colours double, while
            // intensity, which already contains the strength, grows fourfold compared with 0.75.
            const float k = light->lightStrength / 0.75f;
            light->redFactor *= k;
            light->greenFactor *= k;
            light->blueFactor *= k;
            light->intensity *= k;
        }
        else
        {
            light->intensity *= 0.7f;
        }
    }

    const SxPixel a = SxPixel::fromPacked(ambient);
    ambientAlpha = float(a.a) / 255.0f;
    // The colours are premultiplied by the ambient alpha, so white at alpha 127 contributes about
    // 0.498 per channel.
    ambientRed = float(a.r) / 255.0f * ambientAlpha;
    ambientGreen = float(a.g) / 255.0f * ambientAlpha;
    ambientBlue = float(a.b) / 255.0f * ambientAlpha;

    exposure = 1.0f;
    if (normaliseExposure)
    {
        // Shades a flat grey through the factors just derived, so this must stay after them. With
        // ambient white at alpha 127 and no light reaching it, 64 comes out as 31 and the exposure
        // becomes 64 / 31, about 2.06.
        SxPixel grey{255, 64, 64, 64};
        shadeDiffuse(grey, SxVec3(0.0f, 0.0f, 1.0f));
        const int g = int(double(int(grey.r) + int(grey.g) + int(grey.b)) / 3.0);
        // With no light and no ambient the reference is black: leave the exposure alone rather
        // than divide by zero.
        if (g >= 1)
            exposure = 64.0f / float(g);
    }

    width = float(image.width);
    height = float(image.height);
    // The 1 in the list keeps scale above zero for an empty image, as the next step divides by it.
    // A longer side of 2048 gives scale 2 and, at depth 1, normalZ 0.1.
    scale = float(std::max({image.width, image.height, 1})) / 1024.0f;
    const float z = 0.2f / scale / depth;
    normalZ = std::isfinite(z) ? std::clamp(z, -flatNormalZ, flatNormalZ) : flatNormalZ;
}

void SxShading::shadeDiffuse(SxPixel& pixel, const SxVec3& n) const noexcept
{
    const float r = float(pixel.r) / 255.0f;
    const float g = float(pixel.g) / 255.0f;
    const float b = float(pixel.b) / 255.0f;
    const float a = float(pixel.a) / 255.0f;
    // The colours start from the ambient share alone, so a pixel without light or ambient turns
    // black. Alpha differs: the pixel's own alpha is added back at the end.
    float R = ambientRed * r, G = ambientGreen * g, B = ambientBlue * b, A = ambientAlpha * a;
    for (const auto& light : lights)
    {
        if (light->lightType != 0)
            continue;
        const SxVec3& l = light->direction;
        const float d = l.x * n.x + l.y * n.y + l.z * n.z;
        // Lights behind the surface add nothing instead of darkening it. The normal is used as
        // given, so its length scales d.
        if (d > 0.0f)
        {
            R += light->redFactor * r * d;
            G += light->greenFactor * g * d;
            B += light->blueFactor * b * d;
            A += light->intensity * a * d;
        }
    }
    pixel = SxPixel{sxTruncToByte((a + A) * 255.0f), sxTruncToByte(R * 255.0f), sxTruncToByte(G * 255.0f),
                    sxTruncToByte(B * 255.0f)};
}

const SxLight* SxShading::getLightOrLast(int index) const noexcept
{
    // A negative index must be refused before the cast, where it would become huge and select the
    // last light. The empty test protects size() - 1 from wrapping.
    if (index < 0 || lights.empty())
        return nullptr;
    return lights[std::min(size_t(index), lights.size() - 1)].get();
}

const SxLight* SxShading::lightAt(float index) const noexcept
{
    // The negated comparison also rejects NaN. Fractions are cut, so 2.9 picks light 2, but -0.5
    // gives null and, unlike getLightOrLast, so does an index past the end.
    if (!(index >= 0.0f) || index >= float(lights.size()))
        return nullptr;
    return lights[size_t(index)].get();
}
