/*
 * Smooths images while keeping edges: each output pixel is a weighted mean of its neighbours, with
 * weights that fall with distance and with the difference from the centre pixel.
 * GfxBilateralFilter uses a one-directional shader in two stages, while the single-pass shaders
 * sample a square grid and may be run several times. The setters store a value and send it to the
 * shader at once; the cartoon variants send their uniforms again before each pass. getReach
 * derives from the stored values how far away input can affect an output pixel.
 */
#include "gpu/GfxBilateralFilters.h"

#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"

#include <algorithm>
#include <cmath>

namespace
{
// Must equal the literal loop bounds in the shader below. GLSL ES 2 wants constant loop bounds, so
// the shader steps through all 129 offsets and skips those beyond radius: radius 5 leaves 11 taps,
// and a radius above 64 adds none.
constexpr int maxSeparableRadius = 64;

// 2 pi 18^2: the spatial Gaussian's normalisation (it cancels in the mean, kept for the weights'
// scale). A range sigma of 0 or less would divide by zero: it is held at a tiny positive value.
const char* const separableFragmentShader =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float texelWidthOffset;\n"
    "uniform highp float texelHeightOffset;\n"
    "uniform highp float radius;\n"
    "uniform highp float range_sigma;\n"
    "uniform highp float blurMultiply;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 centre = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec2 stepAlong = vec2(texelWidthOffset, texelHeightOffset) * blurMultiply;\n"
    "    highp float rs = max(range_sigma, 1.0e-4);\n"
    "    highp vec3 sum = vec3(0.0);\n"
    "    highp vec3 weights = vec3(0.0);\n"
    "    for (int k = -64; k <= 64; ++k)\n"
    "    {\n"
    "        highp float i = float(k);\n"
    "        if (abs(i) > radius)\n"
    "            continue;\n"
    "        highp vec3 w = swizzleIn(texture2D(inputImageTexture, textureCoordinate + stepAlong * i)).rgb;\n"
    "        highp vec3 d = centre.rgb - w;\n"
    "        highp vec3 kw = exp(-(i * i) / 648.0) / 2035.7520395 * exp(-(d * d) / (rs * rs));\n"
    "        sum += kw * w;\n"
    "        weights += kw;\n"
    "    }\n"
    "    gl_FragColor = swizzleOut(vec4(sum / max(weights, vec3(1.0e-30)), 1.0));\n"
    "}\n";

// Both offsets run from -12.5 to 12.5, which makes 26 by 26 = 676 fetches per pixel, spread by
// blurMultiply. The weight is worked out per colour channel, so a step in red alone holds back the
// mixing of red but not of green or blue. Output alpha is 1.
const char* const singlePassFragmentShader =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n"
    "uniform highp float radius;\n"
    "uniform highp float range_sigma;\n"
    "uniform highp float blurMultiply;\n"
    "uniform int filterPass;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 centre = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec2 texel = vec2(texelWidth, texelHeight) * blurMultiply;\n"
    "    highp float rs = max(range_sigma, 1.0e-4);\n"
    "    highp vec3 sum = vec3(0.0);\n"
    "    highp vec3 weights = vec3(0.0);\n"
    "    for (highp float i = -12.5; i <= 12.5; i += 1.0)\n"
    "    {\n"
    "        for (highp float j = -12.5; j <= 12.5; j += 1.0)\n"
    "        {\n"
    "            highp vec3 w = swizzleIn(texture2D(inputImageTexture, textureCoordinate + vec2(i, j) * texel)).rgb;\n"
    "            highp vec3 d = centre.rgb - w;\n"
    "            highp vec3 kw = exp(-(i * i + j * j) / 648.0) / 2035.7520395 * exp(-(d * d) / (rs * rs));\n"
    "            sum += kw * w;\n"
    "            weights += kw;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = swizzleOut(vec4(sum / max(weights, vec3(1.0e-30)), 1.0));\n"
    "}\n";

const char* const edgeFragmentShader =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n"
    "uniform highp float radius;\n"
    "uniform highp float range_sigma;\n"
    "uniform highp float blurMultiply;\n"
    "uniform int filterPass;\n"
    "highp float normpdf(highp float x, highp float sigma) { return 0.39894 * exp(-0.5 * x * x / (sigma * sigma)) / "
    "sigma; }\n"
    "void main()\n"
    "{\n"
    "    highp vec4 centre = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp vec2 texel = vec2(texelWidth, texelHeight) * blurMultiply;\n"
    "    highp float rs = max(range_sigma, 1.0e-4);\n"
    "    highp float rangeNorm = 1.0 / normpdf(0.0, rs);\n"
    "    highp vec3 sum = vec3(0.0);\n"
    "    highp float weights = 0.0;\n"
    "    for (highp float i = -12.5; i <= 12.5; i += 1.0)\n"
    "    {\n"
    "        for (highp float j = -12.5; j <= 12.5; j += 1.0)\n"
    "        {\n"
    "            highp vec4 w = swizzleIn(texture2D(inputImageTexture, textureCoordinate + vec2(i, j) * texel));\n"
    "            highp float factor = normpdf(w.a - centre.a, rs) * rangeNorm * normpdf(j, 10.0) * normpdf(i, 10.0);\n"
    "            sum += factor * w.rgb;\n"
    "            weights += factor;\n"
    "        }\n"
    "    }\n"
    "    highp vec3 mean = sum / max(weights, 1.0e-30);\n"
    "    gl_FragColor = swizzleOut(vec4(min(mean, centre.rgb), centre.a));\n"
    "}\n";
} // namespace

