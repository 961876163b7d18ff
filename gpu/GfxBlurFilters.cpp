/*
 * Writes the shader text of several box blurs and chains them into an approximate Gaussian blur.
 * GfxBoxBlur bakes its radius and spread into the text, while the fixed-tap filters place their
 * taps in the text and may scale them by a uniform, so that one program can serve many sizes. Each
 * filter gives both of its stages the same shader pair, so the stages can differ only through
 * their uniforms. GfxGaussianBlur::buildStages picks and connects filters by radius, and reachFor
 * has to follow the same choice.
 */
#include "gpu/GfxBlurFilters.h"

#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"

#include <algorithm>
#include <cmath>

namespace
{
// Numbers go into the text with decimals because GLSL ES 1.00 does not convert integers to float:
// dividing a vec4 by a bare 4 would not compile.
juce::String fixed6(double value)
{
    return gfxShaderNumber(value, 6);
}

// Weighting by alpha divides by it; a fully transparent sample has no colour to give.
const char* const alphaFunctions =
    "vec4 deMultiplyAlpha(vec4 c) { return c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0); }\r\n"
    " vec4 preMultiplyAlpha(vec4 c) { return vec4(c.rgb * c.a, c.a); }\r\n";

// GLSL ES 1.00 gives fragment shaders no default float precision and makes highp optional there,
// so the text must choose one itself.
const char* const plainPrecision = "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                                   "precision highp float;\n"
                                   "#else\n"
                                   "precision mediump float;\n"
                                   "#endif\n";

// The fixed-tap vertex shader: the centre and the step between taps, which the fragment shader
// multiplies by each tap's offset.
juce::String fixedTapVertexShader(const char* stepUniform, bool scaledByUniform)
{
    // stepUniform is declared in both cases, but texelOffset follows it only when scaledByUniform
    // is true; otherwise one step is exactly one texel.
    juce::String text;
    text << "attribute vec4 position;\n"
            "attribute vec4 inputTextureCoordinate;\n"
            "uniform highp float texelWidthOffset;\n"
            "uniform highp float texelHeightOffset;\n"
            "uniform highp float "
         << stepUniform
         << ";\n"
            "varying highp vec2 centerTextureCoordinate;\n"
            "varying highp vec2 texelOffset;\n"
            "void main()\n"
            "{\n"
            "    gl_Position = position;\n"
            "    centerTextureCoordinate = inputTextureCoordinate.xy;\n"
            "    texelOffset = vec2(texelWidthOffset, texelHeightOffset)"
         << (scaledByUniform ? juce::String(" * ") + stepUniform : juce::String())
         << ";\n"
            "}\n";
    return text;
}

// Centre and symmetric taps, every channel alike (plain) or alpha-weighted with the centre's alpha
// kept (de-multiplying).
juce::String fixedTapFragmentShader(const float* offsets, int count, float centreWeight, float tapWeight, float divisor,
                                    bool deMultiply)
{
    // In the plain variant the divisor must equal centreWeight + 2 x count x tapWeight, or the
    // picture gets brighter or darker. The de-multiplying variant ignores it and divides by the
    // weights it gathers in tot.
    juce::String text;
    if (!deMultiply)
    {
        text << plainPrecision
             << "uniform sampler2D inputImageTexture;\n"
                "varying highp vec2 centerTextureCoordinate;\n"
                "varying highp vec2 texelOffset;\n"
                "void main()\n"
                "{\n"
                "    vec4 sum = texture2D(inputImageTexture, centerTextureCoordinate) * "
             << fixed6(centreWeight) << ";\n";
        // Each offset is written twice, once on either side of the centre, which keeps the blur
        // from shifting the picture.
        for (int i = 0; i < count; ++i)
            for (const char* sign : {" + ", " - "})
                text << "    sum += texture2D(inputImageTexture, centerTextureCoordinate" << sign << "texelOffset * "
                     << fixed6(offsets[i]) << ") * " << fixed6(tapWeight) << ";\n";
        text << "    gl_FragColor = sum / " << fixed6(divisor) << ";\n}\n";
        return text;
    }

    // A sample counts by its alpha times its tap weight, so transparent neighbours do not darken
    // an edge. With weights 0.2 and 0.4, an opaque centre between two transparent taps gives tot =
    // 0.2 and colour x 0.2 / 0.2, its own colour unchanged.
    text << gfxSwizzlePrefix << alphaFunctions
         << "uniform sampler2D inputImageTexture;\n"
            "varying highp vec2 centerTextureCoordinate;\n"
            "varying highp vec2 texelOffset;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 centerTexel = deMultiplyAlpha(swizzleIn(texture2D(inputImageTexture, "
            "centerTextureCoordinate)));\n"
            "    highp float tot = centerTexel.a * "
         << fixed6(centreWeight)
         << ";\n"
            "    highp vec4 fragmentColor = centerTexel * (centerTexel.a * "
         << fixed6(centreWeight)
         << ");\n"
            "    highp vec4 texelColor;\n";
    for (int i = 0; i < count; ++i)
        for (const char* sign : {" + ", " - "})
            text << "    texelColor = deMultiplyAlpha(swizzleIn(texture2D(inputImageTexture, centerTextureCoordinate"
                 << sign << "texelOffset * " << fixed6(offsets[i]) << ")));\n"
                 << "    tot += texelColor.a * " << fixed6(tapWeight) << ";\n"
                 << "    fragmentColor += texelColor * (texelColor.a * " << fixed6(tapWeight) << ");\n";
    // The lower bound avoids a division by zero where all samples are transparent; the sum is zero
    // there too, so the result is zero.
    text << "    fragmentColor /= max(tot, 0.00001);\n"
            "    fragmentColor.a = centerTexel.a;\n"
            "    gl_FragColor = swizzleOut(preMultiplyAlpha(fragmentColor));\n"
            "}\n";
    return text;
}

// A program cache key per variant: the plain and the de-multiplying shaders of one class must not
// be handed out for each other.
juce::String variantKey(const char* className, bool deMultiply)
{
    return deMultiply ? juce::String(className) + "DeMultiplied" : juce::String(className);
}

const float fractionalOffsets[] = {1.0f};
// Offsets halfway between two texels let one linearly filtered read average both: 1.5 covers
// texels 1 and 2, 3.5 covers 3 and 4. A tap of weight 1 thus gives each texel 0.5, the same as the
// centre's 0.5, so at spread 1 these taps form an even box of 9 texels.
const float box4Offsets[] = {1.5f, 3.5f};
const float box8Offsets[] = {1.5f, 3.5f, 5.5f, 7.5f};
const float box12Offsets[] = {1.5f, 3.5f, 5.5f, 7.5f, 9.5f, 11.5f};
} // namespace

