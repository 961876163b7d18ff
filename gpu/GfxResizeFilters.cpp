/*
 * Holds a filter that redraws a picture from main memory at the output's size, and two sharpening
 * groups that add back the difference between a picture and its blur. The resize filter takes its
 * colours from its own source texture, not from the chain's input, and needs setSource before
 * setupForSize, which derives the scale from it. The sharpening groups share build, which wires a
 * blur into the second input of a two-input filter; each configure then sets the strengths on the
 * new filter.
 */
#include "gpu/GfxResizeFilters.h"

#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTextures.h"
#include "gpu/GfxTwoInputFilter.h"

#include <cmath>

namespace
{
// The source texel, written without reordering: both textures hold the same byte order.
const char* const resizeFragmentShader =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D srcImageTexture;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n"
    "uniform highp float srcWidth;\n"
    "uniform highp float srcHeight;\n"
    "uniform highp float scale;\n"
    "uniform int resizeType;\n"
    "uniform highp vec4 srcWindow;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(srcImageTexture, srcWindow.xy + textureCoordinate * srcWindow.zw);\n"
    "}\n";

// With sharp 0.6, blurred 0.5 and intensity 2 a channel becomes 0.6 + 0.1 x 2 = 0.8; results
// outside 0..1 are clamped. Alpha comes from the sharp picture.
const char* const sharpenFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "varying highp vec2 textureCoordinate2;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform highp float intensity;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 sharp = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec3 blurred = swizzleIn(texture2D(inputImageTexture2, textureCoordinate2)).rgb;\n"
    "    gl_FragColor = swizzleOut(clamp(vec4(sharp.rgb + (sharp.rgb - blurred) * intensity, sharp.a), 0.0, 1.0));\n"
    "}\n";

// The same formula with a strength of its own for red, green and blue, applied after swizzleIn has
// put the channels in order.
const char* const sharpenChannelFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "varying highp vec2 textureCoordinate2;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform highp float intensityRed;\n"
    "uniform highp float intensityGreen;\n"
    "uniform highp float intensityBlue;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 sharp = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec3 blurred = swizzleIn(texture2D(inputImageTexture2, textureCoordinate2)).rgb;\n"
    "    highp vec3 amount = vec3(intensityRed, intensityGreen, intensityBlue);\n"
    "    gl_FragColor = swizzleOut(clamp(vec4(sharp.rgb + (sharp.rgb - blurred) * amount, sharp.a), 0.0, 1.0));\n"
    "}\n";
} // namespace

//==================================================================================================
bool GfxResize::initialise()
{
    const bool linked = initWithShaders(gfxDefaultVertexShader, resizeFragmentShader);
    if (program != nullptr)
        srcImageTextureUniform = program->getUniformLocation("srcImageTexture");
    // Starts with the whole source, so a caller that sets no window gets the full picture.
    setSourceWindow(0.0f, 0.0f, 1.0f, 1.0f);
    return linked;
}

// Keeps the pointer, not a copy: the pixels must stay alive until renderToTexture has uploaded
// them.
void GfxResize::setSource(const uint8_t* pixels, int width, int height, int type)
{
    sourcePixels = pixels;
    sourceWidth = width;
    sourceHeight = height;
    resizeType = type;
}

// Origin and span are fractions of the source. With originX 0.25 and spanX 0.5 the output's left
// edge samples at 0.25, its middle at 0.5 and its right edge at 0.75.
void GfxResize::setSourceWindow(float originX, float originY, float spanX, float spanY)
{
    window[0] = originX;
    window[1] = originY;
    window[2] = spanX;
    window[3] = spanY;
}

void GfxResize::setupForSize(GfxSize size)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Taken from the widths alone: a source 100 wide drawn 250 wide gives 2.5. The value also
    // decides the filtering at upload.
    scale = size.width / float(sourceWidth);
    const GfxContextScope contextScope;
    if (!useProgramNow())
        return;
    glUniform1f(program->getUniformLocation("texelWidth"), float(1.0 / double(sourceWidth)));
    glUniform1f(program->getUniformLocation("texelHeight"), float(1.0 / double(sourceHeight)));
    glUniform1f(program->getUniformLocation("srcWidth"), float(sourceWidth));
    glUniform1f(program->getUniformLocation("srcHeight"), float(sourceHeight));
    glUniform1f(program->getUniformLocation("scale"), scale);
    glUniform1i(program->getUniformLocation("resizeType"), resizeType);
}

