/*
 * Smooths colours along the streamlines of a direction field derived from a tensor image. The
 * processor turns the tensors into a picture of direction vectors, and the shader walks along them
 * from each pixel, averaging the colours it meets. One filter makes several passes, each with the
 * field for another angle, and adds up their shares; the other walks once and turns the directions
 * in the shader. Sigma and length factor set the walk's length, which is written into the shader
 * text and so also into the program's cache key. Setup must come before rendering, and the
 * multi-pass filter also needs setSource.
 */
#include "gpu/GfxLineIntegralFilters.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageRgbaFloat.h"
#include "foundation/SxParallel.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"
#include "gpu/GfxTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
// Upper limit for the number of steps, and so for the shader's loop.
constexpr float maximumWalkBound = 256.0f;

// A direction texel holds x in A and y in R, 128 meaning 0 and a unit of 64; after swizzleIn the
// direction is ((a - 0.5) * 4, (r - 0.5) * 4), so a unit direction arrives about 1.1 long.
#define GFX_DIRECTION_TEXEL                                                                                            \
    "uniform sampler2D tensorImageTexture;\n"                                                                          \
    "highp vec2 directionTexel(highp vec2 p)\n"                                                                        \
    "{\n"                                                                                                              \
    "    highp vec4 t = swizzleIn(texture2D(tensorImageTexture, p));\n"                                                \
    "    return vec2((t.a - 0.5) * 4.0, (t.r - 0.5) * 4.0);\n"                                                         \
    "}\n"

// The streamline from the pixel: as many steps as the mask-scaled length allows within the loop
// bound, averaging the colours it passes. Each filter defines directionAt before it.
#define GFX_STREAMLINE_WALK                                                                                            \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform highp float gauss_prec;\n"                                                                                \
    "highp vec3 walkAverage(sampler2D colours)\n"                                                                      \
    "{\n"                                                                                                              \
    "    highp vec2 here = directionAt(textureCoordinate);\n"                                                          \
    "    highp float n = sqrt(0.000001 + dot(here, here));\n"                                                          \
    "    highp float mask = swizzleIn(texture2D(colours, textureCoordinate)).a;\n"                                     \
    "    highp float walkLength = max(gauss_prec * n * mask, 1.0);\n"                                                  \
    "    highp vec2 texel = vec2(texelWidth, texelHeight);\n"                                                          \
    "    highp vec2 p = textureCoordinate;\n"                                                                          \
    "    highp vec3 sum = vec3(0.0);\n"                                                                                \
    "    highp float count = 0.0;\n"                                                                                   \
    "    for (highp float l = 0.0; l < HARD_CODED_LENGTH; l += 1.0)\n"                                                 \
    "    {\n"                                                                                                          \
    "        if (l >= walkLength)\n"                                                                                   \
    "            break;\n"                                                                                             \
    "        highp vec2 d = directionAt(p);\n"                                                                         \
    "        sum += swizzleIn(texture2D(colours, p)).rgb;\n"                                                           \
    "        count += 1.0;\n"                                                                                          \
    "        p += d * texel;\n"                                                                                        \
    "    }\n"                                                                                                          \
    "    return sum / count;\n"                                                                                        \
    "}\n"

// Each pass adds its average divided by the number of passes to what inputImageTexture holds; with
// 4 passes each contributes a quarter. The walk always reads srcImageTexture, the untouched
// source, so later passes do not smooth what earlier ones already smoothed. Alpha gains 1 with
// every pass.
const char* const multiPassBody = GFX_DIRECTION_TEXEL
    "highp vec2 directionAt(highp vec2 p)\n"
    "{\n"
    "    return directionTexel(p);\n"
    "}\n" GFX_STREAMLINE_WALK "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D srcImageTexture;\n"
    "uniform int totalPasses;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 previous = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(previous + vec4(walkAverage(srcImageTexture) / float(totalPasses), 1.0));\n"
    "}\n";

