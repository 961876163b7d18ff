/*
 * Runs single-purpose colour, convolution and motion-blur filters from GLSL text, some held here
 * and some shared. An initialise method joins the text, hands it to inherited code that builds the
 * program, then fetches uniform locations and sets starting values, so it must run before the
 * setters that write uniforms. Some setters write to the program at once inside a context scope,
 * others stage a value by uniform name, and the luminance weights are stored and sent at render
 * time. The motion blur writes its length into the shader text, so another length needs another
 * program.
 */
#include "gpu/GfxColourFilters.h"

#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"

#include <cmath>

namespace
{
const char* const contrastFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform lowp float contrast;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(vec4((c.rgb - vec3(0.5)) * contrast + vec3(0.5), c.a));\n"
    "}\n";

// sRGB with the D65 white, the constants of the CPU conversion the sprite sheets use.
const char* const rgbToLabFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "highp float linearised(highp float c) { return c <= 0.0404482362771076 ? c / 12.92 : pow((c + 0.055) / 1.055, "
    "2.4); }\n"
    "highp float labF(highp float t) { return t >= 0.008856451679035631 ? pow(t, 1.0 / 3.0) : t * 7.787037037037037 + "
    "0.13793103448275862; }\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec3 l = vec3(linearised(c.r), linearised(c.g), linearised(c.b));\n"
    "    highp float x = dot(l, vec3(0.41239558896741424, 0.3575834307637148, 0.18049264738170157));\n"
    "    highp float y = dot(l, vec3(0.21258623078559555, 0.7151703037034108, 0.07220049864333623));\n"
    "    highp float z = dot(l, vec3(0.019297215491746945, 0.11918386458084854, 0.9504971251315798));\n"
    "    highp float fx = labF(x / 0.950456);\n"
    "    highp float fy = labF(y);\n"
    "    highp float fz = labF(z / 1.088754);\n"
    "    highp vec3 lab = vec3(116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));\n"
    "    highp vec3 bytes = vec3(lab.x * 2.55, lab.y + 128.0, lab.z + 128.0);\n"
    "    gl_FragColor = swizzleOut(vec4(clamp(floor(bytes + 0.5), 0.0, 255.0) / 255.0, c.a));\n"
    "}\n";

// Undoes the byte packing first, then the Lab curve, then the matrix. For bytes (255, 128, 128),
// fy = (100 + 16) / 116 = 1 and fx = fz = 1, so xyz is the white point and the output is white;
// for (0, 128, 128) fy is 0.1379, the linear branch gives 0 and the output is black. The branch
// limit 0.2069 is the cube root of the forward shader's 0.008856, so the two must change together.
// Colours outside sRGB are cut to 0..1 before companding.
const char* const labToRgbFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "highp float labFInverse(highp float t)\n"
    "{\n"
    "    return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) / 7.787037037037037;\n"
    "}\n"
    "highp float companded(highp float c) { return c <= 0.0031306684425005883 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) "
    "- 0.055; }\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec3 bytes = c.rgb * 255.0;\n"
    "    highp float fy = (bytes.x / 2.55 + 16.0) / 116.0;\n"
    "    highp float fx = fy + (bytes.y - 128.0) / 500.0;\n"
    "    highp float fz = fy - (bytes.z - 128.0) / 200.0;\n"
    "    highp vec3 xyz = vec3(0.950456 * labFInverse(fx), labFInverse(fy), 1.088754 * labFInverse(fz));\n"
    "    highp vec3 l = vec3(dot(xyz, vec3(3.2406, -1.5372, -0.4986)), dot(xyz, vec3(-0.9689, 1.8758, 0.0415)),\n"
    "                        dot(xyz, vec3(0.0557, -0.2040, 1.0570)));\n"
    "    l = clamp(l, 0.0, 1.0);\n"
    "    gl_FragColor = swizzleOut(vec4(companded(l.r), companded(l.g), companded(l.b), c.a));\n"
    "}\n";

// The clamp has to stand before the gamma step: saturation or contrast above 1 can push a channel
// below 0, and pow of a negative base is undefined in GLSL. The floor of 1.0e-4 keeps a gamma of 0
// from dividing by zero. Gamma 2 lifts 0.25 to 0.25 ^ 0.5 = 0.5.
const char* const saturateContrastGammaFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float saturateAmount;\n"
    "uniform highp float contrastAmount;\n"
    "uniform highp float gammaAmount;\n"
    "uniform highp vec3 CONVERSION_MATRIX;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec3 grey = vec3(dot(c.rgb, CONVERSION_MATRIX));\n"
    "    highp vec3 rgb = mix(grey, c.rgb, saturateAmount);\n"
    "    rgb = clamp((rgb - vec3(0.5)) * contrastAmount + vec3(0.5), 0.0, 1.0);\n"
    "    rgb = pow(rgb, vec3(1.0 / max(gammaAmount, 1.0e-4)));\n"
    "    gl_FragColor = swizzleOut(vec4(rgb, c.a));\n"
    "}\n";

// One-texel steps along (cosa, sina) from -HARD_CODED_LENGTH / 2 to +HARD_CODED_LENGTH / 2; the
// loop bound is a constant, as GLSL ES 1.00 wants.
const char* const motionBlurFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float texelWidthOffset;\n"
    "uniform highp float texelHeightOffset;\n"
    "uniform highp float cosa;\n"
    "uniform highp float sina;\n"
    "uniform highp float angle;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 stepAlong = vec2(cosa * texelWidthOffset, sina * texelHeightOffset);\n"
    "    highp vec4 sum = vec4(0.0);\n"
    "    highp float count = 0.0;\n"
    "    for (highp float i = -HARD_CODED_LENGTH * 0.5; i <= HARD_CODED_LENGTH * 0.5; i += 1.0)\n"
    "    {\n"
    "        sum += swizzleIn(texture2D(inputImageTexture, textureCoordinate + stepAlong * i));\n"
    "        count += 1.0;\n"
    "    }\n"
    "    gl_FragColor = swizzleOut(sum / count);\n"
    "}\n";

// The bodies call swizzleIn and swizzleOut without declaring them, and GLSL wants a function
// declared before its use, so the prefix comes first.
juce::String withPrefix(const char* body)
{
    return juce::String(gfxSwizzlePrefix) + body;
}

juce::String withColourLibrary(const juce::String& body)
{
    return juce::String(gfxSwizzlePrefix) + gfxColourSpaceLibrary + body;
}
} // namespace

