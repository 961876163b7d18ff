/*
 * Paints a picture as layered watercolour washes on the GPU, from region masks and a direction
 * field. The three masks are packed into one texture, and the picture is worked through in
 * overlapping tiles. For each tile the stroke directions are rendered once; then each palette
 * colour in turn is glazed over white paper, deepened along its rim and smeared along the strokes.
 * Those draws alternate between the two sides of the tile's paint targets, each reading what the
 * one before it left. Tile interiors gather in a separate painting, which replaces the caller's
 * pixels only after the last tile has succeeded.
 */
#include "gpu/library/GfxWatercolourWash.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxResampling.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"
#include "gpu/GfxTextures.h"
#include "gpu/GfxTileLoop.h"
#include "gpu/GfxTiledRunner.h"
#include "gpu/library/GfxPaintTargets.h"
#include "gpu/library/GfxWatercolourRegions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Extra pixels cut on each side of a tile, so that the rim rings and the diffusion walks find real
// neighbours near its border. One diffusion pass reaches about 7 steps of stepScale pixels each
// way, and later passes build on earlier ones, so longer steps or more of them use up more of the
// margin. The tile side plus two margins must also fit in one texture.
constexpr int washMargin = 150;
constexpr int diffusionSteps = 7;

// Where colour `colorID` lies on paper: its region fully, and at half strength where its wash
// bled past the region (the wet layer holds its brightness there). The region texture is
// red = dry, green = region number / 255, blue = wet; it is read at texel centres, since numbers
// must not blend.
#define GFX_WASH_COVERAGE(sampler)                                                                                     \
    "uniform highp float colorID;\n"                                                                                   \
    "uniform highp float washBrightness;\n"                                                                            \
    "highp float coverageAt(highp vec2 p)\n"                                                                           \
    "{\n"                                                                                                              \
    "    highp vec2 texel = vec2(texelWidth, texelHeight);\n"                                                          \
    "    highp vec4 m = swizzleIn(texture2D(" sampler ", (floor(p / texel) + 0.5) * texel));\n"                        \
    "    if (abs(m.g - colorID) < 0.0025)\n"                                                                           \
    "        return 1.0;\n"                                                                                            \
    "    return (m.b > 0.0 && abs(m.b - washBrightness) < 0.003) ? 0.5 : 0.0;\n"                                       \
    "}\n"

// Shared by fill and outline, where inputImageTexture is the region texture and
// accumulateWetTexture the painting so far. Diffusion does not use this block, because its
// inputImageTexture is the painting; it passes regionTexture to the coverage macro instead.
#define GFX_WASH_COMMON                                                                                                \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D accumulateWetTexture;\n"                                                                        \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform highp float perceivedColor;\n" GFX_WASH_COVERAGE("inputImageTexture")

// A glaze of the colour: paper and earlier washes show through as through real pigment. The
// pigment settles unevenly, in soft blotches of grainCell pixels and a fine grain, fixed to the
// picture so that tiles agree; the diffusion then draws it out along the strokes.
const char* const fillShader = GFX_WASH_COMMON
    "uniform highp vec4 fillColor;\n"
    "uniform highp float grainCell;\n"
    "highp float blotches(highp vec2 p)\n"
    "{\n"
    "    highp vec2 i = floor(p);\n"
    "    highp vec2 f = fract(p);\n"
    "    f = f * f * (3.0 - 2.0 * f);\n"
    "    highp float s = colorID * 97.0;\n"
    "    highp float a = random2(vec3(i, s)).x;\n"
    "    highp float b = random2(vec3(i + vec2(1.0, 0.0), s)).x;\n"
    "    highp float c = random2(vec3(i + vec2(0.0, 1.0), s)).x;\n"
    "    highp float d = random2(vec3(i + vec2(1.0, 1.0), s)).x;\n"
    "    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    highp vec4 paint = swizzleIn(texture2D(accumulateWetTexture, textureCoordinate));\n"
    "    highp float c = coverageAt(textureCoordinate);\n"
    "    highp vec2 pixel = picturePixel();\n"
    "    highp float density = 0.88 + 0.14 * blotches(pixel / grainCell) + 0.06 * random2(vec3(pixel, 5.0)).x;\n"
    "    highp vec3 glaze = mix(vec3(1.0), fillColor.rgb, min(c * fillColor.a * density, 1.0));\n"
    "    gl_FragColor = swizzleOut(vec4(paint.rgb * glaze, 1.0));\n"
    "}\n";

