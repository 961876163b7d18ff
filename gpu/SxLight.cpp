/*
 * Turns a light's two angles into a unit vector and carries the light to and from a property set.
 * The constructors, fromStoredAngles and load end with a direction that matches the angles because
 * updateDirection runs after the angles are set. save and load mirror each other through a nested
 * set, so a key renamed in one must be renamed in the other. Colours travel as four floats, one
 * per channel.
 */
#include "gpu/SxLight.h"

#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

void saveColour(SxPropertySet& set, const juce::String& prefix, uint32_t packed)
{
    const SxPixel p = SxPixel::fromPacked(packed);
    set.setFloat(prefix + ".red", float(p.r));
    set.setFloat(prefix + ".green", float(p.g));
    set.setFloat(prefix + ".blue", float(p.b));
    set.setFloat(prefix + ".alpha", float(p.a));
}

// A stored channel is truncated toward zero and its lowest byte kept; values beyond the int range
// (and NaN) are pinned first so that the conversion is defined.
uint8_t channelFrom(const SxPropertySet& set, const juce::String& key)
{
    // A stored 300.7 becomes 300 and then 300 & 255 = 44; -1 becomes 255.
    const double v = double(set.getFloatValue(key, 0.0f));
    // Only NaN differs from itself. Without this test fmin would pick its other operand, and NaN
    // would load as 255 instead of 0.
    if (!(v == v))
        return 0;
    const double pinned = std::fmax(-2147483648.0, std::fmin(2147483647.0, v));
    return uint8_t(uint32_t(int32_t(pinned)) & 0xffu);
}

uint32_t loadColour(const SxPropertySet& set, const juce::String& prefix)
{
    return sxPackColour(channelFrom(set, prefix + ".alpha"), channelFrom(set, prefix + ".red"),
                        channelFrom(set, prefix + ".green"), channelFrom(set, prefix + ".blue"));
}
} // namespace

// Taking off 90 degrees puts 0 degrees at the top of the image and 90 at the right: 0 becomes
// -0.25 turns, whose sine is -1, and y runs down.
SxLight::SxLight(float azimuthDegrees, float elevationDegrees, uint32_t lightColour)
    : azimuth((azimuthDegrees - 90.0f) / 360.0f), elevation(elevationDegrees / 360.0f), lightColor(lightColour),
      shadowColor(sxPackColour(255, 0, 0, 0))
{
    updateDirection();
}

// fromStoredAngles starts from the three-argument constructor, not from this one, so the
// delegation ends there.
SxLight::SxLight() : SxLight(fromStoredAngles(-0.375f, 0.5f, sxPackColour(127, 255, 255, 255)))
{
}

SxLight SxLight::fromStoredAngles(float azimuth, float elevation, uint32_t lightColour)
{
    SxLight light(0.0f, 0.0f, lightColour);
    light.azimuth = azimuth;
    light.elevation = elevation;
    // The constructor computed the direction for 0 degrees, so it must be computed again for the
    // angles just stored.
    light.updateDirection();
    return light;
}

// Written out by hand so that selected can start false; assignment, which is defaulted, does copy
// it. A field added to the struct must be added here too, or copies silently get its default.
SxLight::SxLight(const SxLight& other)
    : lightType(other.lightType), azimuth(other.azimuth), elevation(other.elevation), lightColor(other.lightColor),
      lightStrength(other.lightStrength), shadowColor(other.shadowColor), shadowStrength(other.shadowStrength),
      shadowHeight(other.shadowHeight), shadowRadius(other.shadowRadius), featherDistance(other.featherDistance),
      direction(other.direction), intensity(other.intensity), redFactor(other.redFactor),
      greenFactor(other.greenFactor), blueFactor(other.blueFactor), selected(false),
      elevationLowerModifier(other.elevationLowerModifier), elevationUpperModifier(other.elevationUpperModifier)
{
}

void SxLight::updateDirection() noexcept
{
    const double lower = elevationLowerModifier;
    const double upper = elevationUpperModifier;
    // The modifiers squeeze the elevation into a part of the right angle: with lower 0.5 and upper
    // 1, an elevation of 0.5 gives 0.75, or 67.5 degrees.
    const double elevationAngle = (lower + (upper - lower) * double(elevation)) * pi * 0.5;
    const double azimuthAngle = double(azimuth) * 2.0 * pi;
    direction.x = float(std::cos(azimuthAngle) * std::cos(elevationAngle));
    direction.y = float(std::sin(azimuthAngle) * std::cos(elevationAngle));
    direction.z = float(std::sin(elevationAngle));
    // The vector has unit length by construction; this only removes what rounding to float left
    // over.
    direction.normalise();
}

void SxLight::save(SxPropertySet& set, const juce::String& key) const
{
    SxPropertySet light;
    light.setInt("lightType", lightType);
    light.setFloat("lightDirection.azimuth", azimuth);
    light.setFloat("lightDirection.elevation", elevation);
    saveColour(light, "lightColor", lightColor);
    light.setFloat("lightStrength", lightStrength);
    saveColour(light, "shadowColor", shadowColor);
    light.setFloat("shadowStrength", shadowStrength);
    light.setFloat("shadowHeight", shadowHeight);
    light.setFloat("shadowRadius", shadowRadius);
    light.setFloat("featherDistance", featherDistance);
    light.setInt("selected", selected ? 1 : 0);
    light.setFloat("lightElevationLowerModifier", elevationLowerModifier);
    light.setFloat("lightElevationUpperModifier", elevationUpperModifier);
    set.setPropertySetValue(key, light);
}

void SxLight::load(const SxPropertySet& set, const juce::String& key)
{
    const auto xml = set.getXmlValue(key);
    if (xml == nullptr)
        return;
    SxPropertySet light;
    light.restoreFromXml(*xml);

    // The fallbacks are not the member defaults: a set without lightStrength loads 0, not 0.5, and
    // a missing colour loads as 0 in its four channels.
    lightType = light.getIntValue("lightType", 0);
    azimuth = light.getFloatValue("lightDirection.azimuth", 0.0f);
    elevation = light.getFloatValue("lightDirection.elevation", 0.0f);
    lightColor = loadColour(light, "lightColor");
    lightStrength = light.getFloatValue("lightStrength", 0.0f);
    shadowColor = loadColour(light, "shadowColor");
    shadowStrength = light.getFloatValue("shadowStrength", 0.0f);
    shadowHeight = light.getFloatValue("shadowHeight", 0.0f);
    shadowRadius = light.getFloatValue("shadowRadius", 0.0f);
    featherDistance = light.getFloatValue("featherDistance", 0.0f);
    selected = light.getIntValue("selected", 0) != 0;
    // Fallbacks of 0 and 1 leave the elevation as stored. With an upper fallback of 0, a light
    // saved without modifiers would lie flat in the plane.
    elevationLowerModifier = light.getFloatValue("lightElevationLowerModifier", 0.0f);
    elevationUpperModifier = light.getFloatValue("lightElevationUpperModifier", 1.0f);
    updateDirection();
}