//==================================================================================================
bool GfxBilateralFilter::initialise()
{
    const juce::String fragment = juce::String(gfxSwizzlePrefix) + separableFragmentShader;
    // Both stages share one shader; the direction of each comes from its texel offset uniforms.
    const bool linked = initWithStages(gfxDefaultVertexShader, fragment, gfxDefaultVertexShader, fragment);
    // The defaults follow the program setup because uniform locations exist only in a linked
    // program.
    setRadius(5.0f);
    setBlurMultiply(1.0f);
    return linked;
}

// Uniform values belong to a program, so each has to receive the value, or the two stages would
// filter differently. A program that was not created is passed over, and GL ignores a location of
// -1. The last program set here stays in use.
void GfxBilateralFilter::setInBoth(const char* name, float value)
{
    const GfxContextScope contextScope;
    if (program != nullptr)
    {
        program->use();
        glUniform1f(program->getUniformLocation(name), value);
    }
    if (secondProgram != nullptr)
    {
        secondProgram->use();
        glUniform1f(secondProgram->getUniformLocation(name), value);
    }
}

void GfxBilateralFilter::setRadius(float value)
{
    // Truncated before it is stored and sent, so the shader and getReach work with the same whole
    // number: 5.9 counts as 5.
    radius = int(value);
    setInBoth("radius", float(radius));
}

void GfxBilateralFilter::setRangeSigma(float sigma)
{
    rangeSigma = sigma;
    // The member keeps the caller's sigma and only the uniform is scaled: 0 gives 0.005 and 1
    // gives 0.095.
    setInBoth("range_sigma", sigma * 0.09f + 0.005f);
}

void GfxBilateralFilter::setBlurMultiply(float factor)
{
    blurMultiply = factor;
    setInBoth("blurMultiply", factor);
}

int GfxBilateralFilter::getReach() const noexcept
{
    // Two passes, each reaching radius taps apart by the blur multiply, plus one texel of linear
    // filtering each.
    const int taps = std::clamp(radius, 0, maxSeparableRadius);
    // Radius 5 at multiply 1 gives 2 * (5 + 1) = 12. Radius 100 at 1.5 is held at 64 taps, so 2 *
    // (96 + 1) = 194. The absolute value is taken because a negative multiply mirrors the taps but
    // reaches as far.
    return 2 * (int(std::ceil(double(taps) * std::abs(double(blurMultiply)))) + 1);
}

