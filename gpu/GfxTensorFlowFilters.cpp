/*
 * Smooths an image along a field of stroke directions, with GLSL kept as text and GL code to feed
 * it. A subclass's initWithTensors hands its shader body to build, which writes the step count and
 * scale into the text, links the program and resets the field window. At each draw renderToTexture
 * sets the window, uploads the field on unit 4, lets the subclass add its own textures, has the
 * base class draw, and deletes the field texture. The bodies share one direction lookup and differ
 * in path: one bends with the field at each step, two follow the straight line given by the
 * centre's direction.
 */
#include "gpu/GfxTensorFlowFilters.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"
#include "gpu/GfxTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
// The direction stored at a point of the field: (R - B, G - A) normalised; none gives the calm
// diagonal from lower left to upper right, as the field's own flat areas have.
#define GFX_FLOW_COMMON                                                                                                \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D tensorImageTexture;\n"                                                                          \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform highp vec4 tensorWindow;\n"                                                                               \
    "uniform int filterPass;\n"                                                                                        \
    "highp vec2 directionAt(highp vec2 p)\n"                                                                           \
    "{\n"                                                                                                              \
    "    highp vec4 t = swizzleIn(texture2D(tensorImageTexture, tensorWindow.xy + p * tensorWindow.zw));\n"            \
    "    highp vec2 d = vec2(t.r - t.b, t.g - t.a);\n"                                                                 \
    "    highp float len = length(d);\n"                                                                               \
    "    return len > 1.0e-5 ? d / len : vec2(0.70710678, -0.70710678);\n"                                             \
    "}\n"

// A streamline both ways from the pixel; the undirected field is kept pointing the way we go.
const char* const anisotropicSmoothBody =
    GFX_FLOW_COMMON "void main()\n"
                    "{\n"
                    "    highp vec2 texel = vec2(texelWidth, texelHeight) * DOC_SCALE;\n"
                    "    highp vec4 sum = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                    "    highp float weights = 1.0;\n"
                    "    highp vec2 start = directionAt(textureCoordinate);\n"
                    "    for (int side = 0; side < 2; ++side)\n"
                    "    {\n"
                    "        highp vec2 p = textureCoordinate;\n"
                    "        highp vec2 previous = side == 0 ? start : -start;\n"
                    "        for (int k = 1; k <= HARD_CODED_LENGTH; ++k)\n"
                    "        {\n"
                    "            highp vec2 d = directionAt(p);\n"
                    "            d = dot(d, previous) < 0.0 ? -d : d;\n"
                    "            p += d * texel;\n"
                    "            previous = d;\n"
                    "            highp float w = 1.0 - float(k) / float(HARD_CODED_LENGTH + 1);\n"
                    "            sum += w * swizzleIn(texture2D(inputImageTexture, p));\n"
                    "            weights += w;\n"
                    "        }\n"
                    "    }\n"
                    "    gl_FragColor = swizzleOut(sum / weights);\n"
                    "}\n";

// The direction is read once, at the centre, and its sign does not matter because k runs evenly to
// both sides. Sigma is half the length, so the end samples weigh exp(-2), about 0.135: length 4
// gives sigma 2, nine samples and exp(-16 / 8) at the ends. The centre always adds 1, so the
// division by weights never meets zero.
const char* const edgeFlowBody = GFX_FLOW_COMMON
    "void main()\n"
    "{\n"
    "    highp vec2 stepAlong = directionAt(textureCoordinate) * vec2(texelWidth, texelHeight) * DOC_SCALE;\n"
    "    highp float s = max(float(HARD_CODED_LENGTH) * 0.5, 0.5);\n"
    "    highp vec4 sum = vec4(0.0);\n"
    "    highp float weights = 0.0;\n"
    "    for (int k = -HARD_CODED_LENGTH; k <= HARD_CODED_LENGTH; ++k)\n"
    "    {\n"
    "        highp float i = float(k);\n"
    "        highp float w = exp(-(i * i) / (2.0 * s * s));\n"
    "        sum += w * swizzleIn(texture2D(inputImageTexture, textureCoordinate + stepAlong * i));\n"
    "        weights += w;\n"
    "    }\n"
    "    gl_FragColor = swizzleOut(sum / weights);\n"
    "}\n";