// Type 2 gets hard-edged pixels only when enlarging: scale 2.5 gives GL_NEAREST, while 0.8 or
// exactly 1 gives GL_LINEAR, as do the other types.
GLint GfxResize::getSourceFiltering() const noexcept
{
    return scale > 1.0f && resizeType == 2 ? GL_NEAREST : GL_LINEAR;
}

void GfxResize::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    const GfxContextScope contextScope;
    if (!beginRender())
        return;
    clearToBackground();
    bindInputTexture(2, texture);
    setStripAttributes(vertices, textureCoordinates);
    glUniform4f(program->getUniformLocation("srcWindow"), window[0], window[1], window[2], window[3]);
    // The source is uploaded afresh on each render, so the texture of the previous render goes
    // first or it would leak.
    gfxDeleteTexture(sourceTexture);
    // Must match the unit given to gfxUploadTexture below.
    glUniform1i(srcImageTextureUniform, 3);
    if (sourcePixels == nullptr || sourceWidth <= 0 || sourceHeight <= 0)
        return; // nothing to draw from: the output stays cleared
    sourceTexture = gfxUploadTexture(3, sourcePixels, sourceWidth, sourceHeight, getSourceFiltering());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Frees the source texture along with the output, under one scope so that the context stays bound
// for both.
void GfxResize::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    GfxFilter::deleteOutputTexture();
    gfxDeleteTexture(sourceTexture);
}

//==================================================================================================
bool GfxUnsharpMaskFilter::build(float newSigma, const char* sharpenKey, const juce::String& fragment)
{
    // A second configure starts again instead of chaining a second blur behind the first.
    removeAllMembers();
    initialFilters.clear();
    terminalFilter = nullptr;
    inputFilterToIgnoreForUpdates = nullptr;
    if (outputTexture == 0)
        createOutputTexture();
    sigma = newSigma;

    auto blurFilter = std::make_unique<GfxGaussianBlur>();
    if (cacheKeyPrefix.isNotEmpty())
        blurFilter->cacheKeyPrefix = cacheKeyPrefix + "GfxGaussianBlur";
    bool linked = blurFilter->setSigma(sigma, 2, false);
    blur = addMember(std::move(blurFilter));

    auto sharpenFilter = std::make_unique<GfxTwoInputFilter>();
    sharpenFilter->useProgramCache = true;
    sharpenFilter->cacheKey = sharpenKey;
    // The call stands before the && so that the sharpening filter is set up even when the blur
    // failed to link; the result is true only if both linked.
    linked = sharpenFilter->initWithFragmentShader(juce::String(gfxSwizzlePrefix) + fragment) && linked;
    sharpen = addMember(std::move(sharpenFilter));

    // The blurred picture arrives at index 1, the shader's inputImageTexture2, which leaves index
    // 0 for the sharp original. Both filters are therefore initial filters.
    blur->addTargetAtIndex(sharpen, 1);
    initialFilters = {blur, sharpen};
    terminalFilter = sharpen;
    inputFilterToIgnoreForUpdates = sharpen;
    return linked;
}

bool GfxUnsharpMaskFilter::configure(float newSigma, float newIntensity)
{
    intensity = newIntensity;
    const bool linked = build(newSigma, "UnsharpMaskFilter", sharpenFragmentBody);
    // Set after build, which replaces the sharpening filter; a value given earlier would go to the
    // old one.
    sharpen->setFloatUniform(newIntensity, "intensity");
    return linked;
}

// Depends on the sigma stored by build, so configure comes first. The 2 must stay equal to the one
// build passes to setSigma, or tile margins would no longer fit the blur.
int GfxUnsharpMaskFilter::getReach() const noexcept
{
    return GfxGaussianBlur::reachFor(sigma, 2);
}

bool GfxUnsharpMaskChannelFilter::configure(float newSigma, float red, float green, float blue)
{
    intensity = red;
    const bool linked = build(newSigma, "UnsharpMaskChannelFilter", sharpenChannelFragmentBody);
    sharpen->setFloatUniform(red, "intensityRed");
    sharpen->setFloatUniform(green, "intensityGreen");
    sharpen->setFloatUniform(blue, "intensityBlue");
    return linked;
}
