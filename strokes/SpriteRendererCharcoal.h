#pragma once
// The renderer of every dry-medium stroke: batched and tiled, with paper grain anchored to the
// canvas and "spill" fading against the source photograph.
#include "foundation/SxPoint.h"
#include "strokes/CharcoalCanvasField.h"
#include "strokes/SpriteRendererVBOTextured.h"

/** A SpriteRendererVBOTextured whose stamps take the paper grain at their canvas position plus a
    fixed canvas offset, and fade where the photo's brightness under the stamp differs from the
    brightness at the stroke's anchor (the sprite's first option), in proportion to spill.

    The photo covers the whole canvas whatever its size (it is stretched over it); a tiled render
    equals a one-piece render. Without a photo (or with an empty one) the spill term is off. Always
    built with a paper: the charcoal shaders read it. The paper's darkness and the photo's
    brightness are worked out per canvas pixel once per pass (CharcoalCanvasField.h). The sheet,
    paper and photo stay the caller's. */
class SpriteRendererCharcoal : public SpriteRendererVBOTextured
{
public:
    SpriteRendererCharcoal(SpriteSheet* sheet, const SxImageAlphaByte* canvasTexture, float canvasTextureScale,
                           float canvasOffsetX, float canvasOffsetY, const SxImageRgbaBytes* sourcePhoto, float spill);
    ~SpriteRendererCharcoal() override;

    juce::String vertexShaderSource() const override;
    juce::String fragmentShaderSource() const override;

    /** A fresh target gets the pass's paper and photo field (two bytes per target pixel) on
        texture unit 2 as "u_canvasField"; sets "u_spill" (0 without a photo). */
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;

    /** With readBack, deletes the field texture. */
    void releaseExtraTextures(bool readBack) override;

    /** As the base, noting the whole canvas's size for the photo's stretch. */
    juce::Result renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                             const SxImageRgbaBytes* background) override;

    /** The charcoal stamp, its field worked out tile by tile from the paper and photo. */
    SpriteCpuShading cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const override;

    /** The colour-mode shader reads only the stamps' alpha. */
    bool samplesAtlasAlphaOnly(bool colourMode) const override { return colourMode; }

    const SxImageRgbaBytes* getSourcePhoto() const noexcept { return photo; }

private:
    /** The paper and photo over a canvas of that size. */
    CharcoalFieldSources fieldSources(float canvasWidth, float canvasHeight) const;

    SxPoint canvasOffset;
    const SxImageRgbaBytes* photo = nullptr;
    float spill = 0.0f;
    int fieldTexture = 0;
    /** The whole canvas during renderTiled (0: the pass target is the whole canvas). */
    int wholeWidth = 0, wholeHeight = 0;
};
