/*
 * Turns a picture of numbered regions and a palette into three masks: dry paint, region number and
 * wet paint. For each tile it uploads the region numbers and the matching piece of noise, then
 * takes the palette in order: a filter chain isolates the colour's region, blurs it and roughens
 * its edge twice, and two accumulation passes draw the plain and the roughened marks into a pair
 * of paint targets that swap roles after each pass. Later colours therefore paint over earlier
 * ones. Tile interiors are gathered in one image whose channels become the masks at the end. The
 * noise maps and accumulation programs outlive a call and are used under gpuRenderLock.
 */
#include "gpu/library/GfxWatercolourRegions.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxResampling.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"
#include "gpu/GfxSideTextures.h"
#include "gpu/GfxTileLoop.h"
#include "gpu/library/GfxPaintTargets.h"
#include "gpu/library/GfxRoughenImage.h"
#include "imaging/SxBrightnessContrast.h"

#include <algorithm>
#include <cmath>

namespace
{
// The smallest margin on each side of a tile. Twice this is the 300 that watercolourTileSize takes
// off the texture limit, so the two have to change together.
constexpr int plannedMargin = 150;

// Neighbouring region numbers lie 1/255, about 0.0039, apart, so a tolerance of 0.0025 absorbs
// rounding and still rejects the next number. The number is read from alpha; the answer goes to
// red, green and blue alike.
const char* const regionTestShader =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float colorID;\n"
    "void main()\n"
    "{\n"
    "    highp float id = swizzleIn(texture2D(inputImageTexture, textureCoordinate)).a;\n"
    "    highp float density = abs(id - colorID) < 0.0025 ? 1.0 : 0.0;\n"
    "    gl_FragColor = swizzleOut(vec4(density, density, density, 1.0));\n"
    "}\n";

// Shared opening of the three accumulation shaders; it leaves main open, so each of them must
// supply the closing brace. The marks fill their texture, while the paint so far sits in a corner
// of a possibly larger target, hence the scaled coordinate: for a tile 600 wide in a target 800
// wide it runs from 0 to 0.75.
#define GFX_ACCUMULATION_COMMON                                                                                        \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D accumulateTexture;\n"                                                                           \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform highp float adjustedFBOWidth;\n"                                                                          \
    "uniform highp float adjustedFBOHeight;\n"                                                                         \
    "uniform highp float perceivedColor;\n"                                                                            \
    "uniform highp float colorID;\n"                                                                                   \
    "void main()\n"                                                                                                    \
    "{\n"                                                                                                              \
    "    highp vec4 mark = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"                              \
    "    highp vec4 acc = swizzleIn(texture2D(accumulateTexture,\n"                                                    \
    "                                         textureCoordinate * vec2(adjustedFBOWidth, adjustedFBOHeight)));\n"

// Sets dry brightness, region number and wet brightness together. Unmarked pixels write back what
// was there, which is needed because a pass draws into the other target and must carry the earlier
// paint across.
const char* const fullAccumulationShader =
    GFX_ACCUMULATION_COMMON "    if (mark.r > 0.5)\n"
                            "        acc.rgb = vec3(perceivedColor, colorID, perceivedColor);\n"
                            "    gl_FragColor = swizzleOut(vec4(acc.rgb, 1.0));\n"
                            "}\n";

// Touches blue alone, so the dry paint and the region number of earlier colours stay visible under
// this colour's wet mark.
const char* const wetAccumulationShader = GFX_ACCUMULATION_COMMON "    if (mark.r > 0.5)\n"
                                                                  "        acc.b = perceivedColor;\n"
                                                                  "    gl_FragColor = swizzleOut(vec4(acc.rgb, 1.0));\n"
                                                                  "}\n";

// Red and blue marks are tested separately, so a pixel in the wider wet rim gets wet paint while
// its dry paint and region number stay as they were.
const char* const edgeAccumulationShader =
    GFX_ACCUMULATION_COMMON "    if (mark.r > 0.5)\n"
                            "        acc.rg = vec2(perceivedColor, colorID);\n"
                            "    if (mark.b > 0.5)\n"
                            "        acc.b = perceivedColor;\n"
                            "    gl_FragColor = swizzleOut(vec4(acc.rgb, 1.0));\n"
                            "}\n";
#undef GFX_ACCUMULATION_COMMON

// The roughen stages read the blurred region (red; the wet edge in blue after the first stage)
// and the noise maps: red = coarse map 1, green = fine map 3, blue = coarse map 2. The seed turns
// the fine grain, which wraps without bias.
#define GFX_ROUGHEN_COMMON                                                                                             \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D noiseMapSource;\n"                                                                              \
    "uniform highp float seed;\n"                                                                                      \
    "uniform highp float scale;\n"                                                                                     \
    "uniform highp vec2 noiseMapSize;\n"                                                                               \
    "highp vec4 noiseHere()\n"                                                                                         \
    "{\n"                                                                                                              \
    "    highp vec4 n = swizzleIn(texture2D(noiseMapSource, textureCoordinate)) - 0.5;\n"                              \
    "    n.g = fract(n.g + 0.5 + seed * 0.618034) - 0.5;\n"                                                            \
    "    return n;\n"                                                                                                  \
    "}\n"

// First stage: the dry edge pushed in and out by the coarse map and the grain; the wet edge,
// which bleeds further out, by the second coarse map.
const char* const roughenEdgeShader =
    GFX_ROUGHEN_COMMON "void main()\n"
                       "{\n"
                       "    highp float b = swizzleIn(texture2D(inputImageTexture, textureCoordinate)).r;\n"
                       "    highp vec4 n = noiseHere();\n"
                       "    highp float dry = smoothstep(0.4, 0.6, b + (n.r * 0.9 + n.g * 0.35) * scale);\n"
                       "    highp float wet = smoothstep(0.16, 0.36, b + (n.b * 0.8 + n.g * 0.25) * scale);\n"
                       "    gl_FragColor = swizzleOut(vec4(dry, 0.0, max(wet, dry), 1.0));\n"
                       "}\n";

// Second stage, after the wider blur: crisp marks again, with a finer ragged rim.
const char* const roughenEdge2Shader =
    GFX_ROUGHEN_COMMON "void main()\n"
                       "{\n"
                       "    highp vec4 v = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                       "    highp vec4 n = noiseHere();\n"
                       "    highp float dry = step(0.5, v.r + (n.g * 0.3 + n.r * 0.2) * scale);\n"
                       "    highp float wet = step(0.5, v.b + (n.g * 0.25 + n.b * 0.3) * scale);\n"
                       "    gl_FragColor = swizzleOut(vec4(dry, 0.0, max(wet, dry), 1.0));\n"
                       "}\n";
#undef GFX_ROUGHEN_COMMON

using RoughenFilter = GfxWithSideTextures<GfxTextureSamplingFilter>;

// Process-wide, used only under gpuRenderLock.
struct RougheningMaps
{
    // Width, height and scale are the key of the one kept set of maps; the noise is reused when
    // all three match.
    int width = 0;
    int height = 0;
    float scale = 0.0f;
    SxOwned<SxImageRgbaBytes> noise; // red map 1, green map 3, blue map 2
    // Goes up once for each completed build, so a caller can tell a reused set from a new one.
    uint64_t builds = 0;
};
RougheningMaps rougheningMaps;
// Empty until the first call hands them to gfxKeptProgram, then kept for later calls.
std::unique_ptr<GLProgram> fullProgram, wetProgram, edgeProgram;

// The contrast step reads and writes the same map, with a brightness change of 0, so it adjusts
// only how strongly the noise swings.
SxOwned<SxImageAlphaByte> makeRougheningMap(int width, int height, float size, float scale, int seed, float contrast)
{
    SxOwned<SxImageAlphaByte> map(new SxImageAlphaByte(width, height));
    generateRoughenImage(*map, size, scale, seed);
    brightnessContrastAlpha(*map, *map, 0.0f, contrast);
    return map;
}

// Returns a pointer the cache still owns; a later call with another size or scale replaces the
// maps and ends its life. One set is kept at a time, so alternating between two picture sizes
// rebuilds on each call.
const SxImageRgbaBytes* obtainNoise(int width, int height, float scale)
{
    RougheningMaps& maps = rougheningMaps;
    if (maps.noise != nullptr && maps.width == width && maps.height == height && maps.scale == scale)
        return maps.noise.get();
    maps.noise.reset(new SxImageRgbaBytes(width, height));
    if (maps.noise->data == nullptr)
    {
        // Dropping the empty image makes the next call try again instead of matching a key whose
        // maps do not exist.
        maps.noise.reset();
        return nullptr;
    }
    // The two coarse maps share size and contrast but differ in seed, 0 and 5, so the dry and the
    // wet edge wander independently. The middle map, with a size of 1.75, is the fine grain both
    // edges share.
    maps.noise->copyChannelFrom(*makeRougheningMap(width, height, 30.0f, scale, 0, 0.25f), 1);
    maps.noise->copyChannelFrom(*makeRougheningMap(width, height, 1.75f, scale, 0, 0.2f), 2);
    maps.noise->copyChannelFrom(*makeRougheningMap(width, height, 30.0f, scale, 5, 0.25f), 3);
    maps.width = width;
    maps.height = height;
    maps.scale = scale;
    ++maps.builds;
    return maps.noise.get();
}

// The regions and the noise are both cut with this, at the same rectangle. Noise thus belongs to a
// place in the picture, not in the tile, and overlapping tiles roughen a shared edge with the same
// values.
SxOwned<SxImageRgbaBytes> cutRect(const SxImageRgbaBytes& image, const GfxTile& tile)
{
    SxOwned<SxImageRgbaBytes> cut(new SxImageRgbaBytes(tile.width, tile.height));
    const SxRect& r = tile.enlarged;
    copyImageRect(*cut, image, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
    return cut;
}

// The two sources of a call, released with it.
struct Sources
{
    GfxRawDataInput regions;
    GfxRawDataInput noise;
    // Being a destructor, this also runs on the early failure returns of the call that owns the
    // sources.
    ~Sources()
    {
        regions.releaseResources();
        noise.releaseResources();
    }
};

// The filters of one call: region test -> blur -> roughen 1 -> wider blur -> roughen 2.
struct EdgeChain
{
    // The chain owns the filters; the three pointers below merely refer to those that need
    // settings or whose output is read later, and are null until build has run.
    GfxTileChain chain;
    GfxTextureSamplingFilter* regionTest = nullptr;
    RoughenFilter* roughen1 = nullptr;
    RoughenFilter* roughen2 = nullptr;

    bool build(GfxRawDataInput& source, float sigma, float seed)
    {
        regionTest = chain.add(std::make_unique<GfxTextureSamplingFilter>());
        regionTest->useProgramCache = true;
        regionTest->cacheKey = "kGfxWatercolorInfuseFragmentShaderString";
        bool linked =
            regionTest->initWithShaders(gfxDefaultVertexShader, juce::String(gfxSwizzlePrefix) + regionTestShader);
        auto* blur2 = chain.add(std::make_unique<GfxGaussianBlur>());
        blur2->cacheKeyPrefix = "GaussianBlurFilter2";
        // The setup call stands left of the && so that it runs even when an earlier program failed
        // to link; the flag still ends up false.
        linked = blur2->setSigma(sigma, 1, false) && linked;
        roughen1 = addRoughen("kGfxWatercolorRoughenEdgeFragmentShaderString", roughenEdgeShader, seed, linked);
        auto* blur4 = chain.add(std::make_unique<GfxGaussianBlur>());
        blur4->cacheKeyPrefix = "GaussianBlurFilter4";
        // The margin is worked out from the same factor of 2.75, so the two places must agree. A
        // first sigma of 4 gives 11 here.
        linked = blur4->setSigma(sigma * 2.75f, 1, false) && linked;
        roughen2 = addRoughen("kGfxWatercolorRoughenEdge2FragmentShaderString", roughenEdge2Shader, seed, linked);
        source.addTarget(regionTest);
        // The region test's output is used twice: the blur reads it here, and the first
        // accumulation pass reads it again once the chain has run.
        regionTest->addTarget(blur2);
        blur2->addTarget(roughen1);
        roughen1->addTarget(blur4);
        blur4->addTarget(roughen2);
        return linked;
    }

    // The linked flag goes in and out: a failure here clears it, a success leaves an earlier
    // failure standing.
    RoughenFilter* addRoughen(const char* key, const char* text, float seed, bool& linked)
    {
        auto* filter = chain.add(std::make_unique<RoughenFilter>());
        filter->useProgramCache = true;
        filter->cacheKey = key;
        linked = filter->initWithShaders(gfxDefaultVertexShader, juce::String(gfxSwizzlePrefix) + text) && linked;
        // Texture unit 4 has to match the unit setTile gives to the noise texture.
        filter->setIntegerUniform(4, "noiseMapSource");
        // A seed that is not finite counts as 0, and adding 1 makes even seed 0 shift the grain.
        // Seed 3 becomes 4, and 4 x 0.618034 = 2.472 moves the grain by 0.472 of its range before
        // it wraps.
        filter->setFloatUniform(gfxFiniteOr(seed, 0.0f) + 1.0f, "seed");
        // Leaves the noise strengths as written in the shaders; the picture's size acts through
        // the scale the maps are generated with.
        filter->setFloatUniform(1.0f, "scale");
        return filter;
    }

    // To be called after the tile's noise is uploaded and before the chain runs; both stages then
    // read the same piece of noise.
    void setTile(const GfxTile& tile, GLuint noiseTexture)
    {
        for (RoughenFilter* filter : {roughen1, roughen2})
        {
            filter->setPointUniform({float(tile.width), float(tile.height)}, "noiseMapSize");
            filter->setSideTexture(4, noiseTexture);
        }
    }
};

// One accumulation pass of a colour into the paint targets, over the tile's corner of them.
void accumulate(GLProgram& program, GfxPaintTargets& targets, GLuint marks, const GfxTile& tile, float perceived,
                float colourId)
{
    // Comes first because glUniform1f writes to the program in use.
    program.use();
    const float tileWidth = float(tile.width), tileHeight = float(tile.height);
    glUniform1f(program.getUniformLocation("perceivedColor"), perceived);
    glUniform1f(program.getUniformLocation("colorID"), colourId);
    glUniform1f(program.getUniformLocation("texelWidth"), 1.0f / tileWidth);
    glUniform1f(program.getUniformLocation("texelHeight"), 1.0f / tileHeight);
    glUniform1f(program.getUniformLocation("adjustedFBOWidth"), tileWidth / float(targets.getWidth()));
    glUniform1f(program.getUniformLocation("adjustedFBOHeight"), tileHeight / float(targets.getHeight()));
    // Binds the target to draw into, while lastTexture below gives the result of the pass before.
    // They have to be different textures, since a shader may not read the one it is drawing to.
    targets.bindTarget();
    gfxBindSampler(program, "inputImageTexture", 0, marks);
    gfxBindSampler(program, "accumulateTexture", 4, targets.lastTexture());
    // Places the strip's right edge so that it covers the tile's share of the target: for 600 of
    // 800 pixels, 1 - 2 x 0.25 = 0.5 on an axis from -1 to 1.
    const float x1 = 1.0f - 2.0f * (1.0f - tileWidth / float(targets.getWidth()));
    const float y1 = 1.0f - 2.0f * (1.0f - tileHeight / float(targets.getHeight()));
    // The corners run left to right along one edge, then along the other, as a triangle strip
    // needs; the coordinates below follow the same order.
    const float positions[8] = {-1.0f, -1.0f, x1, -1.0f, -1.0f, y1, x1, y1};
    static const float coordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    gfxDrawPaintStrip(program, positions, coordinates);
    // Makes the picture just drawn the one the next pass reads; without it that pass would start
    // from older paint and lose this mark.
    targets.flip();
}

SxOwned<SxImageAlphaByte> channelOf(const SxImageRgbaBytes& image, int channel)
{
    SxOwned<SxImageAlphaByte> mask(new SxImageAlphaByte(image.width, image.height));
    image.copyChannelTo(*mask, channel);
    return mask;
}
} // namespace

//==================================================================================================
float perceivedBrightness(uint32_t colour) noexcept
{
    const SxPixel c = SxPixel::fromPacked(colour);
    const float r = float(c.r) / 255.0f, g = float(c.g) / 255.0f, b = float(c.b) / 255.0f;
    // The three weights add up to 1, so black gives 0 and white about 1. Pure red gives the root
    // of 0.241, about 0.49.
    const float rr = 0.241f * r * r, gg = 0.691f * g * g, bb = 0.068f * b * b;
    return float(std::sqrt(double(rr) + double(gg) + double(bb)));
}

float perceivedDarkness(uint32_t colour) noexcept
{
    return 1.0f - perceivedBrightness(colour);
}

bool watercolourWetOnlyFirstPass(float darkness, float band) noexcept
{
    // Picks a middle range of darkness that widens with the band. At band 0 the bounds are 0.575
    // and 0.57, so no colour qualifies; at 0.5 the range runs from 0.2875 to 0.785; at 1 it takes
    // in nearly everything but white.
    return 0.575f * (1.0f - band) < darkness && darkness <= 0.57f + 0.43f * band;
}

int watercolourTileSize()
{
    // A limit of 2048 gives 1748 x 0.95, so 1660 after the cut to int; a limit of 16384 is held at
    // 3000. A limit of 300 or less gives no positive size, which the caller has to check for.
    return int(std::min(3000.0, double(gfxMaxTextureSize() - 300) * 0.95));
}

uint64_t watercolourRougheningMapBuilds()
{
    // The lock is recursive, so a thread that already holds it may ask for the count as well.
    const std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    return rougheningMaps.builds;
}

juce::Result accumulateWatercolourRegionsOnGpu(GfxWatercolourMasks& masks, const SxImageRgbaBytes& regions,
                                               std::vector<uint32_t> palette, float blurSigma, float band, float seed,
                                               float sizeFactor)
{
    const juce::String name("accumulateWatercolourRegionsOnGpu");
    // Cleared before anything can return, so an empty picture or a failure leaves no masks from an
    // earlier call behind.
    masks = GfxWatercolourMasks();
    if (gfxIsEmpty(regions))
        return juce::Result::ok();
    const int width = regions.width, height = regions.height;
    // A negative or non-finite sigma becomes 0, which keeps the reach calculations below on a
    // usable number.
    const float sigma = std::isfinite(blurSigma) ? std::max(blurSigma, 0.0f) : 0.0f;

    const GfxOperationBatch batch;
    const GfxFailureWatch watch;
    // Prefers the message of a recorded GPU failure and falls back on the given text when there is
    // none.
    auto failure = [&](const char* what)
    { return watch.anyFailed() ? watch.result(name) : juce::Result::fail(name + ": " + what); };
    // The blurs run one after the other, so their reaches add up: an interior pixel depends on
    // pixels that far outside it. Reaches of 60 and 160, for instance, give 222, which replaces
    // the planned 150.
    const int margin =
        std::max(plannedMargin, GfxGaussianBlur::reachFor(sigma, 1) + GfxGaussianBlur::reachFor(sigma * 2.75f, 1) + 2);
    // A margin above the planned one eats into the tile: with a limit of 4096 and a margin of 600,
    // the tile drops from 3000 to 2896.
    const int tileSize = std::min(watercolourTileSize(), gfxMaxTextureSize() - 2 * margin);
    if (tileSize < 1)
        return failure("the GPU's texture limit is too small");
    int columns = 0, rows = 0;
    getTileCounts(float(width), float(height), tileSize, columns, rows);
    const bool oneTile = columns == 1 && rows == 1;

    // Ties the noise to the picture's longer side, so the roughness grows with the picture: 2048
    // pixels and a size factor of 1.5 give 3.
    const float scale = float(std::max(width, height)) / 1024.0f * sizeFactor;
    const SxImageRgbaBytes* noise = obtainNoise(width, height, scale);
    SxImageRgbaBytes result(width, height);
    if (noise == nullptr || result.data == nullptr)
        return failure("out of memory");

    GLProgram* full = gfxKeptProgram(fullProgram, juce::String(gfxSwizzlePrefix) + fullAccumulationShader);
    GLProgram* wetOnly = gfxKeptProgram(wetProgram, juce::String(gfxSwizzlePrefix) + wetAccumulationShader);
    GLProgram* edge = gfxKeptProgram(edgeProgram, juce::String(gfxSwizzlePrefix) + edgeAccumulationShader);
    // Declared before the chain and after the batch, so on return the filters go first, then these
    // textures, with the batch still open.
    Sources sources;
    GfxRawDataInput& regionSource = sources.regions;
    GfxRawDataInput& noiseSource = sources.noise;
    // The sources' textures exist before the chain is attached, which hands them on.
    regionSource.createOutputTexture();
    noiseSource.createOutputTexture();
    EdgeChain edges;
    const bool linked = edges.build(regionSource, sigma, seed);
    if (full == nullptr || wetOnly == nullptr || edge == nullptr || !linked)
        return failure("a program did not link");

    GfxPaintTargets targets;
    // With several tiles, one pair of targets has to hold the largest, margins on both sides:
    // tiles of 3000 with a margin of 150 need 3300. A smaller tile uses just a corner of it.
    const int targetWidth = oneTile ? width : std::min(tileSize, width) + 2 * margin;
    const int targetHeight = oneTile ? height : std::min(tileSize, height) + 2 * margin;
    if (!targets.make(targetWidth, targetHeight))
        return failure("no framebuffer");

    std::vector<uint8_t> pixels;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            const GfxTile tile = gfxMakeTile(width, height, tileSize, column, row, margin);
            // The cut is a temporary that dies at the end of this statement, so uploadBytes has to
            // be finished with the pixels when it returns.
            regionSource.uploadBytes(cutRect(regions, tile)->data, float(tile.width), float(tile.height));
            noiseSource.uploadBytes(cutRect(*noise, tile)->data, float(tile.width), float(tile.height));
            edges.setTile(tile, noiseSource.getOutputTexture());
            // Plain paper: dry 1, region 0, wet 0 as the shaders read it.
            targets.clear(0.0f, 1.0f, 0.0f, 0.0f);

            for (size_t k = 0; k < palette.size(); ++k)
            {
                const float brightness = perceivedBrightness(palette[k]);
                // Region numbers start at 1, which leaves 0 for plain paper. Palette entry 0 looks
                // for byte 1 and entry 254 for byte 255; an entry beyond that matches no byte.
                const float colourId = float(k + 1) / 255.0f;
                edges.regionTest->setFloatUniform(colourId, "colorID");
                // Runs the whole chain for this colour, so its number must be set before, and both
                // accumulation passes below read outputs of this one run.
                regionSource.processData();
                // Colours in the middle range of darkness lay down only wet paint over their plain
                // region; their dry paint then comes from the roughened marks alone.
                GLProgram& first = watercolourWetOnlyFirstPass(1.0f - brightness, band) ? *wetOnly : *full;
                accumulate(first, targets, edges.regionTest->getOutputTexture(), tile, brightness, colourId);
                // Passes add marks and do not take them away, so after a full first pass the
                // ragged edge can only spread beyond the region, not bite into it.
                accumulate(*edge, targets, edges.roughen2->getOutputTexture(), tile, brightness, colourId);
            }
            if (!gfxReadFramebuffer(targets.lastFramebuffer(), tile.width, tile.height, pixels) || watch.anyFailed())
                return failure("the masks could not be read back");
            // Just the interior is copied; the margin pixels lack part of their surroundings, and
            // the neighbouring tiles supply them properly.
            copyTileInterior(result, pixels.data(), unsigned(tile.width) * 4, tile.enlarged, tile.margins);
        }
    if (watch.anyFailed())
        return failure("the GPU failed");

    // Channels 1 to 3 are the red, green and blue the shaders wrote. A region byte is the palette
    // index plus 1.
    masks.dry = channelOf(result, 1);
    masks.region = channelOf(result, 2);
    masks.wet = channelOf(result, 3);
    return juce::Result::ok();
}
