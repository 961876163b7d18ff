/*
 * Blends a filter's input with a second picture that is uploaded from main memory at each render.
 * Setters keep pointers and stage numbers, set-up for a size derives texel steps from the second
 * picture, and rendering binds the input, replaces the uploaded texture and draws one strip. The
 * blend modes share that path and supply their own fragment text, while the sharpening filter at
 * the end repeats it with its own fields and texture units. The sampler uniforms are written
 * during the render, so the uploads have to follow beginRender.
 */
#include "gpu/GfxCompositeFilters.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTextures.h"

namespace
{
// Declarations shared by the blend shaders: base = the input texel, overlay = the source texel at
// the same coordinate, both in true colour order.
const char* const blendHeader = "varying vec2 textureCoordinate;\n"
                                "uniform sampler2D inputImageTexture;\n"
                                "uniform sampler2D srcImageTexture;\n"
                                "uniform float strength;\n";

// These open main and name the two colours each blend body works on, so a body must use base and
// overlay under exactly these names.
const char* const readBaseAndOverlay = "    vec4 base = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                                       "    vec4 overlay = swizzleIn(texture2D(srcImageTexture, textureCoordinate));\n";

// Overlay of each colour channel; a base of exactly 0.5 takes the screen-like branch.
const char* const overlayFunction = "vec3 overlayChannels(vec3 b, vec3 o)\n"
                                    "{\n"
                                    "    vec3 darker = 2.0 * b * o;\n"
                                    "    vec3 lighter = 1.0 - 2.0 * (1.0 - o) * (1.0 - b);\n"
                                    "    return mix(darker, lighter, step(0.5, b));\n"
                                    "}\n";

// The functions text lands at global scope, ahead of main, so it may hold functions, constants or
// further uniforms, or be empty. The body has to write gl_FragColor itself.
juce::String blendShader(const char* functions, const char* body)
{
    juce::String text(gfxSwizzlePrefix);
    text << blendHeader << functions << "void main()\n{\n" << readBaseAndOverlay << body << "}\n";
    return text;
}

// Takes the GL enum, such as GL_TEXTURE4, whereas replaceTexture takes the plain index 3 or 4 that
// a sampler uniform needs. The unit stays active afterwards.
void bindNoTexture(GLenum unit)
{
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Deletes the texture, points the sampler at the unit and uploads the pixels there into a new
// texture; without pixels the unit is left without a texture (it samples as black).
void replaceTexture(GLuint& texture, int samplerUniform, int unit, const uint8_t* pixels, int width, int height)
{
    gfxDeleteTexture(texture);
    // Writes to the program in use, so the filter's own program must be current when this runs.
    glUniform1i(samplerUniform, unit);
    if (pixels != nullptr)
        texture = gfxUploadTexture(unit, pixels, width, height);
    else
        bindNoTexture(GLenum(GL_TEXTURE0 + unit));
}

} // namespace

//==================================================================================================
bool GfxComposite::initialise()
{
    return initWithShaders(gfxDefaultVertexShader, fragmentShaderText());
}

bool GfxComposite::initWithShaders(const juce::String& vertex, const juce::String& fragment)
{
    const bool linked = GfxFilter::initWithShaders(vertex, fragment);
    // A subclass shader need not use all of these names: OpenGL reports -1 for an absent uniform
    // and ignores writes to it. The blend shaders, for instance, declare no texelWidth.
    if (program != nullptr)
    {
        srcImageTextureUniform = program->getUniformLocation("srcImageTexture");
        texelWidthUniform = program->getUniformLocation("texelWidth");
        texelHeightUniform = program->getUniformLocation("texelHeight");
        srcWidthUniform = program->getUniformLocation("srcWidth");
        srcHeightUniform = program->getUniformLocation("srcHeight");
        strengthUniform = program->getUniformLocation("strength");
    }
    // Resets the member alone; the shader gets its value through setStrength.
    strength = 1.0f;
    return linked;
}

juce::String GfxComposite::fragmentShaderText() const
{
    return juce::String(gfxSwizzlePrefix) + "void main() { gl_FragColor = swizzleOut(vec4(1.0, 0.0, 0.0, 1.0)); }\n";
}

void GfxComposite::setStrength(float value)
{
    strength = value;
    setFloatUniform(value, "strength");
}

// With null, the sizes staged for an earlier picture stay as they were. The pixels are read at
// each render, so later changes to them show in the next one, but a changed size has to be
// announced here again.
void GfxComposite::setSourceImage(const SxImageRgbaBytes* image)
{
    sourceImage = image;
    if (image == nullptr)
        return;
    setFloatUniform(float(image->width), "srcWidth");
    setFloatUniform(float(image->height), "srcHeight");
}

void GfxComposite::setupForSize(GfxSize)
{
    // The steps come from the source picture, not from the size passed in: 200 x 100 gives 0.005
    // and 0.01. An absent or empty picture keeps the old steps and avoids a division by zero.
    if (sourceImage == nullptr || sourceImage->width <= 0 || sourceImage->height <= 0)
        return;
    texelWidth = 1.0f / float(sourceImage->width);
    texelHeight = 1.0f / float(sourceImage->height);
    const GfxContextScope contextScope;
    if (!useProgramNow())
        return;
    glUniform1f(texelWidthUniform, texelWidth);
    glUniform1f(texelHeightUniform, texelHeight);
}

void GfxComposite::uploadSourceTexture()
{
    // A filter rendered again must not leave its earlier source texture behind.
    const bool hasSource = sourceImage != nullptr && sourceImage->data != nullptr;
    replaceTexture(sourceTexture, srcImageTextureUniform, 3, hasSource ? sourceImage->data : nullptr,
                   hasSource ? sourceImage->width : 0, hasSource ? sourceImage->height : 0);
}

void GfxComposite::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    const GfxContextScope contextScope;
    if (!beginRender())
        return;
    clearToBackground();
    bindInputTexture(0, texture);
    setStripAttributes(vertices, textureCoordinates);
    // Comes after the input is bound on unit 0. The uploads move the active unit to 3 or beyond,
    // but each unit keeps its own binding, so the input stays in place for the draw.
    uploadSourceTexture();
    uploadExtraTextures();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GfxComposite::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    gfxDeleteTexture(outputTexture);
    gfxDeleteTexture(sourceTexture);
}