// Pigment gathers where a wash dries: inside the wash, the more of the rings around a pixel lie
// outside it (nearer rings counting more; where it only bled, half), the more the colour is
// deepened there.
const char* const outlineShader =
    GFX_WASH_COMMON "uniform highp vec4 outlineColor;\n"
                    "uniform highp float rimWidth;\n"
                    "void main()\n"
                    "{\n"
                    "    highp vec4 paint = swizzleIn(texture2D(accumulateWetTexture, textureCoordinate));\n"
                    "    if (coverageAt(textureCoordinate) <= 0.0)\n"
                    "    {\n"
                    "        gl_FragColor = swizzleOut(vec4(paint.rgb, 1.0));\n"
                    "        return;\n"
                    "    }\n"
                    "    highp vec2 texel = vec2(texelWidth, texelHeight);\n"
                    "    highp float outside = 0.0;\n"
                    "    highp float total = 0.0;\n"
                    "    for (int ring = 1; ring <= 4; ++ring)\n"
                    "    {\n"
                    "        highp float radius = float(ring) * 0.25 * rimWidth;\n"
                    "        highp float w = 1.0 / float(ring);\n"
                    "        for (int k = 0; k < 8; ++k)\n"
                    "        {\n"
                    "            highp float a = float(k) * 0.7853982 + float(ring) * 0.3926991;\n"
                    "            highp vec2 o = vec2(cos(a), sin(a)) * radius * texel;\n"
                    "            outside += w * (1.0 - coverageAt(textureCoordinate + o));\n"
                    "            total += w;\n"
                    "        }\n"
                    "    }\n"
                    "    highp float rim = clamp(outside / total * 6.0, 0.0, 1.0) * min(perceivedColor * 2.0, 1.0);\n"
                    "    highp vec3 tint = mix(vec3(1.0), outlineColor.rgb, outlineColor.a);\n"
                    "    gl_FragColor = swizzleOut(vec4(paint.rgb * mix(vec3(1.0), tint, rim), 1.0));\n"
                    "}\n";

// The field's direction at every pixel of the tile, worked out once for all the passes that walk
// it: its doubled angle (cos 2t, sin 2t), unit length or 0 where the field is calm, from 0..1 in
// red and green (GL order: it is no colour).
const char* const directionBody = "varying highp vec2 textureCoordinate;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    highp vec2 a = fieldDoubledAngle(textureCoordinate);\n"
                                  "    highp float len = length(a);\n"
                                  "    a = len < 1.0e-6 ? vec2(0.0) : a / len;\n"
                                  "    gl_FragColor = vec4(a * 0.5 + 0.5, 0.0, 1.0);\n"
                                  "}\n";

// The walks read that texture as tensorImageTexture.
#define DIRECTION_LOOKUP                                                                                               \
    "uniform sampler2D tensorImageTexture;\n"                                                                          \
    "highp vec2 directionAt(highp vec2 p)\n"                                                                           \
    "{\n"                                                                                                              \
    "    highp vec2 a = texture2D(tensorImageTexture, p).rg * 2.0 - 1.0;\n"                                            \
    "    return directionOfDoubledAngle(a, 0.02);\n"                                                                   \
    "}\n"