// The straight-line average with a second Gaussian factor on the edge difference. With SIGMA 0.1,
// a sample whose edge value differs by 0.2 keeps exp(-0.04 / 0.02), about 0.135, of its distance
// weight. The floor of 0.001 keeps a SIGMA of zero from dividing by zero. The edge map is read at
// the plain texture coordinate, not through tensorWindow, so it has to cover the same area as the
// input whatever part of the field is in use.
const char* const edgeFlowEdgeAwareBody = GFX_FLOW_COMMON
    "uniform sampler2D edgeMap;\n"
    "uniform highp float tensorWidth;\n"
    "uniform highp float tensorHeight;\n"
    "uniform highp float SIGMA;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 stepAlong = directionAt(textureCoordinate) * vec2(texelWidth, texelHeight) * DOC_SCALE;\n"
    "    highp float s = max(float(HARD_CODED_LENGTH) * 0.5, 0.5);\n"
    "    highp float edgeSigma = max(SIGMA, 1.0e-3);\n"
    "    highp float centreEdge = texture2D(edgeMap, textureCoordinate).g;\n"
    "    highp vec4 sum = vec4(0.0);\n"
    "    highp float weights = 0.0;\n"
    "    for (int k = -HARD_CODED_LENGTH; k <= HARD_CODED_LENGTH; ++k)\n"
    "    {\n"
    "        highp float i = float(k);\n"
    "        highp vec2 p = textureCoordinate + stepAlong * i;\n"
    "        highp float e = texture2D(edgeMap, p).g - centreEdge;\n"
    "        highp float w = exp(-(i * i) / (2.0 * s * s)) * exp(-(e * e) / (2.0 * edgeSigma * edgeSigma));\n"
    "        sum += w * swizzleIn(texture2D(inputImageTexture, p));\n"
    "        weights += w;\n"
    "    }\n"
    "    gl_FragColor = swizzleOut(sum / weights);\n"
    "}\n";
#undef GFX_FLOW_COMMON
} // namespace

//==================================================================================================
juce::String GfxTensorFlowFilter::fragmentShaderFor(const char* body, float length, float documentScale)
{
    // The cast drops the fraction, so 3.9 gives 3 steps, and anything below 1 gives 1. The count
    // goes in as text because GLSL ES 2 only guarantees loops whose bounds are constant
    // expressions.
    const int steps = std::max(int(length), 1);
    const juce::String text = juce::String(body)
                                  .replace("HARD_CODED_LENGTH", juce::String(steps))
                                  .replace("DOC_SCALE", gfxShaderNumber(documentScale, 2));
    // GLSL needs a function declared before its first use, so the text that calls swizzleIn and
    // swizzleOut has to come last.
    return juce::String(gfxSwizzlePrefix) + gfxColourSpaceLibrary + text;
}

// Sets up the state renderToTexture and getReach read later, then links. That state is set even
// when linking fails, so callers go by the returned value. The passes argument counts only when
// withPasses is true. The cache key starts with the virtual class name, which keeps classes with
// different bodies apart at equal length and scale.
bool GfxTensorFlowFilter::build(const char* body, const SxImageRgbaBytes* tensorImage, float newLength,
                                float documentScale, int passes, bool withPasses)
{
    // Only the pointer is kept, and it is read again at every draw.
    tensors = tensorImage;
    // The same clamp as in fragmentShaderFor, so getReach counts the steps the shader really
    // takes.
    length = std::max(int(newLength), 1);
    // A NaN or infinite scale has no GLSL literal and would spoil the shader text, so it becomes
    // 1.
    scale = std::isfinite(documentScale) ? documentScale : 1.0f;
    // The length and scale are written into the text: each pair is its own program.
    cacheKey = juce::String(getClassName()) + "_" + juce::String(length) + "_" + gfxShaderNumber(scale, 2);
    // The unclamped length is passed on, as fragmentShaderFor clamps it itself.
    const juce::String fragment = fragmentShaderFor(body, newLength, scale);
    const bool linked = withPasses ? initWithShadersAndPasses(gfxDefaultVertexShader, fragment, passes)
                                   : initWithShaders(gfxDefaultVertexShader, fragment);
    // Each build returns to the whole field, so a tile's window has to be set after
    // initWithTensors.
    setTensorWindow(0.0f, 0.0f, 1.0f, 1.0f);
    return linked;
}

// Only stores the values; the next renderToTexture sends them to the shader. With origin (0.5, 0)
// and span (0.5, 1) the input covers the right half of the field, and its centre reads the field
// at (0.75, 0.5).
void GfxTensorFlowFilter::setTensorWindow(float originX, float originY, float spanX, float spanY)
{
    window[0] = originX;
    window[1] = originY;
    window[2] = spanX;
    window[3] = spanY;
}

