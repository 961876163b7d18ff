/*
 * Averages nine samples along a line in each of two passes, and separately offers a box blur whose
 * size goes to the GPU at once. Angle and spread are staged by name for both programs and reach
 * the shader with a later draw. The box blur writes its uniform directly, which needs a context
 * scope and the right program in use.
 */
#include "gpu/GfxDirectionalBlurs.h"

#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nine taps along (cos angle, sin angle) in texel units; the loop bound is a constant, as GLSL ES
// 1.00 wants.
const char* const directionalBlurFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float texelWidthOffset;\n"
    "uniform highp float texelHeightOffset;\n"
    "uniform highp float blurSpread;\n"
    "uniform highp float angle;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 stepAlong = vec2(cos(angle) * texelWidthOffset, sin(angle) * texelHeightOffset) * blurSpread;\n"
    "    highp vec4 sum = vec4(0.0);\n"
    "    for (int i = -4; i <= 4; ++i)\n"
    "        sum += swizzleIn(texture2D(inputImageTexture, textureCoordinate + stepAlong * float(i)));\n"
    "    gl_FragColor = swizzleOut(sum / 9.0);\n"
    "}\n";
} // namespace

bool GfxDirectionalBlur::initialise()
{
    const juce::String fragment = juce::String(gfxSwizzlePrefix) + directionalBlurFragmentBody;
    const bool linked = initWithStages(gfxDefaultVertexShader, fragment, gfxDefaultVertexShader, fragment);
    // Staged even when linking failed, so the fields and the staged uniforms start out equal
    // either way.
    setAngle(0.0f);
    setBlurSpread(1.0f);
    setRepeatCount(1);
    return linked;
}

// The field keeps the angle as given while the shader gets its negative: a = pi/4 at spread 1
// steps by (0.71, -0.71) texels. Adding pi changes nothing, as the taps run evenly from -4 to 4.
void GfxDirectionalBlur::setAngle(float a)
{
    angle = a;
    setFloatUniform(-a, "angle");
    setSecondFloatUniform(-a, "angle");
}

void GfxDirectionalBlur::setBlurSpread(float value)
{
    blurSpread = value;
    setFloatUniform(value, "blurSpread");
    setSecondFloatUniform(value, "blurSpread");
}

void GfxDirectionalBlur::setupForSize(GfxSize size)
{
    // Both passes walk the same direction, so neither axis's step may be zero.
    setEqualStepsInBothPasses(size);
}

void GfxDirectionalBlur::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    // A count of 0 or below still renders once; the stored count stays as set.
    renderRepeatedly(std::max(repeatCount, 1), vertices, textureCoordinates, texture);
}

//==================================================================================================
bool GfxImmediateBlurSizeFilter::initialise()
{
    return setup(false);
}

void GfxImmediateBlurSizeFilter::setBlurSize(float value)
{
    blurSize = value;
    const GfxContextScope contextScope;
    // glUniform1f writes to the program in use, hence use() first; a location below 0 means there
    // is nothing to set.
    if (program != nullptr && blurSizeUniform >= 0)
    {
        program->use();
        glUniform1f(blurSizeUniform, value);
    }
    if (secondProgram != nullptr && secondBlurSizeUniform >= 0)
    {
        secondProgram->use();
        glUniform1f(secondBlurSizeUniform, value);
    }
}
