/*
 * Draws brush stamps in their own atlas colours, tinted by a sepia strength, by swapping the base
 * renderer's shaders and adding one uniform. The GPU path gets the strength in setExtraUniforms
 * and the CPU path in cpuShading, so a change to one needs the other.
 */
#include "strokes/SpriteRendererColorBrush.h"

#include "gpu/GLProgram.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

SpriteRendererColorBrush::SpriteRendererColorBrush(SpriteSheet* spriteSheet, float sepia, const SxImageAlphaByte* paper,
                                                   float paperScale)
    : SpriteRendererVBOTextured(spriteSheet, paper, paperScale), sepiaStrength(sepia)
{
}

juce::String SpriteRendererColorBrush::vertexShaderSource() const
{
    // Both shader getters test the same pointer, so the vertex and fragment texts stay a matching
    // pair.
    return canvasTexture != nullptr ? colorBrushCanvasVertexShader : colorBrushVertexShader;
}

juce::String SpriteRendererColorBrush::fragmentShaderSource() const
{
    return canvasTexture != nullptr ? colorBrushCanvasFragmentShader : colorBrushFragmentShader;
}

void SpriteRendererColorBrush::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    glUniform1f(program->getUniformLocation("sepiaStrength"), sepiaStrength);
}

SpriteCpuShading SpriteRendererColorBrush::cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const
{
    SpriteCpuShading shading = SpriteRendererVBOTextured::cpuShading(canvas, colourMode);
    // Replaces the base's paper or plain stamp; the paper fields the base filled in stay.
    shading.stamp = SpriteCpuShading::Stamp::colourBrush;
    shading.sepiaStrength = sepiaStrength;
    return shading;
}