// Wet paint of the colour moves along the stroke directions: a walk of HARD_CODED_LENGTH steps
// of DOC_SCALE pixels each way, averaging only paint of the same wash and of a colour within
// about SIGMA, so that washes bleed along the structure and not across their borders. Each pass
// starts the walk at another fraction of a step, so that steps do not band.
const char* const diffusionBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D regionTexture;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n"
    "uniform highp float DOC_SCALE;\n"
    "uniform highp float SIGMA;\n"
    "uniform int filterPass;\n" DIRECTION_LOOKUP GFX_WASH_COVERAGE(
        "regionTexture") "void main()\n"
                         "{\n"
                         "    highp vec2 texel = vec2(texelWidth, texelHeight);\n"
                         "    highp vec2 centre = textureCoordinate;\n"
                         "    highp vec4 c0 = swizzleIn(texture2D(inputImageTexture, centre));\n"
                         "    if (coverageAt(centre) <= 0.0)\n"
                         "    {\n"
                         "        gl_FragColor = swizzleOut(c0);\n"
                         "        return;\n"
                         "    }\n"
                         "    highp float sigma = max(SIGMA, 0.004);\n"
                         "    highp float phase = fract(float(filterPass) * 0.618034) - 0.5;\n"
                         "    highp vec2 start = directionAt(centre);\n"
                         "    highp vec4 sum = c0;\n"
                         "    highp float weights = 1.0;\n"
                         "    for (int side = 0; side < 2; ++side)\n"
                         "    {\n"
                         "        highp vec2 previous = side == 0 ? start : -start;\n"
                         "        highp vec2 p = centre + previous * texel * (DOC_SCALE * phase);\n"
                         "        for (int k = 1; k <= HARD_CODED_LENGTH; ++k)\n"
                         "        {\n"
                         "            highp vec2 d = directionAt(p);\n"
                         "            d = dot(d, previous) < 0.0 ? -d : d;\n"
                         "            p += d * texel * DOC_SCALE;\n"
                         "            previous = d;\n"
                         "            highp vec4 c = swizzleIn(texture2D(inputImageTexture, p));\n"
                         "            highp vec3 e = c.rgb - c0.rgb;\n"
                         "            highp float i = float(k);\n"
                         "            highp float w = coverageAt(p) > 0.0 ? 1.0 : 0.0;\n"
                         "            w *= exp(-(i * i) / 18.0 - dot(e, e) / (2.0 * sigma * sigma));\n"
                         "            sum += w * c;\n"
                         "            weights += w;\n"
                         "        }\n"
                         "    }\n"
                         "    gl_FragColor = swizzleOut(vec4(sum.rgb / weights, 1.0));\n"
                         "}\n";
#undef GFX_WASH_COMMON
#undef GFX_WASH_COVERAGE
#undef DIRECTION_LOOKUP

// Process-wide, used only under gpuRenderLock.
std::unique_ptr<GLProgram> fillProgram, outlineProgram, diffusionProgram, directionProgram;

// A triangle strip over the whole target. Position y = -1 goes with texture v = 0, so a draw does
// not flip the image and the passes can be chained in any number, odd or even.
const float stripPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float stripCoordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Data is required as well as equal size. Checking all three masks against the same picture is
// what lets makeRegionTexture take its size from the dry mask alone.
bool fits(const SxImageAlphaByte& mask, const SxImageRgbaBytes& image)
{
    return mask.data != nullptr && mask.width == image.width && mask.height == image.height;
}

// Red = dry, green = region, blue = wet, opaque.
SxOwned<SxImageRgbaBytes> makeRegionTexture(const SxImageAlphaByte& dry, const SxImageAlphaByte& region,
                                            const SxImageAlphaByte& wet)
{
    // On failed allocation the returned object exists but its data is null, so callers must test
    // data and not the pointer.
    SxOwned<SxImageRgbaBytes> texture(new SxImageRgbaBytes(dry.width, dry.height));
    if (texture->data == nullptr)
        return texture;
    // Alpha has to be set here because the copies below fill just the three colour channels.
    // Channels count in packed order A, R, G, B, so 1 is red.
    texture->fill(sxPackColour(255, 0, 0, 0));
    texture->copyChannelFrom(dry, 1);
    texture->copyChannelFrom(region, 2);
    texture->copyChannelFrom(wet, 3);
    return texture;
}

// The sources of one tile, released with it.
struct TileSources
{
    GfxRawDataInput regions;
    GfxRawDataInput field;
    ~TileSources()
    {
        regions.releaseResources();
        field.releaseResources();
    }
};