//==================================================================================================
juce::String GfxOverlay::fragmentShaderText() const
{
    // A source of 0.5 leaves the base alone: base 0.25 gives 2 x 0.25 x 0.5 = 0.25, and base 0.75
    // gives 1 - 2 x 0.5 x 0.25 = 0.75.
    return blendShader(overlayFunction,
                       "    vec4 blended = vec4(overlayChannels(base.rgb, overlay.rgb), base.a);\n"
                       "    gl_FragColor = swizzleOut(blended * strength + base * (1.0 - strength));\n");
}

juce::String GfxOverlayMultiply::fragmentShaderText() const
{
    // Strength enters twice, so the overlay part counts by its square. With base 0.5, source 1 and
    // strength 0.5, the overlay is 1, the first mix 0.75, the product 0.75 and the result 0.25 +
    // 0.375 = 0.625.
    return blendShader(overlayFunction, "    vec4 o = vec4(overlayChannels(base.rgb, overlay.rgb), base.a) * strength\n"
                                        "           + base * (1.0 - strength);\n"
                                        "    o = o * overlay;\n"
                                        "    gl_FragColor = swizzleOut(base * (1.0 - strength) + o * strength);\n");
}

juce::String GfxLightenMode::fragmentShaderText() const
{
    // Strength scales the source only inside the max: base 0.4, source 0.8 and strength 0.25
    // compare 0.4 with 0.2 and keep 0.4. The final mix uses the unscaled source, and the output
    // alpha works out as the source's, a x a + a x (1 - a) = a.
    return blendShader("", "    vec4 t = vec4(max(base.rgb, overlay.rgb * strength), overlay.a);\n"
                           "    gl_FragColor = swizzleOut(t * overlay.a + overlay * (1.0 - overlay.a));\n");
}

juce::String GfxVividLightColorBurn::fragmentShaderText() const
{
    // Source channels below 0.5 burn and the rest dodge: base 0.75 with source 0.25 gives 1 - 0.25
    // / 0.5 = 0.5, and base 0.25 with source 0.75 gives 0.25 / 0.5 = 0.5. Both branches are
    // computed for each texel, so both divisors need the lower limit. The closing burn also works
    // on alpha.
    return blendShader("const float tiny = 0.00001;\n",
                       "    vec3 burn = 1.0 - (1.0 - base.rgb) / max(2.0 * overlay.rgb, tiny);\n"
                       "    vec3 dodge = base.rgb / max(1.0 - 2.0 * (overlay.rgb - 0.5), tiny);\n"
                       "    vec3 v = mix(burn, dodge, step(0.5, overlay.rgb));\n"
                       "    vec4 o = vec4(v, base.a) * strength + base * (1.0 - strength);\n"
                       "    o = 1.0 - (1.0 - o) / max(overlay, tiny);\n"
                       "    gl_FragColor = swizzleOut(base * (1.0 - strength) + o * strength);\n");
}

juce::String GfxHandTintComposite::fragmentShaderText() const
{
    // Brightness 0.25 lies halfway between black and the source colour, 0.75 halfway between the
    // source colour and white, and both branches give the source itself at 0.5. An opaque source
    // keeps the base's alpha; a more transparent one raises it.
    return blendShader("", "    float amount = (base.r + base.g + base.b) / 3.0;\n"
                           "    vec4 tint = amount <= 0.5 ? mix(vec4(0.0, 0.0, 0.0, 1.0), overlay, amount / 0.5)\n"
                           "                              : mix(vec4(1.0), overlay, 1.0 - (amount - 0.5) / 0.5);\n"
                           "    tint.a = overlay.a;\n"
                           "    vec4 result = mix(base, tint, overlay.a * strength);\n"
                           "    result.a = base.a + 1.0 - tint.a;\n"
                           "    gl_FragColor = swizzleOut(result);\n");
}