// The angle is applied to each direction after sampling, in radians. Turning keeps a vector's
// length, so the length of a step does not depend on the angle.
const char* const singlePassBody =
    GFX_DIRECTION_TEXEL "uniform highp float startAngle;\n"
                        "highp vec2 directionAt(highp vec2 p)\n"
                        "{\n"
                        "    highp vec2 d = directionTexel(p);\n"
                        "    highp float c = cos(startAngle);\n"
                        "    highp float s = sin(startAngle);\n"
                        "    return vec2(d.x * c + d.y * s, -d.x * s + d.y * c);\n"
                        "}\n" GFX_STREAMLINE_WALK "uniform sampler2D inputImageTexture;\n"
                        "void main()\n"
                        "{\n"
                        "    gl_FragColor = swizzleOut(vec4(walkAverage(inputImageTexture), 1.0));\n"
                        "}\n";
#undef GFX_STREAMLINE_WALK
#undef GFX_DIRECTION_TEXEL

// Without a tensor image a filter has no directions to walk: its set-up fails.
bool hasTensors(const SxImageRgbaFloat* tensors)
{
    return tensors != nullptr && tensors->data != nullptr;
}

float usableSigma(float sigma)
{
    // Keeps the square root in walkPrecision from seeing a negative or non-finite sigma; such
    // values count as 0 and give the shortest walk.
    return std::isfinite(sigma) ? std::max(sigma, 0.0f) : 0.0f;
}

// sqrt(2 sigma) x length factor, the walk's length in steps before the mask scales it.
float walkPrecision(float sigma, float lengthFactor)
{
    // Sigma 8 with length factor 2 gives sqrt(16) x 2 = 8 steps. A negative length factor makes
    // the product negative, and the clamp below turns it into 0.
    const float precision = std::sqrt(2.0f * usableSigma(sigma)) * gfxFiniteOr(lengthFactor, 1.0f);
    return std::clamp(gfxFiniteOr(precision, 0.0f), 0.0f, maximumWalkBound);
}

juce::String fragmentFor(const char* body, float sigma, float lengthFactor)
{
    // The bound goes in as text because GLSL ES 1.00 guarantees only loops whose limit is a
    // constant expression; a uniform would not do.
    return juce::String(gfxSwizzlePrefix) +
           juce::String(body).replace("HARD_CODED_LENGTH", GfxStreamlineWalk::boundText(sigma, lengthFactor));
}

uint8_t directionByte(float value)
{
    // Truncation toward zero, negative values and NaN giving 0.
    if (!(value > 0.0f))
        return 0;
    // The upper limit comes before the conversion, since converting a float beyond the byte's
    // range is undefined.
    return uint8_t(std::min(value, 255.0f));
}
} // namespace

//==================================================================================================
SxImageRgbaBytes* buildTensorDirectionImage(const SxImageRgbaFloat& tensors, float angleDegrees)
{
    // The angle arrives in degrees here, unlike the startAngle uniform, which the shader uses as
    // radians.
    const float t = float(double(angleDegrees) * 3.14159265358979323846 / 180.0);
    const float c = std::cos(t);
    const float s = std::sin(t);
    // The caller owns the returned picture. It is returned even if its buffer could not be
    // allocated, so callers test data as well as the pointer.
    auto* image = new SxImageRgbaBytes(tensors.width, tensors.height);
    if (image->data == nullptr || tensors.data == nullptr)
        return image;
    const int width = tensors.width;
    // Each band writes only its own rows and just reads the tensors, so the bands need no locking.
    sxParallelBands(tensors.height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            const float* tensor = tensors.getLinePointer(y);
                            uint8_t* out = image->getLinePointer(y);
                            for (int x = 0; x < width; ++x, tensor += 4, out += 4)
                            {
                                // The symmetric tensor's three values lie in floats 1 to 3; float
                                // 0 is not read.
                                const float xx = tensor[1], xy = tensor[2], yy = tensor[3];
                                // Multiplies the tensor by the unit vector (c, s). At 0 degrees
                                // the result is (xx, xy), at 90 degrees (xy, yy), so each angle
                                // pulls the walk along another projection of the same tensor.
                                const float l = xx * c + xy * s;
                                const float h = yy * s + xy * c;
                                // Scales the vector to length 1.1 whatever the tensor's strength.
                                // The small constant avoids dividing by zero: an all-zero tensor
                                // gives the neutral bytes 128, 128.
                                const float m = 1.1f / std::sqrt(l * l + 0.00001f + h * h);
                                // A tensor with xx = 1 and the rest 0 at angle 0 gives 1.1 x 64 +
                                // 128 = 198 here and 128 below. The shader reads 198 back as (198
                                // / 255 - 0.5) x 4, about 1.11.
                                out[0] = directionByte(m * l * 64.0f + 128.0f);
                                out[1] = directionByte(m * h * 64.0f + 128.0f);
                            }
                        }
                    });
    return image;
}

