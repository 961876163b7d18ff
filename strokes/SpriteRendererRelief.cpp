#include "strokes/SpriteRendererRelief.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "gpu/SxLight.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

#include <algorithm>

void setReliefUniforms(GLProgram& program, float depthTerm, const SpriteReliefLight& light)
{
    const float h = std::max(depthTerm, 0.001f);
    glUniform1f(program.getUniformLocation("normalizedHeight"), (2550.0f / h) / 255.0f);
    const SxLight toward(light.azimuth, light.elevation, 0xffffffffu);
    glUniform3f(program.getUniformLocation("lightNormal"), toward.direction.x, toward.direction.y, toward.direction.z);
    const uint32_t c = light.colour;
    glUniform4f(program.getUniformLocation("lightColor"), float((c >> 8) & 0xff) / 255.0f,
                float((c >> 16) & 0xff) / 255.0f, float((c >> 24) & 0xff) / 255.0f, float(c & 0xff) / 255.0f);
    glUniform1f(program.getUniformLocation("lightAdjuster"), 1.0f);
    glUniform1f(program.getUniformLocation("shadowAdjuster"), 1.0f);
}

//==================================================================================================

SpriteRendererVBOTextured_Depth::SpriteRendererVBOTextured_Depth(SpriteSheet* spriteSheet,
                                                                 const SxImageAlphaByte* paper, float paperScale,
                                                                 float azimuth, float elevation, float reliefDepth,
                                                                 uint32_t lightColour)
    : SpriteRendererVBOTextured(spriteSheet, paper, paperScale), light{azimuth, elevation, reliefDepth, lightColour}
{
}

juce::String SpriteRendererVBOTextured_Depth::fragmentShaderSource() const
{
    return depthFragmentShader;
}

void SpriteRendererVBOTextured_Depth::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    setReliefUniforms(*program, light.depth * 0.4f, light);
}

juce::Result SpriteRendererVBOTextured_Depth::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                          const SxImageRgbaBytes* background)
{
    // The relief text reads the paper's varyings, which only the paper's vertex text supplies.
    if (canvasTexture == nullptr)
        return juce::Result::fail("relief sprite render: no paper to light");
    return SpriteRendererVBOTextured::renderTiled(canvas, list, colourMode, background);
}

//==================================================================================================

SpriteRendererVBOTextured_Spill::SpriteRendererVBOTextured_Spill(SpriteSheet* spriteSheet,
                                                                 const SxImageAlphaByte* paper, float paperScale,
                                                                 const SxImageRgbaBytes* photo, float spillAmount,
                                                                 float azimuth, float elevation, float reliefDepth,
                                                                 uint32_t lightColour)
    : SpriteRendererVBOTextured(spriteSheet, paper, paperScale), photoSource(photo),
      spill(spillAmount), light{azimuth, elevation, reliefDepth, lightColour}
{
}

SpriteRendererVBOTextured_Spill::~SpriteRendererVBOTextured_Spill() = default;

juce::String SpriteRendererVBOTextured_Spill::fragmentShaderSource() const
{
    return canvasTexture != nullptr ? spillFragmentShader : spriteBatchFragmentShader;
}

void SpriteRendererVBOTextured_Spill::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    if (canvasTexture == nullptr)
        return; // the plain batch text reads neither relief nor photo
    setReliefUniforms(*program, (getSizeScale() + 2.0f) / 3.0f * light.depth * 0.4f, light);
    const bool withPhoto = photoSource.bind(*program, float(canvas.width), float(canvas.height), freshTarget);
    glUniform1f(program->getUniformLocation("u_spill"), withPhoto ? spill : 0.0f);
}

void SpriteRendererVBOTextured_Spill::releaseExtraTextures(bool readBack)
{
    SpriteRendererVBOTextured::releaseExtraTextures(readBack);
    photoSource.release(readBack);
}

juce::Result SpriteRendererVBOTextured_Spill::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                          const SxImageRgbaBytes* background)
{
    const float canvasWidth = float(canvas.width), canvasHeight = float(canvas.height);
    return renderInTiles(
        canvas, list, colourMode, background,
        [&](const SxRect* bounds) { photoSource.chooseFor(canvasWidth, canvasHeight, bounds); }, nullptr);
}