bool GfxHandTintComposite::initialiseTint(int mode)
{
    if (mode == 0)
        return initWithShaders(gfxDefaultVertexShader, fragmentShaderText());
    // True here does not mean that a program was built.
    return true;
}

//==================================================================================================
juce::String GfxMaskBlend::fragmentShaderText() const
{
    // Strength works the other way round from the overlay modes: at 0 the source replaces the base
    // everywhere, and at 0.5 a white mask gives an even mix. Alpha is mixed too.
    return blendShader("uniform sampler2D maskImageTexture;\n",
                       "    float maskValue = swizzleIn(texture2D(maskImageTexture, textureCoordinate)).r;\n"
                       "    gl_FragColor = swizzleOut(mix(base, overlay, 1.0 - maskValue * strength));\n");
}

bool GfxMaskBlend::initialise()
{
    const bool linked = GfxComposite::initialise();
    if (program != nullptr)
        maskImageTextureUniform = program->getUniformLocation("maskImageTexture");
    return linked;
}

void GfxMaskBlend::uploadExtraTextures()
{
    gfxDeleteTexture(maskTexture);
    glUniform1i(maskImageTextureUniform, 4);
    if (mask != nullptr && mask->data != nullptr)
    {
        // The shader reads the mask from the red channel, so the alpha picture is first spread
        // into a grey one. That copy lives only inside this block, so the upload must be finished
        // with its pixels by the closing brace.
        SxImageRgbaBytes grey(mask->width, mask->height);
        grey.setGreyFromAlpha(*mask);
        maskTexture = gfxUploadTexture(4, grey.data, grey.width, grey.height);
    }
    else
    {
        bindNoTexture(GL_TEXTURE4);
    }
}

void GfxMaskBlend::deleteOutputTexture()
{
    GfxComposite::deleteOutputTexture();
    gfxDeleteTexture(maskTexture);
}

//==================================================================================================
bool GfxContrast::initialise()
{
    // Pushes the input away from the source: input 0.6, source 0.5 and intensity 2 give 0.6 + 0.1
    // x 2 = 0.8. Where the two agree nothing changes, and an intensity of -1 yields the source's
    // colour.
    const juce::String fragment =
        juce::String(gfxSwizzlePrefix) +
        "varying vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform sampler2D srcImageTexture;\n"
        "uniform float intensity;\n"
        "void main()\n"
        "{\n"
        "    vec4 inputColour = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
        "    vec4 source = swizzleIn(texture2D(srcImageTexture, textureCoordinate));\n"
        "    vec3 d = inputColour.rgb - source.rgb;\n"
        "    gl_FragColor = swizzleOut(vec4(inputColour.rgb + d * intensity, inputColour.a));\n"
        "}\n";
    if (!initWithShaders(gfxDefaultVertexShader, fragment))
        return false;
    srcImageTextureUniform = program->getUniformLocation("srcImageTexture");
    texelWidthUniform = program->getUniformLocation("texelWidth");
    texelHeightUniform = program->getUniformLocation("texelHeight");
    srcWidthUniform = program->getUniformLocation("srcWidth");
    srcHeightUniform = program->getUniformLocation("srcHeight");
    intensityUniform = program->getUniformLocation("intensity");
    return true;
}

void GfxContrast::setSource(const uint8_t* pixels, int width, int height)
{
    sourcePixels = pixels;
    sourceWidth = width;
    sourceHeight = height;
    setFloatUniform(float(width), "srcWidth");
    setFloatUniform(float(height), "srcHeight");
}

void GfxContrast::setIntensity(float value)
{
    intensity = value;
    setFloatUniform(value, "intensity");
}

void GfxContrast::setupForSize(GfxSize)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    texelWidth = float(1.0 / double(sourceWidth));
    texelHeight = float(1.0 / double(sourceHeight));
    const GfxContextScope contextScope;
    if (!useProgramNow())
        return;
    glUniform1f(texelWidthUniform, texelWidth);
    glUniform1f(texelHeightUniform, texelHeight);
    glUniform1f(srcWidthUniform, float(sourceWidth));
    glUniform1f(srcHeightUniform, float(sourceHeight));
    // Sends the stored intensity again; its initial 0 passes the input through unchanged.
    glUniform1f(intensityUniform, intensity);
}

void GfxContrast::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    const GfxContextScope contextScope;
    if (!beginRender())
        return;
    clearToBackground();
    // The input sits on unit 2 here, not on 0 as in GfxComposite, and must stay clear of unit 3,
    // which the source upload rebinds.
    bindInputTexture(2, texture);
    setStripAttributes(vertices, textureCoordinates);

    // Pixels with an empty size count as no source, so replaceTexture gets null and leaves the
    // sizes unread.
    const bool hasSource = sourcePixels != nullptr && sourceWidth > 0 && sourceHeight > 0;
    replaceTexture(sourceTexture, srcImageTextureUniform, 3, hasSource ? sourcePixels : nullptr, sourceWidth,
                   sourceHeight);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GfxContrast::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    gfxDeleteTexture(outputTexture);
    gfxDeleteTexture(sourceTexture);
}