float GfxStreamlineWalk::boundFor(float sigma, float lengthFactor)
{
    // At least 1, so that the shader's loop runs once and its division by the count never divides
    // by zero.
    return std::max(walkPrecision(sigma, lengthFactor), 1.0f);
}

juce::String GfxStreamlineWalk::boundText(float sigma, float lengthFactor)
{
    // Four decimals keep the bound's value; the loop compares float steps against it.
    juce::String text = gfxShaderNumber(double(boundFor(sigma, lengthFactor)), 4);
    // Trailing zeros go, but one digit stays after the point: 8.5000 becomes 8.5 and 8.0000
    // becomes 8.0. A bare 8 would be an int, which GLSL ES 1.00 does not compare with a float.
    while (text.endsWithChar('0') && !text.endsWith(".0"))
        text = text.dropLastCharacters(1);
    return text;
}

int GfxStreamlineWalk::reachFor(float sigma, float lengthFactor)
{
    // A decoded direction has components of at most 2, so a step covers at most 2 x sqrt(2), just
    // under 2.8285 pixels. A bound of 8 gives 23 pixels, and with the 2 added 25.
    const double steps = std::ceil(double(boundFor(sigma, lengthFactor)));
    return int(std::ceil(steps * 2.8285)) + 2;
}

//==================================================================================================
int GfxAnisotropic::passesFor(float angleStep)
{
    // Zero, negative and non-finite steps mean a single pass.
    if (!(angleStep > 0.0f) || !std::isfinite(angleStep))
        return 1;
    // A step of 45 gives 8 passes, 100 gives 3, and 500 would give 0 but is raised to 1. The inner
    // minimum keeps the quotient of a tiny step within int range before the conversion.
    return std::clamp(int(std::min(360.0 / double(angleStep), 360.0)), 1, 360);
}

float GfxAnisotropic::stepFor(float angleStep)
{
    if (!(angleStep > 0.0f) || !std::isfinite(angleStep))
        return 360.0f;
    // Matches the limit of 360 passes: a step of 0.5 becomes 360 passes of 1 degree, which still
    // cover one full turn.
    return std::max(angleStep, 1.0f);
}

bool GfxAnisotropic::setup(const SxImageRgbaFloat* tensorImage, float newSigma, float, float newAngleStep,
                           float newLengthFactor)
{
    tensors = tensorImage;
    sigma = usableSigma(newSigma);
    angleStep = stepFor(newAngleStep);
    lengthFactor = gfxFiniteOr(newLengthFactor, 1.0f);
    const int passes = passesFor(newAngleStep);

    // The bound is written into the text: every bound is its own program.
    useProgramCache = true;
    replaceCachedProgram = true;
    // Only the bound changes the text, so only the bound is in the key; the number of passes and
    // the exact length are uniforms.
    cacheKey = "GfxAnisotropic_" + GfxStreamlineWalk::boundText(sigma, lengthFactor);
    const bool linked =
        initWithShadersAndPasses(gfxDefaultVertexShader, fragmentFor(multiPassBody, sigma, lengthFactor), passes);
    // The sampler units must agree with the uploads: the source goes to unit 3 and the directions
    // to unit 4.
    setIntegerUniform(3, "srcImageTexture");
    setIntegerUniform(4, "tensorImageTexture");
    setIntegerUniform(passes, "totalPasses");
    setFloatUniform(walkPrecision(sigma, lengthFactor), "gauss_prec");
    // Uniforms are set either way, but the caller learns here that the filter cannot work without
    // directions.
    return linked && hasTensors(tensors);
}

void GfxAnisotropic::setSource(const uint8_t* pixels, int width, int height)
{
    // Only the pointer is stored, and each render uploads from it, so the pixels must stay valid
    // until the last render is done.
    sourcePixels = pixels;
    sourceWidth = width;
    sourceHeight = height;
}

