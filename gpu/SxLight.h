#pragma once
// One directional light over a relief: where it comes from, its colour and strength, the look of
// its cast shadow, and the unit vector toward it.
#include "foundation/SxVec3.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class SxPropertySet;

/** A light given by azimuth and elevation.

    Units: both angles are kept divided by 360. The azimuth is then in turns, but the elevation is
    used as a fraction of a right angle (mapped through the two elevation modifiers), so an
    elevation of 55 degrees lights the relief from 13.75 degrees above the plane. The direction
    follows from the angles and modifiers; it is recomputed by the constructor and by load, and by
    updateDirection after a field was changed by hand. Colours are packed A, R, G, B (SxPixel).

    A plain value: copy it freely; any thread, one thread at a time per light. */
struct SxLight
{
    /** From angles in degrees: azimuth (degrees - 90) / 360, elevation degrees / 360, light
        strength 0.5, opaque black shadow of strength 0.6, height and radius 10, feather 0.375,
        elevation modifiers 0 and 1, not selected. */
    SxLight(float azimuthDegrees, float elevationDegrees, uint32_t lightColour);

    /** The shading's default light: azimuth -0.375 turns, elevation 0.5, colour alpha 127 and
        white, the other fields as above; its direction is (-0.5, -0.5, 0.7071068). */
    SxLight();

    /** The same defaults with the angles (turns, fraction of a right angle) and colour stored as
        given, without conversion. */
    static SxLight fromStoredAngles(float azimuth, float elevation, uint32_t lightColour);

    /** Every field; the copy is never selected. */
    SxLight(const SxLight& other);
    SxLight& operator=(const SxLight&) = default;

    virtual ~SxLight() = default;

    /** Writes every field but the direction and the derived factors into a nested set, stored
        under key as one line of XML. */
    virtual void save(SxPropertySet& set, const juce::String& key) const;

    /** Reads a light written by save and recomputes the direction. When there is no value under
        the key, or it is not XML, the light is left unchanged. Keys missing from the nested set
        read as 0 (the upper elevation modifier as 1). */
    virtual void load(const SxPropertySet& set, const juce::String& key);

    /** The unit vector toward the light from azimuth, elevation and the two modifiers:
        elevation angle = (lower + (upper - lower) * elevation) * pi / 2, azimuth angle =
        azimuth * 2 pi; (cos az cos el, sin az cos el, sin el), normalised. x runs right and y down
        the image, z out of it. */
    void updateDirection() noexcept;

    int32_t lightType = 0;
    float azimuth = 0.0f;   ///< in turns
    float elevation = 0.0f; ///< fraction of a right angle, before the modifiers
    uint32_t lightColor = 0;
    float lightStrength = 0.5f;
    uint32_t shadowColor = 0;
    float shadowStrength = 0.6f;
    float shadowHeight = 10.0f;
    float shadowRadius = 10.0f;
    float featherDistance = 0.375f;
    SxVec3 direction;
    // Derived by the height-map shading from the colour and strength; never saved.
    float intensity = 0.0f;
    float redFactor = 0.0f;
    float greenFactor = 0.0f;
    float blueFactor = 0.0f;
    bool selected = false;
    float elevationLowerModifier = 0.0f;
    float elevationUpperModifier = 1.0f;
};