//==================================================================================================
bool GfxSinglePassBilateralFilter::initialise()
{
    const bool linked =
        initWithShadersAndPasses(gfxDefaultVertexShader, juce::String(gfxSwizzlePrefix) + fragmentShaderText(), 1);
    currentPass = 0;
    radius = 5;
    setUniformNow("radius", 5.0f);
    setBlurMultiply(1.0f);
    return linked;
}

juce::String GfxSinglePassBilateralFilter::fragmentShaderText() const
{
    return singlePassFragmentShader;
}

// When the program cannot be put in use nothing is sent, though the calling setter has already
// stored its value.
void GfxSinglePassBilateralFilter::setUniformNow(const char* name, float value)
{
    const GfxContextScope contextScope;
    if (useProgramNow())
        glUniform1f(program->getUniformLocation(name), value);
}

void GfxSinglePassBilateralFilter::setRangeSigma(float sigma)
{
    rangeSigma = sigma;
    setUniformNow("range_sigma", rangeSigmaUniformFor(sigma));
}

void GfxSinglePassBilateralFilter::setRadius(float value)
{
    radius = int(value);
    setUniformNow("radius", float(radius));
}

void GfxSinglePassBilateralFilter::setBlurMultiply(float factor)
{
    blurMultiply = factor;
    setUniformNow("blurMultiply", factor);
}

int GfxSinglePassBilateralFilter::getReach() const noexcept
{
    // 12.5 texels and one more of linear filtering per pass; the cartoon passes reach 1.25 times
    // as far, so the reach is taken at that.
    const double perPass = std::ceil(13.0 * 1.25 * std::abs(double(blurMultiply))) + 1.0;
    // At multiply 1 a pass counts ceil(16.25) + 1 = 18 texels, so three passes reach 54. A pass
    // count below 1 is treated as one pass.
    return int(perPass) * std::max(passCount, 1);
}

// Only records the values in force, since the setters have already sent them. Pass 0 empties the
// list, so it holds one entry per pass of the latest run as long as passes are numbered from 0.
void GfxSinglePassBilateralFilter::beforePass(int pass)
{
    if (pass == 0)
        passUniforms.clear();
    passUniforms.push_back({blurMultiply, rangeSigmaUniformFor(rangeSigma)});
}

//==================================================================================================
juce::String GfxBilateralEdgeFilter::fragmentShaderText() const
{
    return edgeFragmentShader;
}

//==================================================================================================
void GfxCartoonBilateralFilter::beforePass(int pass)
{
    // Odd passes draw into the second framebuffer.
    const float factor = pass % 2 == 1 ? blurMultiply * 1.25f : blurMultiply;
    // There is no use() here: glUniform1f writes to the current program, so this one must already
    // be in use. With a multiply of 2, passes 0 to 3 get 2, 2.5, 2 and 2.5.
    glUniform1f(program->getUniformLocation("blurMultiply"), factor);
    // A variant may have changed the range in the previous frame's passes.
    glUniform1f(program->getUniformLocation("range_sigma"), rangeSigmaUniformFor(rangeSigma));
    if (pass == 0)
        passUniforms.clear();
    passUniforms.push_back({factor, rangeSigmaUniformFor(rangeSigma)});
}

// Passes in the first half keep the cartoon values; later ones get half the multiply and half the
// range. The division rounds down: of five passes, 0 and 1 are plain and 2 to 4 halved, and a
// single pass is halved.
void GfxQuiddleBilateralFilter::beforePass(int pass)
{
    GfxCartoonBilateralFilter::beforePass(pass);
    if (pass < passCount / 2)
        return;
    // Taken from blurMultiply itself, so the 1.25 of odd passes does not carry over into the
    // second half.
    const float factor = blurMultiply * 0.5f;
    const float range = rangeSigmaUniformFor(rangeSigma) * 0.5f;
    glUniform1f(program->getUniformLocation("blurMultiply"), factor);
    glUniform1f(program->getUniformLocation("range_sigma"), range);
    // Overwrites the entry the base call has just added, which keeps one entry per pass and makes
    // it match the uniforms sent last.
    passUniforms.back() = {factor, range};
}
