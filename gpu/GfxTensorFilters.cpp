#include "gpu/GfxTensorFilters.h"

#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"

// The 16-bit form of one tensor component v (|v| <= 1/sqrt(2) for gradients of values in 0..1):
// U = round(32768 + v * 46000), high byte in one channel and low byte in the next. Zero is stored
// exactly, so a flat area decodes to the zero vector.
#define GFX_TENSOR_CODING                                                                                              \
    "vec4 encodeTensor(vec2 v)\n"                                                                                      \
    "{\n"                                                                                                              \
    "    vec2 u = floor(clamp(32768.0 + v * 46000.0, 0.0, 65535.0) + 0.5);\n"                                          \
    "    u = min(u, 65535.0);\n"                                                                                       \
    "    vec2 high = floor(u / 256.0);\n"                                                                              \
    "    vec2 low = u - high * 256.0;\n"                                                                               \
    "    return vec4(high.x, low.x, high.y, low.y) / 255.0;\n"                                                         \
    "}\n"                                                                                                              \
    "vec2 decodeTensor(vec4 t)\n"                                                                                      \
    "{\n"                                                                                                              \
    "    vec2 u = (vec2(t.r, t.b) * 256.0 + vec2(t.g, t.a)) * 255.0;\n"                                                \
    "    return (u - 32768.0) / 46000.0;\n"                                                                            \
    "}\n"

const char* const gfxFourNeighbourVertexShader =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n"
    "varying highp vec2 textureCoordinate0;\n"
    "varying highp vec2 textureCoordinate1;\n"
    "varying highp vec2 textureCoordinate2;\n"
    "varying highp vec2 textureCoordinate3;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = position;\n"
    "    textureCoordinate0 = inputTextureCoordinate.xy + vec2(-texelWidth, 0.0);\n"
    "    textureCoordinate1 = inputTextureCoordinate.xy + vec2(texelWidth, 0.0);\n"
    "    textureCoordinate2 = inputTextureCoordinate.xy + vec2(0.0, texelHeight);\n"
    "    textureCoordinate3 = inputTextureCoordinate.xy + vec2(0.0, -texelHeight);\n"
    "}\n";

// The seven tap positions the seven-tap vertex shader hands to the tensor blur.
#define SEVEN_TAP_VARYINGS                                                                                             \
    "varying highp vec2 TextCoordOut0;\n"                                                                              \
    "varying highp vec2 TextCoordOut1;\n"                                                                              \
    "varying highp vec2 TextCoordOut2;\n"                                                                              \
    "varying highp vec2 TextCoordOut3;\n"                                                                              \
    "varying highp vec2 TextCoordOut4;\n"                                                                              \
    "varying highp vec2 TextCoordOut5;\n"                                                                              \
    "varying highp vec2 TextCoordOut6;\n"

const char* const gfxSevenTapVertexShader =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "uniform highp float texelWidthOffset;\n"
    "uniform highp float texelHeightOffset;\n"
    "uniform highp float blurSpread;\n" SEVEN_TAP_VARYINGS "void main()\n"
    "{\n"
    "    gl_Position = position;\n"
    "    vec2 tapStep = vec2(texelWidthOffset * blurSpread, texelHeightOffset * blurSpread);\n"
    "    TextCoordOut0 = inputTextureCoordinate.xy - 3.0 * tapStep;\n"
    "    TextCoordOut1 = inputTextureCoordinate.xy - 2.0 * tapStep;\n"
    "    TextCoordOut2 = inputTextureCoordinate.xy - tapStep;\n"
    "    TextCoordOut3 = inputTextureCoordinate.xy;\n"
    "    TextCoordOut4 = inputTextureCoordinate.xy + tapStep;\n"
    "    TextCoordOut5 = inputTextureCoordinate.xy + 2.0 * tapStep;\n"
    "    TextCoordOut6 = inputTextureCoordinate.xy + 3.0 * tapStep;\n"
    "}\n";

// Luminance of the colour (the sample through swizzleIn), differences to the four neighbours,
// and the orientation vector at twice the gradient's angle with the gradient's length.
const char* const gfxGetTensorsFragmentBody =
    GFX_TENSOR_CODING "uniform sampler2D inputImageTexture;\n"
                      "varying highp vec2 textureCoordinate0;\n"
                      "varying highp vec2 textureCoordinate1;\n"
                      "varying highp vec2 textureCoordinate2;\n"
                      "varying highp vec2 textureCoordinate3;\n"
                      "float luminanceAt(vec2 c)\n"
                      "{\n"
                      "    return dot(swizzleIn(texture2D(inputImageTexture, c)).rgb, vec3(0.299, 0.587, 0.114));\n"
                      "}\n"
                      "void main()\n"
                      "{\n"
                      "    float gx = (luminanceAt(textureCoordinate1) - luminanceAt(textureCoordinate0)) * 0.5;\n"
                      "    float gy = (luminanceAt(textureCoordinate2) - luminanceAt(textureCoordinate3)) * 0.5;\n"
                      "    float magnitude = sqrt(gx * gx + gy * gy);\n"
                      "    vec2 v = magnitude > 0.0 ? vec2(gx * gx - gy * gy, 2.0 * gx * gy) / magnitude : vec2(0.0);\n"
                      "    gl_FragColor = encodeTensor(v);\n"
                      "}\n";