SxImageRgbaBytes* GfxAnisotropic::buildDirectionImage(float angleDegrees) const
{
    // The caller owns the picture; without tensors there is none.
    return tensors == nullptr ? nullptr : buildTensorDirectionImage(*tensors, angleDegrees);
}

void GfxAnisotropic::beforePass(int pass)
{
    // The previous pass's directions go first, so at most one direction texture is held at a time.
    gfxDeleteTexture(tensorTexture);
    SxOwned<SxImageRgbaBytes> directions(buildDirectionImage(float(pass) * angleStep));
    if (directions != nullptr && directions->data != nullptr)
        tensorTexture = gfxUploadTexture(4, directions->data, directions->width, directions->height, GL_LINEAR);
    // Puts the source back on its unit for this pass, whatever the upload above left active.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
}

void GfxAnisotropic::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    if (renderingBlocked || program == nullptr)
        return;
    const GfxContextScope contextScope;
    // A texture left from an earlier render is dropped before its handle is overwritten.
    gfxDeleteTexture(sourceTexture);
    if (sourcePixels != nullptr && sourceWidth > 0 && sourceHeight > 0)
        sourceTexture = gfxUploadTexture(3, sourcePixels, sourceWidth, sourceHeight, GL_LINEAR);
    GfxMultiPassTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
    // Waits until the passes have been drawn before the textures they read are deleted.
    glFinish();
    gfxDeleteTexture(tensorTexture);
    gfxDeleteTexture(sourceTexture);
}

void GfxAnisotropic::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    gfxDeleteTexture(tensorTexture);
    gfxDeleteTexture(sourceTexture);
    GfxMultiPassTextureSamplingFilter::deleteOutputTexture();
}

//==================================================================================================
bool GfxAnisotropicSinglePass::setup(const SxImageRgbaFloat* tensorImage, float sigma, float, float lengthFactor,
                                     float startAngle)
{
    tensors = tensorImage;
    sigma = usableSigma(sigma);
    lengthFactor = gfxFiniteOr(lengthFactor, 1.0f);
    useProgramCache = true;
    replaceCachedProgram = true;
    // The class name in the key keeps this program apart from the multi-pass one, whose text
    // differs at the same bound.
    cacheKey = "GfxAnisotropicSinglePass_" + GfxStreamlineWalk::boundText(sigma, lengthFactor);
    const bool linked = initWithShaders(gfxDefaultVertexShader, fragmentFor(singlePassBody, sigma, lengthFactor));
    // Unit 3 is free for the directions here because this filter walks over its ordinary input and
    // has no separate source texture.
    setIntegerUniform(3, "tensorImageTexture");
    setFloatUniform(walkPrecision(sigma, lengthFactor), "gauss_prec");
    setFloatUniform(gfxFiniteOr(startAngle, 0.0f), "startAngle");
    return linked && hasTensors(tensors);
}

SxImageRgbaBytes* GfxAnisotropicSinglePass::buildDirectionImage(float angleDegrees) const
{
    return tensors == nullptr ? nullptr : buildTensorDirectionImage(*tensors, angleDegrees);
}

void GfxAnisotropicSinglePass::createOutputTexture()
{
    GfxTextureSamplingFilter::createOutputTexture();
    const GfxContextScope contextScope;
    // Nearest sampling makes whatever reads the output get stored pixels instead of blends of
    // neighbours.
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GfxAnisotropicSinglePass::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    if (renderingBlocked || program == nullptr)
        return;
    const GfxContextScope contextScope;
    gfxDeleteTexture(tensorTexture);
    // The field is built for angle 0, and startAngle turns the finished directions in the shader.
    // This differs from the multi-pass filter, where the angle enters before the tensor is
    // applied.
    SxOwned<SxImageRgbaBytes> directions(buildDirectionImage(0.0f));
    if (directions != nullptr && directions->data != nullptr)
        tensorTexture = gfxUploadTexture(3, directions->data, directions->width, directions->height, GL_LINEAR);
    GfxTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
    glFinish();
    gfxDeleteTexture(tensorTexture);
}

void GfxAnisotropicSinglePass::deleteOutputTexture()
{
    // The context must be current before the texture is deleted, so the scope comes first.
    const GfxContextScope contextScope;
    gfxDeleteTexture(tensorTexture);
    GfxTextureSamplingFilter::deleteOutputTexture();
}