// The program must already be in use, since glUniform calls act on the current program. Texel
// sizes come from the enlarged tile, which makes one texel one picture pixel, so distances given
// in pixels mean the same on every tile.
void setColourUniforms(GLProgram& program, float colourId, float brightness, const GfxTile& tile)
{
    // Region numbers lie 1/255, about 0.0039, apart, so the shader's tolerance of 0.0025 accepts
    // the byte's own number and rejects its neighbours.
    glUniform1f(program.getUniformLocation("colorID"), colourId);
    // Compared in the shader with the wet byte within 0.003, which leaves room for a brightness
    // rounded to the nearest byte (off by at most about 0.002).
    glUniform1f(program.getUniformLocation("washBrightness"), brightness);
    glUniform1f(program.getUniformLocation("texelWidth"), 1.0f / float(tile.width));
    glUniform1f(program.getUniformLocation("texelHeight"), 1.0f / float(tile.height));
}

// Sizes of the wash's texture, in pixels of the picture.
struct WashLook
{
    // Radius of the outermost of the four rings the outline shader samples; the inner ones lie at
    // a quarter, a half and three quarters of it.
    float rimWidth;
    // Side of one blotch cell. The fill shader divides by it, so it must stay above zero.
    float grainCell;
};

// Borrowed pointers: the process-wide unique_ptrs above own the programs, so nothing here deletes
// them.
struct Programs
{
    GLProgram* fill;
    GLProgram* outline;
    GLProgram* diffusion;
    GLProgram* direction;
};

// The tile's direction texture (directionBody), deleted with the object.
struct DirectionTexture
{
    GLuint framebuffer = 0;
    GLuint texture = 0;

    // Turns the raw field into unit directions at tile resolution, so that the many lookups of the
    // diffusion walks are plain texture reads. On false nothing was drawn, and the destructor
    // still cleans up whatever was made.
    bool render(GLProgram& program, const TileSources& sources, const GfxFieldTile& field, const GfxTile& tile)
    {
        if (!makeFramebufferWithTexture(framebuffer, texture, tile.width, tile.height))
            return false;
        program.use();
        // The cut piece of the field has its own size, which need not be the tile's, so the shader
        // is given that size and the window as well.
        glUniform1f(program.getUniformLocation("tensorWidth"), float(field.image->width));
        glUniform1f(program.getUniformLocation("tensorHeight"), float(field.image->height));
        glUniform2f(program.getUniformLocation("tensorOrigin"), field.window[0], field.window[1]);
        glUniform2f(program.getUniformLocation("tensorSpan"), field.window[2], field.window[3]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, tile.width, tile.height);
        // The same sampler name serves two textures: the raw field in this pass, and the result of
        // this pass in the diffusion.
        gfxBindSampler(program, "tensorImageTexture", 3, sources.field.getOutputTexture());
        gfxDrawPaintStrip(program, stripPositions, stripCoordinates);
        return true;
    }

    // Needs the GL context still current, so the object must not outlive the tile's work. The
    // framebuffer is unbound and deleted before the texture attached to it.
    ~DirectionTexture()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer != 0)
            glDeleteFramebuffers(1, &framebuffer);
        gfxDeleteTexture(texture);
    }
};

// A fill or outline draw (its own uniforms set) over the painting so far, reading the regions.
void paintOver(GLProgram& program, GfxPaintTargets& targets, const TileSources& sources, const GfxTile& tile,
               float colourId, float brightness)
{
    // The caller must have called use() on the program. The draw reads the last texture and writes
    // the other target, because sampling a texture while rendering into it is undefined in GL;
    // flip() then makes the new result the one the next draw reads.
    setColourUniforms(program, colourId, brightness, tile);
    targets.bindTarget();
    gfxBindSampler(program, "accumulateWetTexture", 4, targets.lastTexture());
    gfxBindSampler(program, "inputImageTexture", 0, sources.regions.getOutputTexture());
    gfxDrawPaintStrip(program, stripPositions, stripCoordinates);
    targets.flip();
}