//==================================================================================================
bool GfxBoxBlur::setup(float newRadius, float newSpread, int newPasses, bool newDeMultiply)
{
    // The fields must be stored before the text is made, because both text methods read them. A
    // new radius or spread therefore needs another setup() and a new program.
    radius = newRadius;
    spread = newSpread;
    passes = newPasses;
    deMultiply = newDeMultiply;
    const juce::String vertex = vertexShaderText();
    const juce::String fragment = fragmentShaderText();
    return initWithStages(vertex, fragment, vertex, fragment);
}

juce::String GfxBoxBlur::vertexShaderText() const
{
    juce::String text;
    text << "attribute vec4 position; attribute vec2 inputTextureCoordinate; uniform highp float "
            "texelWidthOffset;uniform highp float texelHeightOffset; varying highp vec2 centerTextureCoordinate; "
            "varying highp vec2 texelOffset;"
         << " void main(){ gl_Position = position; highp vec2 offset = vec2(texelWidthOffset*" << fixed6(spread)
         << ", texelHeightOffset*" << fixed6(spread)
         << "); texelOffset = offset; centerTextureCoordinate = inputTextureCoordinate;}";
    return text;
}

juce::String GfxBoxBlur::fragmentShaderText() const
{
    // A negative radius would make the weights sum to nothing: it blurs as radius 0 (a copy).
    const float h = std::clamp(radius, 0.0f, 12.0f) * 0.5f;
    // n is the number of tap pairs and w the weight of the outermost pair. Radius 5 gives h = 2.5,
    // n = 3, w = 0.5 and divisor 0.5 + 4 + 1 = 5.5. At radius 0, n is 0 and w is 1, so the divisor
    // is 0.5 - 2 + 2 = 0.5, which cancels the centre's weight of 0.5.
    const int n = int(std::ceil(h));
    const float w = 1.0f - (float(n) - h);
    const float divisor = 0.5f + 2.0f * float(n - 1) + 2.0f * w;

    juce::String text;
    if (!deMultiply)
    {
        // All channels are summed alike, so their order does not matter and no swizzling is called
        // for.
        text << gfxSwizzlePrefix
             << "uniform sampler2D inputImageTexture; varying highp vec2 centerTextureCoordinate;varying highp vec2 "
                "texelOffset;"
             << " void main(){ highp vec4 fragmentColor = texture2D(inputImageTexture, centerTextureCoordinate) * 0.5;";
        for (int i = 0; i < n; ++i)
        {
            const juce::String o = fixed6(2.0 * i + 1.5);
            // Only the outermost pair is scaled by w, so the box widens gradually: from radius 4
            // to 4.2 a third pair appears at offset 5.5 with weight 0.1 instead of jumping in at
            // full weight.
            if (i < n - 1)
            {
                text << " fragmentColor += texture2D(inputImageTexture, centerTextureCoordinate + texelOffset * " << o
                     << ");\r\n";
                text << " fragmentColor += texture2D(inputImageTexture, centerTextureCoordinate - texelOffset * " << o
                     << ");\r\n";
            }
            else
            {
                text << " fragmentColor += texture2D(inputImageTexture, centerTextureCoordinate + texelOffset * " << o
                     << ") * " << fixed6(w) << ";\r\n";
                text << " fragmentColor += texture2D(inputImageTexture, centerTextureCoordinate - texelOffset * " << o
                     << ") * " << fixed6(w) << ";\r\n";
            }
        }
        text << " gl_FragColor = fragmentColor/" << fixed6(divisor) << ";}";
        return text;
    }

    // The same taps and weights as the plain variant, each also multiplied by the sample's alpha.
    // The sum is divided by tot, since the fixed divisor would be too large wherever samples are
    // partly transparent.
    text << gfxSwizzlePrefix << alphaFunctions << " precision highp float;\r\n"
         << "uniform sampler2D inputImageTexture; varying highp vec2 centerTextureCoordinate;varying highp vec2 "
            "texelOffset;"
         << " void main(){\r\n"
         << "highp float tot = 0.0;"
         << "highp vec4 texelColor; \r\n vec4 texelColor2; \r\n"
         << "highp vec4 centerTexel = deMultiplyAlpha(swizzleIn(texture2D(inputImageTexture, "
            "centerTextureCoordinate)));\r\n tot += centerTexel.a * 0.5;\r\n"
         << " highp vec4 fragmentColor = centerTexel * centerTexel.a * 0.5; \r\n";
    for (int i = 0; i < n; ++i)
    {
        const juce::String o = fixed6(2.0 * i + 1.5);
        text << " texelColor = deMultiplyAlpha(swizzleIn(texture2D(inputImageTexture, centerTextureCoordinate + "
                "texelOffset * "
             << o << ")));\r\n";
        text << " texelColor2 = deMultiplyAlpha(swizzleIn(texture2D(inputImageTexture, centerTextureCoordinate - "
                "texelOffset * "
             << o << ")));\r\n";
        if (i < n - 1)
        {
            text << "tot += texelColor.a;\r\n fragmentColor += texelColor * texelColor.a;\r\n";
            text << "tot += texelColor2.a;\r\n fragmentColor += texelColor2 * texelColor2.a;\r\n";
        }
        else
        {
            const juce::String ws = fixed6(w);
            text << "tot += texelColor.a * " << ws << ";\r\n fragmentColor += texelColor * (texelColor.a * " << ws
                 << ");\r\n";
            text << "tot += texelColor2.a * " << ws << ";\r\n fragmentColor += texelColor2 * (texelColor2.a * " << ws
                 << ");\r\n";
        }
    }
    // The blurred colour takes the centre's alpha, so the outline of the picture stays as it was
    // and only its colours are smoothed.
    text << "fragmentColor /= max(tot, 0.00001);\r\n fragmentColor.a = centerTexel.a;"
         << " gl_FragColor = swizzleOut(preMultiplyAlpha(fragmentColor));\r\n"
         << "}";
    return text;
}