//==================================================================================================
bool GfxColorConversion::initialise()
{
    return initWithFragmentShader(gfxPassThroughFragmentShader);
}

bool GfxRGBToLabColorConversion::initialise()
{
    return initWithFragmentShader(withPrefix(rgbToLabFragmentBody));
}

bool GfxLabToRGBColorConversion::initialise()
{
    return initWithFragmentShader(withPrefix(labToRgbFragmentBody));
}

//==================================================================================================
bool GfxContrastFilter::initialise()
{
    if (!initWithFragmentShader(withPrefix(contrastFragmentBody)))
        return false;
    // Must precede setContrast: OpenGL silently ignores a write to location -1, so the starting
    // value would be lost.
    contrastUniform = program->getUniformLocation("contrast");
    setContrast(2.0f);
    return true;
}

// The value is stored even when the program cannot be made current, so getContrast then reports a
// contrast the shader has not received.
void GfxContrastFilter::setContrast(float value)
{
    contrast = value;
    const GfxContextScope contextScope;
    if (useProgramNow())
        glUniform1f(contrastUniform, value);
}

//==================================================================================================
Gfx3x3ConvolutionFilter::Gfx3x3ConvolutionFilter()
{
    std::fill(std::begin(kernel), std::end(kernel), -1.0f);
}

// Replaces the constructor's -1 weights with the identity, in which index 4 is the centre of the
// row-by-row kernel. The reset happens whether or not the program links.
bool Gfx3x3ConvolutionFilter::initialise()
{
    const bool linked = initWithFragmentShader(gfx3x3ConvolutionFragmentShader);
    if (program != nullptr)
        convolutionMatrixUniform = program->getUniformLocation("convolutionMatrix");
    std::fill(std::begin(kernel), std::end(kernel), 0.0f);
    kernel[4] = 1.0f;
    return linked;
}

void Gfx3x3ConvolutionFilter::setConvolutionKernel(const float weights[9])
{
    std::copy(weights, weights + 9, kernel);
    const GfxContextScope contextScope;
    // OpenGL fills matrices column by column, so the top row of weights lands in
    // convolutionMatrix[0], the middle row in [1] and the bottom row in [2]. OpenGL ES 2.0 accepts
    // only GL_FALSE here.
    if (useProgramNow())
        glUniformMatrix3fv(convolutionMatrixUniform, 1, GL_FALSE, kernel);
}