// One colour's fill, outline and diffusion passes into the targets.
void paintColour(const Programs& programs, GfxPaintTargets& targets, const TileSources& sources, GLuint directions,
                 const GfxTile& tile, uint32_t packed, float colourId, const GfxWashColourSettings& settings,
                 const WashLook& look)
{
    const SxPixel colour = SxPixel::fromPacked(packed);
    const float r = float(colour.r) / 255.0f, g = float(colour.g) / 255.0f, b = float(colour.b) / 255.0f;
    // Gives back the perceived brightness, the value the masks hold in the wet layer for this
    // colour. If the two were worked out differently, the bled parts would no longer be
    // recognised.
    const float brightness = 1.0f - settings.darkness;

    GLProgram& fill = *programs.fill;
    fill.use();
    glUniform1f(fill.getUniformLocation("perceivedColor"), settings.darkness);
    // With alpha 1 the strength comes from coverage and density alone. At density 0.88 a channel
    // of 0.5 multiplies the paint by 0.56 inside the region, and by 0.78 where the wash only bled
    // (coverage 0.5).
    glUniform4f(fill.getUniformLocation("fillColor"), r, g, b, 1.0f);
    glUniform1f(fill.getUniformLocation("grainCell"), look.grainCell);
    // Position of the enlarged tile, margin included, within the picture. It ties the grain to
    // picture pixels, so the noise runs on across tile borders.
    glUniform2f(fill.getUniformLocation("tileOrigin"), tile.enlarged.left, tile.enlarged.top);
    paintOver(fill, targets, sources, tile, colourId, brightness);

    GLProgram& outline = *programs.outline;
    outline.use();
    // Here perceivedColor carries the outline amount, not the darkness. The shader doubles it and
    // caps it at 1, so amounts from 0.5 up give the full rim.
    glUniform1f(outline.getUniformLocation("perceivedColor"), settings.outlineAmount);
    // Alpha 0.7 softens the tint: a channel of 0.5 becomes 0.65, the factor by which the paint is
    // multiplied at a full rim.
    glUniform4f(outline.getUniformLocation("outlineColor"), r, g, b, 0.7f);
    // Rim strength is the weighted share of ring samples outside the wash, times 6, capped at 1. A
    // sixth of the weight outside is thus enough for the full effect, which then fades quickly
    // inwards.
    glUniform1f(outline.getUniformLocation("rimWidth"), look.rimWidth);
    paintOver(outline, targets, sources, tile, colourId, brightness);

    GLProgram& diffusion = *programs.diffusion;
    diffusion.use();
    // Uniforms belong to a program, so the values set for fill and outline have to be set again
    // for this one.
    setColourUniforms(diffusion, colourId, brightness, tile);
    glUniform1f(diffusion.getUniformLocation("SIGMA"), settings.sigma);
    glUniform1f(diffusion.getUniformLocation("DOC_SCALE"), settings.stepScale);
    // passes may be fractional and is in effect rounded up: 2.3 runs passes 0, 1 and 2. Zero or
    // less runs none.
    for (int pass = 0; float(pass) < settings.passes; ++pass)
    {
        // The shader derives the walk's starting offset from this number: pass 0 starts at -0.5 of
        // a step, pass 1 at about 0.118, pass 2 at about -0.264.
        glUniform1i(diffusion.getUniformLocation("filterPass"), pass);
        targets.bindTarget();
        // Fetched anew in each pass, since the flip below changes which texture is last; each pass
        // smears the result of the one before.
        gfxBindSampler(diffusion, "inputImageTexture", 0, targets.lastTexture());
        gfxBindSampler(diffusion, "tensorImageTexture", 3, directions);
        gfxBindSampler(diffusion, "regionTexture", 4, sources.regions.getOutputTexture());
        gfxDrawPaintStrip(diffusion, stripPositions, stripCoordinates);
        targets.flip();
    }
}
} // namespace

//==================================================================================================
float washSpread(float spread, int extraSpread) noexcept
{
    // For a spread of 0..1 this gives 0..0.5, or 0.5..1 when extraSpread is exactly 1. Other
    // values of extraSpread add nothing.
    return 0.5f * spread + (extraSpread == 1 ? 0.5f : 0.0f);
}