// Linear filtering of 8-bit textures may round between texels, which would tear the two bytes of a
// value apart: each tap fetches the two texels around it at their centres and interpolates after
// decoding. Only one of the two offsets is non-zero in a pass.
const char* const gfxBlurTensorsFragmentBody =
    GFX_TENSOR_CODING "uniform sampler2D inputImageTexture;\n"
                      "uniform highp float texelWidthOffset;\n"
                      "uniform highp float texelHeightOffset;\n" SEVEN_TAP_VARYINGS "vec2 tensorAt(highp vec2 c)\n"
                      "{\n"
                      "    highp vec2 tapStep = vec2(texelWidthOffset, texelHeightOffset);\n"
                      "    highp float stepLength = texelWidthOffset + texelHeightOffset;\n"
                      "    highp float along = dot(c, tapStep) / (stepLength * stepLength);\n"
                      "    highp float first = floor(along - 0.5);\n"
                      "    highp float fraction = along - 0.5 - first;\n"
                      "    highp vec2 centre = c - tapStep * (along - (first + 0.5));\n"
                      "    vec2 a = decodeTensor(texture2D(inputImageTexture, centre));\n"
                      "    vec2 b = decodeTensor(texture2D(inputImageTexture, centre + tapStep));\n"
                      "    return mix(a, b, fraction);\n"
                      "}\n"
                      "void main()\n"
                      "{\n"
                      "    vec2 sum = tensorAt(TextCoordOut0) + tensorAt(TextCoordOut1) + tensorAt(TextCoordOut2)\n"
                      "             + tensorAt(TextCoordOut3) + tensorAt(TextCoordOut4) + tensorAt(TextCoordOut5)\n"
                      "             + tensorAt(TextCoordOut6);\n"
                      "    gl_FragColor = encodeTensor(sum / 7.0);\n"
                      "}\n";

// The gradient's orientation is half the angle of the averaged vector; strokes run across it. A
// small constant vector is added first: it decides the direction only where the picture has
// hardly any structure (less than a grey level over five pixels), so such areas lean to one calm
// diagonal instead of following noise, and the zero vector never reaches atan.
const char* const gfxGetTensorsAngleFragmentBody = GFX_TENSOR_CODING
    "uniform sampler2D inputImageTexture;\n"
    "varying vec2 textureCoordinate;\n"
    "void main()\n"
    "{\n"
    "    vec2 v = decodeTensor(texture2D(inputImageTexture, textureCoordinate)) + vec2(0.0, 0.0008);\n"
    "    float gradientAngle = dot(v, v) > 1.0e-14 ? 0.5 * atan(v.y, v.x) : 0.7853982;\n"
    "    float strokeAngle = gradientAngle + 1.5707963;\n"
    "    vec2 d = vec2(cos(strokeAngle), sin(strokeAngle));\n"
    "    gl_FragColor = swizzleOut(vec4(0.5 + 0.5 * d.x, 0.5 + 0.5 * d.y, 0.5 - 0.5 * d.x, 0.5 - 0.5 * d.y));\n"
    "}\n";

//==================================================================================================
bool GfxGetTensors::initialise()
{
    return initWithShaders(gfxFourNeighbourVertexShader, juce::String(gfxSwizzlePrefix) + gfxGetTensorsFragmentBody);
}

//==================================================================================================
bool GfxBlurTensors::initialise()
{
    const juce::String fragment = juce::String(gfxSwizzlePrefix) + gfxBlurTensorsFragmentBody;
    const bool linked = initWithStages(gfxSevenTapVertexShader, fragment, gfxSevenTapVertexShader, fragment);
    locateInBothPrograms("blurSpread", blurSpreadUniform, secondBlurSpreadUniform);
    setBlurSpread(1.0f);
    return linked;
}

void GfxBlurTensors::setBlurSpread(float value)
{
    blurSpread = value;
    const GfxContextScope contextScope;
    if (program != nullptr)
    {
        program->use();
        glUniform1f(blurSpreadUniform, value);
    }
    if (secondProgram != nullptr)
    {
        secondProgram->use();
        glUniform1f(secondBlurSpreadUniform, value);
    }
}

void GfxBlurTensors::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    GfxTwoPassTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
    for (int run = 1; run < passCount; ++run)
        GfxTwoPassTextureSamplingFilter::renderToTexture(vertices, textureCoordinatesForRotation(0),
                                                         secondOutputTexture);
}

//==================================================================================================
bool GfxGetTensorsAngle::initialise()
{
    useProgramCache = true;
    return initWithShaders(gfxDefaultVertexShader, juce::String(gfxSwizzlePrefix) + gfxGetTensorsAngleFragmentBody);
}