void GfxBoxBlur::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    renderRepeatedly(passes, vertices, textureCoordinates, texture);
}

//==================================================================================================
bool GfxFractionalBoxBlurFilter::setup(bool newDeMultiply)
{
    deMultiply = newDeMultiply;
    // The key must be in place before initWithStages, so that the program is stored and looked up
    // under this variant's name.
    cacheKey = variantKey(getClassName(), deMultiply);
    const juce::String vertex = fixedTapVertexShader("blurSize", true);
    // The weights 0.2 + 2 x 0.4 already add up to 1, hence the divisor of 1. The blur size moves
    // the two taps and leaves their weights alone.
    const juce::String fragment = fixedTapFragmentShader(fractionalOffsets, 1, 0.2f, 0.4f, 1.0f, deMultiply);
    const bool linked = initWithStages(vertex, fragment, vertex, fragment);
    locateInBothPrograms("blurSize", blurSizeUniform, secondBlurSizeUniform);
    // Setup puts the size back to 1, so a caller must set its own size afterwards, as buildStages
    // does.
    setBlurSize(1.0f);
    return linked;
}

void GfxFractionalBoxBlurFilter::setBlurSize(float value)
{
    // Both programs need the value; with just one of them set, the two stages would blur by
    // different widths.
    blurSize = value;
    setFloatUniform(value, "blurSize");
    setSecondFloatUniform(value, "blurSize");
}

void GfxFractionalBoxBlurFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    renderRepeatedly(passes, vertices, textureCoordinates, texture);
}

//==================================================================================================
bool GfxBox4BlurFilter::setupWithTaps(bool newDeMultiply, const float* offsets, int count, bool scaledBySpread)
{
    deMultiply = newDeMultiply;
    cacheKey = variantKey(getClassName(), deMultiply);
    const juce::String vertex = fixedTapVertexShader("blurSpread", scaledBySpread);
    // The centre counts 0.5 and each of the 2 x count taps counts 1, so the divisor is 4.5 for two
    // offsets, 8.5 for four and 12.5 for six.
    const juce::String fragment =
        fixedTapFragmentShader(offsets, count, 0.5f, 1.0f, 0.5f + float(count) * 2.0f, deMultiply);
    const bool linked = initWithStages(vertex, fragment, vertex, fragment);
    locateInBothPrograms("blurSpread", blurSpreadUniform, secondBlurSpreadUniform);
    // As with the fractional filter, an earlier spread is lost here, so setBlurSpread belongs
    // after setup.
    setBlurSpread(1.0f);
    return linked;
}

bool GfxBox4BlurFilter::setup(bool newDeMultiply)
{
    return setupWithTaps(newDeMultiply, box4Offsets, 2, true);
}

void GfxBox4BlurFilter::setBlurSpread(float value)
{
    blurSpread = value;
    setFloatUniform(value, "blurSpread");
    setSecondFloatUniform(value, "blurSpread");
}

void GfxBox4BlurFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    renderRepeatedly(passes, vertices, textureCoordinates, texture);
}

bool GfxBox8BlurFilter::setup(bool newDeMultiply)
{
    return setupWithTaps(newDeMultiply, box8Offsets, 4, true);
}

bool GfxBox12BlurFilter::setup(bool newDeMultiply)
{
    // The false keeps the taps at 1.5 to 11.5 texels whatever the blur spread is, which is why
    // reachFor counts a fixed 12.5 for each run of this filter.
    return setupWithTaps(newDeMultiply, box12Offsets, 6, false);
}

//==================================================================================================
bool GfxGaussianBlur::setSigma(float sigma, int passes, bool newDeMultiply)
{
    // The output texture is created once and kept, while the stages are rebuilt on each call.
    if (outputTexture == 0)
        createOutputTexture();
    deMultiply = newDeMultiply;
    return buildStages(sigma, passes);
}