// Derives one colour's pass settings from its darkness and the user's controls, without touching
// the GPU. documentScale affects only the step length; the rim and grain sizes are scaled
// separately in paintWatercolourWashOnGpu.
GfxWashColourSettings washColourSettings(uint32_t colour, size_t paletteSize, float spread, float sigmaBias,
                                         float outlineStrength, int extraSpread, float documentScale) noexcept
{
    GfxWashColourSettings s;
    const float d = perceivedDarkness(colour);
    const float sp = washSpread(spread, extraSpread);
    s.darkness = d;
    // A smooth curve in darkness plus a small share that remains at strength 0. With strength 1
    // and d = 0.5 it is 0.4 + 0.1 = 0.5, already a full rim in the shader; white (d = 0) gets
    // none.
    s.outlineAmount = 0.8f * outlineStrength * d * d * (3.0f - 2.0f * d) + 0.2f * d;
    // For inputs of 0..1 this runs from 6/255 to 18/255, in the 0..1 colour units of the shader. A
    // larger sigma lets more unlike colours mix.
    s.sigma = (0.25f * sp + 0.75f * sigmaBias) * 12.0f / 255.0f + 6.0f / 255.0f;
    // Darker colours take shorter steps: the factor falls from 2 at d = 0 to 1 at d = 1. With sp =
    // 0.5, d = 0.5 and scale 1 a step is 0.6 x 1.5 = 0.9 pixels, so seven steps reach about 6.3.
    s.stepScale = (0.5f * sp + 0.35f) * (2.0f - d) * documentScale;
    // Passes per colour shrink as the palette grows, so the total over the palette stays roughly
    // level. Ten colours at sp = 0.5 give 25.5 x 0.7 x 0.625, about 11.2. An empty palette is
    // caught first to avoid a division by zero.
    s.passes = paletteSize == 0 ? 0.0f : (255.0f / float(paletteSize)) * 0.7f * (0.75f * sp + 0.25f);
    // The whole number of diffusion draws, so 11.2 becomes 12. The cap comes before the
    // conversion, because converting a float too large for int is undefined.
    s.draws = s.passes > 0.0f && std::isfinite(s.passes) ? int(std::ceil(std::min(s.passes, 1.0e6f))) : 0;
    return s;
}

