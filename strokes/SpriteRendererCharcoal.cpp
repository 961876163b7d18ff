#include "strokes/SpriteRendererCharcoal.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

SpriteRendererCharcoal::SpriteRendererCharcoal(SpriteSheet* spriteSheet, const SxImageAlphaByte* paper,
                                               float paperScale, float canvasOffsetX, float canvasOffsetY,
                                               const SxImageRgbaBytes* photo, float spillAmount)
    : SpriteRendererVBOTextured(spriteSheet, paper, paperScale), canvasOffset(canvasOffsetX, canvasOffsetY),
      photoSource(photo), spill(spillAmount)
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

void SpriteRendererCharcoal::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    glUniform2f(program->getUniformLocation("canvasOffset"), canvasOffset.x, canvasOffset.y);

    const bool withPhoto = photoSource.bind(*program, float(canvas.width), float(canvas.height), freshTarget);
    // Without a photo there is nothing to fade against.
    glUniform1f(program->getUniformLocation("u_spill"), withPhoto ? spill : 0.0f);
}

void SpriteRendererCharcoal::releaseExtraTextures(bool readBack)
{
    SpriteRendererVBOTextured::releaseExtraTextures(readBack);
    photoSource.release(readBack);
}

juce::Result SpriteRendererCharcoal::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                 const SxImageRgbaBytes* background)
{
    const float canvasWidth = float(canvas.width), canvasHeight = float(canvas.height);
    return renderInTiles(
        canvas, list, colourMode, background,
        [&](const SxRect* bounds) { photoSource.chooseFor(canvasWidth, canvasHeight, bounds); }, nullptr);
}
