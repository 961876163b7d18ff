#pragma once
// The renderer of every dry-medium stroke: batched and tiled, with paper grain anchored to the
// canvas and "spill" fading against the source photograph.
#include "strokes/SpritePhotoSource.h"
#include "strokes/SpriteRendererVBOTextured.h"

/** A SpriteRendererVBOTextured whose stamps take the paper grain at their canvas position plus a
    fixed canvas offset, and fade where the photo's brightness under the stamp differs from the
    brightness at the stroke's anchor (the sprite's first option), in proportion to spill.

    The photo covers the whole canvas whatever its size (it is stretched over it); in a tiled render
    each tile gets the matching part of the photo, so the result equals a one-piece render. Without
    a photo (or with an empty one) the spill term is off. Always built with a paper: the charcoal
    shaders read it. The sheet, paper and photo stay the caller's. */
class SpriteRendererCharcoal : public SpriteRendererVBOTextured
{
public:
    SpriteRendererCharcoal(SpriteSheet* sheet, const SxImageAlphaByte* canvasTexture, float canvasTextureScale,
                           float canvasOffsetX, float canvasOffsetY, const SxImageRgbaBytes* sourcePhoto, float spill);
    ~SpriteRendererCharcoal() override;

    juce::String vertexShaderSource() const override;
    juce::String fragmentShaderSource() const override;

    /** The paper (as the base), "canvasOffset", the photo of this pass on texture unit 5 with
        "u_origImage", "u_origImageTextureResolution", "u_photoScale", "u_photoOrigin", and
        "u_spill" (0 without a photo). */
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;

    /** With readBack, deletes the paper and photo textures. */
    void releaseExtraTextures(bool readBack) override;

    /** As the base, with the photo cropped to each tile (plus a margin for filtering). */
    juce::Result renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                             const SxImageRgbaBytes* background) override;

    const SxImageRgbaBytes* getSourcePhoto() const noexcept { return photoSource.getPhoto(); }

private:
    SxPoint canvasOffset;
    SpritePhotoSource photoSource;
    float spill = 0.0f;
};
