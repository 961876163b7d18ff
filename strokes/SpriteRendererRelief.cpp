/*
 * Lights brush stamps as reliefs, with the batched base renderer doing the drawing. One function
 * turns a depth term and a light into shading values; the GPU path sends them as uniforms and the
 * CPU path stores them in its shading, so both light alike. One renderer refuses to draw without a
 * paper, while the other falls back to plain stamps and otherwise also fades against a photo,
 * whose crop is chosen before each tile's uniforms are set.
 */
#include "strokes/SpriteRendererRelief.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "gpu/SxLight.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

#include <algorithm>

SpriteReliefShading reliefShading(float depthTerm, const SpriteReliefLight& light)
{
    SpriteReliefShading shading;
    // The floor keeps the division below finite for a zero or negative depth.
    const float h = std::max(depthTerm, 0.001f);
    // Works out as 10 / h: a relief depth of 1 gives a depth term of 0.4 and so 25, and twice that
    // depth gives 12.5.
    shading.normalizedHeight = (2550.0f / h) / 255.0f;
    const SxLight toward(light.azimuth, light.elevation, 0xffffffffu);
    shading.lightNormal[0] = toward.direction.x;
    shading.lightNormal[1] = toward.direction.y;
    shading.lightNormal[2] = toward.direction.z;
    // The lowest byte is alpha, then red, green and blue upwards: 0x0000ffff gives (1, 0, 0, 1),
    // opaque red.
    const uint32_t c = light.colour;
    shading.lightColour[0] = float((c >> 8) & 0xff) / 255.0f;
    shading.lightColour[1] = float((c >> 16) & 0xff) / 255.0f;
    shading.lightColour[2] = float((c >> 24) & 0xff) / 255.0f;
    shading.lightColour[3] = float(c & 0xff) / 255.0f;
    return shading;
}

// glUniform calls act on the program in use, so program must be current here; drawBatches sees to
// that before it calls setExtraUniforms.
void setReliefUniforms(GLProgram& program, float depthTerm, const SpriteReliefLight& light)
{
    const SpriteReliefShading shading = reliefShading(depthTerm, light);
    glUniform1f(program.getUniformLocation("normalizedHeight"), shading.normalizedHeight);
    glUniform3fv(program.getUniformLocation("lightNormal"), 1, shading.lightNormal);
    glUniform4fv(program.getUniformLocation("lightColor"), 1, shading.lightColour);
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

// Has no plain variant: without a paper the base would pair this text with a vertex text lacking
// the varyings it reads, which is why both render methods refuse that case first.
juce::String SpriteRendererVBOTextured_Depth::fragmentShaderSource() const
{
    return depthFragmentShader;
}

void SpriteRendererVBOTextured_Depth::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    // The factor 0.4 must match the one in cpuShading, or the two paths would light the same
    // stroke differently.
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

juce::Result SpriteRendererVBOTextured_Depth::renderOnCpu(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                          const SxImageRgbaBytes* background)
{
    if (canvasTexture == nullptr)
        return juce::Result::fail("relief sprite render: no paper to light");
    return SpriteRendererVBOTextured::renderOnCpu(canvas, list, colourMode, background);
}

SpriteCpuShading SpriteRendererVBOTextured_Depth::cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const
{
    SpriteCpuShading shading = SpriteRendererVBOTextured::cpuShading(canvas, colourMode);
    shading.stamp = SpriteCpuShading::Stamp::relief;
    shading.relief = reliefShading(light.depth * 0.4f, light);
    return shading;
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
    // Follows the base's vertex shader, which also switches on the paper.
    return canvasTexture != nullptr ? spillFragmentShader : spriteBatchFragmentShader;
}

void SpriteRendererVBOTextured_Spill::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    if (canvasTexture == nullptr)
        return; // the plain batch text reads neither relief nor photo
    // The size scale is the canvas's longer side over 1024, set by render before tiling, so the
    // tiles share it. At 1024 the factor is (1 + 2) / 3 = 1; at 4096 it is (4 + 2) / 3 = 2, which
    // doubles the depth term.
    setReliefUniforms(*program, (getSizeScale() + 2.0f) / 3.0f * light.depth * 0.4f, light);
    const bool withPhoto = photoSource.bind(*program, float(canvas.width), float(canvas.height), freshTarget);
    glUniform1f(program->getUniformLocation("u_spill"), withPhoto ? spill : 0.0f);
}

void SpriteRendererVBOTextured_Spill::releaseExtraTextures(bool readBack)
{
    SpriteRendererVBOTextured::releaseExtraTextures(readBack);
    photoSource.release(readBack);
}

SpriteCpuShading SpriteRendererVBOTextured_Spill::cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const
{
    SpriteCpuShading shading = SpriteRendererVBOTextured::cpuShading(canvas, colourMode);
    if (canvasTexture == nullptr)
        return shading; // the plain batch text
    shading.stamp = SpriteCpuShading::Stamp::reliefSpill;
    shading.relief = reliefShading((getSizeScale() + 2.0f) / 3.0f * light.depth * 0.4f, light);
    // Here canvas is the whole picture, not a tile, so the scale spans the full photo; the size
    // checks keep the divisions defined.
    if (photoSource.isUsable() && canvas.width > 0 && canvas.height > 0)
    {
        const SxImageRgbaBytes& photo = *photoSource.getPhoto();
        shading.photo = &photo;
        shading.photoScale = {float(photo.width) / float(canvas.width), float(photo.height) / float(canvas.height)};
        shading.spill = spill;
    }
    return shading;
}

juce::Result SpriteRendererVBOTextured_Spill::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                          const SxImageRgbaBytes* background)
{
    const float canvasWidth = float(canvas.width), canvasHeight = float(canvas.height);
    // chooseFor runs before each tile is drawn, so the bind in setExtraUniforms finds the crop for
    // that tile; bounds is null when the canvas is drawn in one piece. The captured sizes are the
    // whole canvas's, because setExtraUniforms sees just the tile.
    return renderInTiles(
        canvas, list, colourMode, background,
        [&](const SxRect* bounds) { photoSource.chooseFor(canvasWidth, canvasHeight, bounds); }, nullptr);
}
