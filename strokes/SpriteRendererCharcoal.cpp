/*
 * Draws paper-grained stamps through the batched base renderer, with the paper's grain and the
 * photo's brightness worked out beforehand into one texture. renderTiled notes the whole canvas
 * size, the base runs its passes, and setExtraUniforms builds the texture for each fresh pass, to
 * be deleted at read-back. The CPU path does without the texture and gets the same inputs through
 * cpuShading, so both paths must take them from fieldSources.
 */
#include "strokes/SpriteRendererCharcoal.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxTextures.h"
#include "strokes/CharcoalCanvasField.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

namespace
{
// Unit 2 is the base's paper unit; it is free here because setExtraUniforms does not call the
// base, which would bind the raw paper to it.
constexpr GLenum fieldTextureUnit = GL_TEXTURE2;
constexpr int fieldTextureUnitIndex = 2;

} // namespace

SpriteRendererCharcoal::SpriteRendererCharcoal(SpriteSheet* spriteSheet, const SxImageAlphaByte* paper,
                                               float paperScale, float canvasOffsetX, float canvasOffsetY,
                                               const SxImageRgbaBytes* sourcePhoto, float spillAmount)
    : SpriteRendererVBOTextured(spriteSheet, paper, paperScale), canvasOffset(canvasOffsetX, canvasOffsetY),
      photo(sourcePhoto), spill(spillAmount)
{
}

SpriteRendererCharcoal::~SpriteRendererCharcoal() = default;

juce::String SpriteRendererCharcoal::vertexShaderSource() const
{
    return charcoalVertexShader;
}
juce::String SpriteRendererCharcoal::fragmentShaderSource() const
{
    return charcoalFragmentShader;
}

CharcoalFieldSources SpriteRendererCharcoal::fieldSources(float canvasWidth, float canvasHeight) const
{
    CharcoalFieldSources sources;
    sources.paper = canvasTexture;
    sources.paperScale = canvasTextureScale;
    sources.paperOffset = canvasOffset;
    if (hasPixels(photo))
    {
        sources.photo = photo;
        // Photo pixels per canvas pixel on each axis, which stretches the photo over the canvas: a
        // 1500 pixel wide photo on a 6000 pixel wide canvas gives 0.25.
        sources.photoScale = {float(photo->width) / canvasWidth, float(photo->height) / canvasHeight};
    }
    return sources;
}

SpriteCpuShading SpriteRendererCharcoal::cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const
{
    SpriteCpuShading shading;
    shading.stamp = SpriteCpuShading::Stamp::charcoal;
    shading.colourMode = colourMode;
    shading.charcoalField = fieldSources(float(canvas.width), float(canvas.height));
    shading.spill = hasPixels(photo) ? spill : 0.0f;
    return shading;
}

void SpriteRendererCharcoal::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    const bool withPhoto = hasPixels(photo);
    if (freshTarget || fieldTexture == 0)
    {
        // Drops the previous field first, since its id is about to be overwritten and would
        // otherwise be lost.
        releaseExtraTextures(true);
        // In a tiled render canvas is just the tile, so the photo's scale has to come from the
        // whole size; the field itself is tile-sized and placed by tileOrigin.
        const float canvasWidth = float(wholeWidth > 0 ? wholeWidth : canvas.width);
        const float canvasHeight = float(wholeHeight > 0 ? wholeHeight : canvas.height);
        const CharcoalFieldSources sources = fieldSources(canvasWidth, canvasHeight);
        const auto field = makeCharcoalCanvasField(sources, canvas.width, canvas.height, tileOrigin);
        if (field != nullptr)
            // Read texel for pixel.
            fieldTexture = int(gfxUploadTexture(fieldTextureUnitIndex, field.get(), canvas.width, canvas.height,
                                                GL_NEAREST, GL_LUMINANCE_ALPHA));
    }
    glActiveTexture(fieldTextureUnit);
    glBindTexture(GL_TEXTURE_2D, GLuint(fieldTexture));
    glUniform1i(program->getUniformLocation("u_canvasField"), fieldTextureUnitIndex);
    // Without a photo there is nothing to fade against.
    glUniform1f(program->getUniformLocation("u_spill"), withPhoto ? spill : 0.0f);
}

void SpriteRendererCharcoal::releaseExtraTextures(bool readBack)
{
    SpriteRendererVBOTextured::releaseExtraTextures(readBack);
    if (readBack && fieldTexture != 0)
    {
        GLuint texture = GLuint(fieldTexture);
        glDeleteTextures(1, &texture);
        fieldTexture = 0;
    }
}

juce::Result SpriteRendererCharcoal::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                 const SxImageRgbaBytes* background)
{
    wholeWidth = canvas.width;
    wholeHeight = canvas.height;
    const juce::Result result = renderInTiles(canvas, list, colourMode, background, nullptr, nullptr);
    // Back to 0 so that a later pass outside renderTiled measures the photo against its own
    // target.
    wholeWidth = wholeHeight = 0;
    return result;
}
