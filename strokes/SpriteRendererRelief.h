#pragma once
// Batched renderers that light each stamp as a relief: the plain relief, and the relief faded
// against the source photograph like charcoal.
#include "strokes/SpritePhotoSource.h"
#include "strokes/SpriteRendererVBOTextured.h"

#include <cstdint>

class GLProgram;

/** How a relief pass is lit. Angles in degrees as SxLight takes them; the colour is packed A, R, G, B
    (SxPixel). */
struct SpriteReliefLight
{
    float azimuth = 0.0f;
    float elevation = 0.0f;
    float depth = 0.0f;
    uint32_t colour = 0xffffffffu;
};

/** Sets the relief uniforms of a program in use: "normalizedHeight" = 10 / max(depthTerm, 0.001),
    "lightNormal" = the unit vector toward SxLight (azimuth, elevation, white), "lightColor" = the
    light's (r, g, b, a) / 255, "lightAdjuster" = "shadowAdjuster" = 1. A larger depth term gives
    steeper normals: 0.4 gives 25, 0 gives 10000 (almost flat). */
void setReliefUniforms(GLProgram& program, float depthTerm, const SpriteReliefLight& light);

/** The values setReliefUniforms sets, for the CPU sprite renderer. */
SpriteReliefShading reliefShading(float depthTerm, const SpriteReliefLight& light);

/** A SpriteRendererVBOTextured whose stamps are lit as a relief: the brush alpha is a height field,
    the colour brightened on the side facing the light and darkened on the other; alpha unchanged.
    Depth term: relief depth x 0.4.

    It needs a paper (the relief shader reads the paper's varyings): without one a render draws
    nothing, leaves the canvas as it was and returns a failure. */
class SpriteRendererVBOTextured_Depth : public SpriteRendererVBOTextured
{
public:
    /** The sheet and paper stay the caller's. */
    SpriteRendererVBOTextured_Depth(SpriteSheet* sheet, const SxImageAlphaByte* canvasTexture, float canvasTextureScale,
                                    float azimuth, float elevation, float reliefDepth, uint32_t lightColour);

    juce::String fragmentShaderSource() const override;

    /** The base's paper uniforms, then the relief uniforms. */
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;

    juce::Result renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                             const SxImageRgbaBytes* background) override;

    /** Fails without a paper as renderTiled does. */
    juce::Result renderOnCpu(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                             const SxImageRgbaBytes* background) override;
    SpriteCpuShading cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const override;

    const SpriteReliefLight& getLight() const noexcept { return light; }

private:
    SpriteReliefLight light;
};

/** The relief of SpriteRendererVBOTextured_Depth followed by the charcoal renderer's spill: each
    stamp fades where the photo's brightness under it differs from the sprite's first option, in
    proportion to the spill amount. Depth term: ((size scale + 2) / 3) x relief depth x 0.4, so the
    relief keeps its look on larger canvases.

    The photo covers the whole canvas (stretched over it); a tiled render hands each tile the
    matching crop of it, so tiles equal one piece. Without a paper it draws plain stamps (the batch
    text); without a photo the spill term is off and no photo texture is made. The sheet, paper and
    photo stay the caller's. */
class SpriteRendererVBOTextured_Spill : public SpriteRendererVBOTextured
{
public:
    SpriteRendererVBOTextured_Spill(SpriteSheet* sheet, const SxImageAlphaByte* canvasTexture, float canvasTextureScale,
                                    const SxImageRgbaBytes* sourcePhoto, float spill, float azimuth, float elevation,
                                    float reliefDepth, uint32_t lightColour);
    ~SpriteRendererVBOTextured_Spill() override;

    juce::String fragmentShaderSource() const override;

    /** The paper, the relief uniforms, the photo of this pass on texture unit 5 ("u_origImage" and
        its placement) and "u_spill" (0 without a photo). */
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;

    /** With readBack, deletes the paper and photo textures. */
    void releaseExtraTextures(bool readBack) override;

    /** Without a paper the batch text's plain stamps. */
    SpriteCpuShading cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const override;

    /** As the charcoal renderer: the photo cropped to each tile. */
    juce::Result renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                             const SxImageRgbaBytes* background) override;

    const SpritePhotoSource& getPhotoSource() const noexcept { return photoSource; }
    float getSpill() const noexcept { return spill; }

private:
    SpritePhotoSource photoSource;
    float spill = 0.0f;
    SpriteReliefLight light;
};