// Tiled callers can use this as a margin, since a pixel's result depends on nothing farther away.
int GfxTensorFlowFilter::getReach() const noexcept
{
    // Directions have unit length, so a pass moves at most length times scale pixels; the extra 1
    // covers the neighbour that linear filtering blends in. Length 5, scale 1.5 and 2 passes give
    // 8 + 1 = 9 per pass and 9 * 2 + 1 = 19 in all.
    const double perPass = std::ceil(double(length) * std::abs(double(scale))) + 1.0;
    return int(perPass) * std::max(passCount, 1) + 1;
}

// The order matters: glUniform calls act on the program in use, and the side textures must exist
// before the base class draws.
void GfxTensorFlowFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    // Without a program, or while rendering is blocked, nothing is uploaded or drawn.
    if (program == nullptr || renderingBlocked)
        return;
    const GfxContextScope contextScope;
    program->use();
    glUniform4f(program->getUniformLocation("tensorWindow"), window[0], window[1], window[2], window[3]);
    glUniform1i(program->getUniformLocation("tensorImageTexture"), 4);
    // Frees a texture still held from before, whose name the upload would otherwise overwrite.
    gfxDeleteTexture(tensorTexture);
    if (tensors != nullptr && tensors->data != nullptr)
        tensorTexture = gfxUploadTexture(4, tensors->data, tensors->width, tensors->height, GL_LINEAR);
    // Runs with the program in use and the context held, so an override can set uniforms directly.
    uploadSideTextures();
    GfxMultiPassTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
    // The base class has finished drawing by now, so the field texture is no longer needed.
    gfxDeleteTexture(tensorTexture);
}

//==================================================================================================
bool GfxAnisotropicSmooth::initWithTensors(const SxImageRgbaBytes* tensorImage, float newLength, float documentScale)
{
    // The single-pass setup. Weights fall linearly along the curve: length 3 gives 0.75, 0.5 and
    // 0.25 on each side and 1 at the centre, 4 in total.
    return build(anisotropicSmoothBody, tensorImage, newLength, documentScale, 1, false);
}

bool GfxEdgeFlow::initWithTensors(const SxImageRgbaBytes* tensorImage, float newLength, int passes, float documentScale)
{
    // The same body runs for each pass, so more passes smooth farther without a longer loop.
    return build(edgeFlowBody, tensorImage, newLength, documentScale, passes, true);
}

//==================================================================================================
void GfxEdgeFlowEdgeAware::Release::operator()(SxImageRgbaBytes* image) const
{
    // The image is given back through its own release call, not with delete.
    image->release();
}

GfxEdgeFlowEdgeAware::GfxEdgeFlowEdgeAware() = default;
GfxEdgeFlowEdgeAware::~GfxEdgeFlowEdgeAware() = default;

// The caller may drop both images after this returns, because the draws read the copies made here.
bool GfxEdgeFlowEdgeAware::initWithTensors(const SxImageRgbaBytes& tensorImage, const SxImageAlphaByte& edgeMap,
                                           float newLength, float newSigma, float documentScale)
{
    // The copy must exist before build, which stores a pointer to it.
    tensorCopy.reset(tensorImage.clone());
    edgeCopy.reset(new SxImageRgbaBytes(edgeMap.width, edgeMap.height));
    // Grey puts the edge value in every colour channel; the shader reads green.
    edgeCopy->setGreyFromAlpha(edgeMap);
    sigma = newSigma;
    const bool linked = build(edgeFlowEdgeAwareBody, tensorCopy.get(), newLength, documentScale, 1, true);
    const GfxContextScope contextScope;
    // A uniform keeps its value in the program object, so these are written once here and not at
    // every draw. The program has to be current for that.
    if (useProgramNow())
    {
        glUniform1f(program->getUniformLocation("SIGMA"), sigma);
        glUniform1f(program->getUniformLocation("tensorWidth"), float(tensorCopy->width));
        glUniform1f(program->getUniformLocation("tensorHeight"), float(tensorCopy->height));
    }
    return linked;
}

// Called from renderToTexture. The edge texture stays alive after the draw, so the one from the
// previous draw is deleted first.
void GfxEdgeFlowEdgeAware::uploadSideTextures()
{
    gfxDeleteTexture(edgeTexture);
    // Unit 5, because the direction field occupies unit 4.
    glUniform1i(program->getUniformLocation("edgeMap"), 5);
    if (edgeCopy != nullptr && edgeCopy->data != nullptr)
        edgeTexture = gfxUploadTexture(5, edgeCopy->data, edgeCopy->width, edgeCopy->height, GL_LINEAR);
}

void GfxEdgeFlowEdgeAware::deleteOutputTexture()
{
    // Deleting a texture needs a current context, and this can be called outside a draw.
    const GfxContextScope contextScope;
    gfxDeleteTexture(edgeTexture);
    GfxTensorFlowFilter::deleteOutputTexture();
}