//==================================================================================================
bool GfxSaturateContrastGamma::initialise()
{
    const bool linked = initWithShaders(gfxDefaultVertexShader, withColourLibrary(saturateContrastGammaFragmentBody));
    // Puts back the default weights, so custom ones have to be set after initialise.
    setLuminanceWeights(0.2125f, 0.7154f, 0.0721f);
    if (program != nullptr)
    {
        saturateAmountUniform = program->getUniformLocation("saturateAmount");
        contrastAmountUniform = program->getUniformLocation("contrastAmount");
        gammaAmountUniform = program->getUniformLocation("gammaAmount");
        conversionMatrixUniform = program->getUniformLocation("CONVERSION_MATRIX");
    }
    // Unchanged until told otherwise.
    setFloatUniform(1.0f, "saturateAmount");
    // Staged directly as a factor; going through setContrast(1) would add 1 and double the
    // contrast.
    setFloatUniform(1.0f, "contrastAmount");
    setFloatUniform(1.0f, "gammaAmount");
    return linked;
}

void GfxSaturateContrastGamma::setLuminanceWeights(float w0, float w1, float w2)
{
    luminanceWeights[0] = w0;
    luminanceWeights[1] = w1;
    luminanceWeights[2] = w2;
}

// Takes the factor itself, unlike setContrast and setGamma: 1 is neutral, 0 gives grey and values
// above 1 push colours away from grey.
void GfxSaturateContrastGamma::setSaturation(float value)
{
    setFloatUniform(value, "saturateAmount");
}

// Takes an offset from neutral: 0 stages 1 and changes nothing, 0.5 stages 1.5, and -1 stages 0,
// which turns every colour channel to 0.5.
void GfxSaturateContrastGamma::setContrast(float value)
{
    setFloatUniform(value + 1.0f, "contrastAmount");
}

void GfxSaturateContrastGamma::setGamma(float value)
{
    setFloatUniform(value + 1.0f, "gammaAmount");
}

void GfxSaturateContrastGamma::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    {
        const GfxContextScope contextScope;
        // setLuminanceWeights touches only the member array, so this write before the draw is what
        // brings new weights into the shader.
        if (useProgramNow())
            glUniform3f(conversionMatrixUniform, luminanceWeights[0], luminanceWeights[1], luminanceWeights[2]);
    }
    GfxTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
}

//==================================================================================================
juce::String GfxMotionBlur::fragmentShaderFor(float length)
{
    // A negative length is raised to 0, since a minus sign in the number would turn
    // "-HARD_CODED_LENGTH" into a decrement. Length 0 still takes one tap, so count is never 0.
    // Length 4 takes five taps from -2 to 2; length 5 takes six from -2.5 to 2.5, none of them at
    // the centre.
    const juce::String body =
        juce::String(motionBlurFragmentBody).replace("HARD_CODED_LENGTH", gfxShaderNumber(std::max(length, 0.0f), 2));
    return withColourLibrary(body);
}

bool GfxMotionBlur::initWithLength(float length)
{
    // Each length is its own program: the key carries the length.
    cacheKey = juce::String(getClassName()) + gfxShaderNumber(std::max(length, 0.0f), 2);
    const juce::String fragment = fragmentShaderFor(length);
    // The second pass blurs the first one's result along the same line. For length 2 each pass
    // weighs three taps equally, and together they weigh five positions 1, 2, 3, 2, 1 out of 9.
    const bool linked = initWithStages(gfxDefaultVertexShader, fragment, gfxDefaultVertexShader, fragment);
    locateInBothPrograms("angle", angleUniform, secondAngleUniform);
    setAngle(0.0f);
    setRepeatCount(1);
    return linked;
}

// Angles are in radians. The member keeps a as given while the shaders get -a: a quarter turn
// gives cosa 0 and sina -1, a step of one texel toward smaller y. Both programs need the same
// values, or the passes would smear in different directions.
void GfxMotionBlur::setAngle(float a)
{
    angle = a;
    const float turned = -a;
    setFloatUniform(std::cos(turned), "cosa");
    setFloatUniform(std::sin(turned), "sina");
    setFloatUniform(turned, "angle");
    setSecondFloatUniform(std::cos(turned), "cosa");
    setSecondFloatUniform(std::sin(turned), "sina");
    setSecondFloatUniform(turned, "angle");
}

void GfxMotionBlur::setupForSize(GfxSize size)
{
    setEqualStepsInBothPasses(size);
}

void GfxMotionBlur::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    // setRepeatCount stores any number, so zero and negative counts are raised to one here.
    renderRepeatedly(std::max(repeatCount, 1), vertices, textureCoordinates, texture);
}