// An upper estimate of how far the blur spreads, using the limits of buildStages; if one changes,
// the other must too. For sigma 10 and one pass, r = 5 gives 7, plus 1 is 8. For sigma 200, r =
// 100 gives 4 x 53.5 + 37.5 = 251.5, rounded up to 252, plus 1 is 253; passes is not used there
// because the run counts are fixed.
int GfxGaussianBlur::reachFor(float sigma, int passes) noexcept
{
    const double r = std::abs(double(sigma)) * 0.5;
    const double runs = double(std::max(passes, 1));
    double reach = 0.0;
    if (r <= 12.0)
        reach = runs * (r + 2.0); // one box (or the fractional one) per run, both axes
    else if (r <= 87.5)
        reach = runs * (2.0 * (7.5 * r / 10.0 + 1.0)) + 2.0; // two box-8 stages at spread r / 10
    else
        reach = 4.0 * (7.5 * r * 0.07 + 1.0) + 3.0 * 12.5; // box 8 four times, box 12 three times
    return int(std::ceil(reach)) + 1;
}

bool GfxGaussianBlur::buildStages(float sigma, int passes)
{
    radius = sigma * 0.5f;
    // The old stages have to go before new ones are added, because each call builds a complete
    // chain. The group takes ownership through addMember, so pointers to earlier stages must not
    // be used after this.
    removeAllMembers();

    if (radius <= 1.5f)
    {
        auto* stage = addMember(std::make_unique<GfxFractionalBoxBlurFilter>());
        stage->useProgramCache = true;
        const bool linked = stage->setup(deMultiply);
        stage->setBlurSize(radius);
        stage->setPasses(passes);
        initialFilters.push_back(stage);
        terminalFilter = stage;
        return linked;
    }

    if (radius <= 12.0f)
    {
        auto* stage = addMember(std::make_unique<GfxBoxBlur>());
        // This stage's text depends on the radius, so a program cached under the plain class name
        // could belong to another radius. Caching is switched on only when cacheKeyPrefix gives
        // the key a name of its own.
        stage->useProgramCache = false;
        stage->replaceCachedProgram = true;
        if (cacheKeyPrefix.isNotEmpty())
        {
            stage->useProgramCache = true;
            stage->cacheKey = cacheKeyPrefix + "GfxBoxBlur";
        }
        const bool linked = stage->setup(radius, 1.0f, passes, deMultiply);
        initialFilters.push_back(stage);
        terminalFilter = stage;
        return linked;
    }

    const float s = radius / 10.0f;
    // setup is called through the base pointer, so it has to be virtual for the box-8 and box-12
    // taps to be used.
    GfxBox4BlurFilter* first = addMember(std::make_unique<GfxBox8BlurFilter>());
    GfxBox4BlurFilter* second = nullptr;
    first->useProgramCache = true;
    bool linked = first->setup(deMultiply);
    // 2 x radius is sigma again, so the limit of 175 is the 87.5 in reachFor.
    if (2.0f * radius <= 175.0f)
    {
        first->setPasses(passes);
        first->setBlurSpread(s);
        second = addMember(std::make_unique<GfxBox8BlurFilter>());
        second->useProgramCache = true;
        // setup stands before the && so that the second stage is built even when the first did not
        // link.
        linked = second->setup(deMultiply) && linked;
        second->setPasses(passes);
    }
    else
    {
        // Here the run counts are fixed and passes is ignored. Sigma 200 gives s = 10 and spread
        // 7, so neighbouring taps lie 14 texels apart and the farthest at 52.5. The box 12 that
        // follows spans 25 texels and so smooths over the gaps between them.
        first->setPasses(4);
        first->setBlurSpread(s * 0.7f);
        second = addMember(std::make_unique<GfxBox12BlurFilter>());
        second->useProgramCache = true;
        linked = second->setup(deMultiply) && linked;
        second->setPasses(3);
    }
    // The picture enters at first alone; second receives first's output and, as the terminal
    // filter, delivers the result.
    first->addTarget(second);
    initialFilters.push_back(first);
    terminalFilter = second;
    inputFilterToIgnoreForUpdates = second;
    return linked;
}
