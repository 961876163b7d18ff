#pragma once
// The batched renderer of full-colour brush stamps.
#include "strokes/SpriteRendererVBOTextured.h"

/** A SpriteRendererVBOTextured whose stamps keep the atlas's own colours (alpha times the sprite's
    opacity), pulled towards the sprite's colour by the sepia strength: 0 keeps the stamp's colours,
    1 gives the sprite's colour with the stamp's alpha. With a paper the alpha is modulated by it as
    in the base renderer. Batching, tiling, blending and read-back are the base's. */
class SpriteRendererColorBrush : public SpriteRendererVBOTextured
{
public:
    /** The sheet and the paper stay the caller's; the paper may be null. */
    SpriteRendererColorBrush(SpriteSheet* sheet, float sepiaStrength, const SxImageAlphaByte* canvasTexture,
                             float canvasTextureScale);

    juce::String vertexShaderSource() const override;
    juce::String fragmentShaderSource() const override;

    /** The base's paper uniforms, then "sepiaStrength". */
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;

    SpriteCpuShading cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const override;

    float getSepiaStrength() const noexcept { return sepiaStrength; }

private:
    float sepiaStrength = 0.0f;
};