// Of the image only the size is read; its old pixels do not enter the painting. They are
// overwritten at the very end, so every failure leaves the picture as it was. Palette entry k
// paints region number k + 1, and the masks must have been made with the same palette order.
juce::Result paintWatercolourWashOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors,
                                       const SxImageAlphaByte& dry, const SxImageAlphaByte& region,
                                       const SxImageAlphaByte& wet, std::vector<uint32_t> palette, float spread,
                                       float sigmaBias, float outlineStrength, int extraSpread, float sizeFactor)
{
    const juce::String name("paintWatercolourWashOnGpu");
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    if (!fits(dry, image) || !fits(region, image) || !fits(wet, image))
        return juce::Result::fail(name + ": the masks are not the picture's size");
    if (gfxIsEmpty(tensors))
        return juce::Result::fail(name + ": the direction field is empty");
    const int width = image.width, height = image.height;
    // Taken from the whole picture and not the tile, so that tiles share one scale. A longest side
    // of 4096 with sizeFactor 1 gives 4.
    const float docScale = float(std::max(width, height)) / 1024.0f * sizeFactor;

    // Declared ahead of the GL objects below and therefore destroyed after them, on early returns
    // too.
    const GfxOperationBatch batch;
    const GfxFailureWatch watch;
    // A failure the watch has recorded is reported in preference to the general text given here.
    auto failure = [&](const char* what)
    { return watch.anyFailed() ? watch.result(name) : juce::Result::fail(name + ": " + what); };
    // With a texture limit of 2048 the first term is 1660 and the second 1748, so tiles are 1660
    // wide and 1960 with margins. The second term keeps the enlarged tile within the limit if
    // washMargin is raised.
    const int tileSize = std::min(watercolourTileSize(), gfxMaxTextureSize() - 2 * washMargin);
    if (tileSize < 1)
        return failure("the GPU's texture limit is too small");
    const SxOwned<SxImageRgbaBytes> regionTexture = makeRegionTexture(dry, region, wet);
    SxImageRgbaBytes painting(width, height);
    if (regionTexture->data == nullptr || painting.data == nullptr)
        return failure("out of memory");

    // The libraries come before the shader body because GLSL requires a function to be declared
    // before it is called.
    const juce::String fillText = juce::String(gfxSwizzlePrefix) + gfxPicturePositionLibrary + fillShader;
    // The step count is pasted in as a literal, since GLSL ES 2 shaders may demand constant loop
    // bounds. Changing diffusionSteps therefore changes the program text.
    const juce::String diffusionText =
        juce::String(gfxSwizzlePrefix) + gfxColourSpaceLibrary + gfxDoubledAngleLibrary +
        juce::String(diffusionBody).replace("HARD_CODED_LENGTH", juce::String(diffusionSteps));
    const Programs programs{
        gfxKeptProgram(fillProgram, fillText),
        gfxKeptProgram(outlineProgram, juce::String(gfxSwizzlePrefix) + outlineShader),
        gfxKeptProgram(diffusionProgram, diffusionText),
        gfxKeptProgram(directionProgram, juce::String(gfxSwizzlePrefix) + gfxDirectionFieldLibrary + directionBody)};
    if (programs.fill == nullptr || programs.outline == nullptr || programs.diffusion == nullptr ||
        programs.direction == nullptr)
        return failure("a program did not link");

    int columns = 0, rows = 0;
    getTileCounts(float(width), float(height), tileSize, columns, rows);
    // The lower bounds keep rim and grain visible on small pictures: at docScale 0.5 the rim would
    // be 2.5 pixels and is held at 4, while the grain is 4 and passes unchanged.
    const WashLook look{std::max(4.0f, 5.0f * docScale), std::max(3.0f, 8.0f * docScale)};
    std::vector<uint8_t> pixels;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            const GfxTile tile = gfxMakeTile(width, height, tileSize, column, row, washMargin);
            // Declared before the direction texture and the targets, so it is released after them
            // when the tile ends or the function returns early.
            TileSources sources;
            {
                SxImageRgbaBytes cut(tile.width, tile.height);
                const SxRect& r = tile.enlarged;
                copyImageRect(cut, *regionTexture, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
                sources.regions.uploadBytes(cut.data, float(tile.width), float(tile.height));
            }
            // Kept for the whole tile, because rendering the directions still needs its size and
            // window after the upload.
            const GfxFieldTile field = gfxCutFieldTile(tensors, width, height, tile);
            sources.field.uploadBytes(field.image->data, float(field.image->width), float(field.image->height));

            DirectionTexture directions;
            GfxPaintTargets targets;
            if (!directions.render(*programs.direction, sources, field, tile) || !targets.make(tile.width, tile.height))
                return failure("no framebuffer");
            // White paper is the neutral start: washes multiply what lies beneath, so an untouched
            // pixel stays white, and an empty palette gives a white picture.
            targets.clear(1.0f, 1.0f, 1.0f, 1.0f);
            // Order matters, since each colour's rim and diffusion work on the paint left by those
            // before it. Numbers start at 1 because 0 marks unpainted pixels in the region mask.
            for (size_t k = 0; k < palette.size(); ++k)
                paintColour(programs, targets, sources, directions.texture, tile, palette[k], float(k + 1) / 255.0f,
                            washColourSettings(palette[k], palette.size(), spread, sigmaBias, outlineStrength,
                                               extraSpread, docScale),
                            look);
            // The watch is asked again after the readback, so that a GL failure in any of the
            // tile's draws ends the work before its pixels are used.
            if (!gfxReadFramebuffer(targets.lastFramebuffer(), tile.width, tile.height, pixels) || watch.anyFailed())
                return failure("the painting could not be read back");
            // Only the interior is kept; the margins, whose outer pixels lacked neighbours, are
            // dropped. The stride is that of the enlarged tile, four bytes to a pixel.
            copyTileInterior(painting, pixels.data(), unsigned(tile.width) * 4, tile.enlarged, tile.margins);
        }
    // Both images have the same size, so one block copy is enough. The factors are widened to
    // size_t first, so that the byte count cannot overflow an int.
    std::memcpy(image.data, painting.data, size_t(width) * size_t(height) * 4);
    return juce::Result::ok();
}
