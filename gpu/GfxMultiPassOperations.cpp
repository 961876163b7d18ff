/*
 * Changes a picture in place on the GPU by running one small fragment shader several times over
 * it: random pixel shifts, shifts steered by an edge map, a median and a widening blur. Each
 * operation turns its settings into a tile margin, then gives a shader body and a callback for its
 * uniforms to runPasses or, when there is an edge map, to runEdgeGuided. The margin ties shader
 * and tiling together: it has to cover the distance all passes together can read, or seams would
 * show between tiles. The mask versions run the colour versions on a grey picture.
 */
#include "gpu/GfxMultiPassOperations.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"
#include "gpu/GfxSideTextures.h"
#include "gpu/GfxTileLoop.h"
#include "gpu/GfxTiledRunner.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by the passes that move pixels: texelAt reads the input exactly at a whole-pixel offset
// from the fragment (texel centres, so no filtering mixes neighbours in).
#define GFX_PASS_COMMON                                                                                                \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform int filterPass;\n"                                                                                        \
    "uniform highp float seed;\n"                                                                                      \
    "highp vec2 texelCoordinate(highp vec2 offset)\n"                                                                  \
    "{\n"                                                                                                              \
    "    return (gl_FragCoord.xy + offset) * vec2(texelWidth, texelHeight);\n"                                         \
    "}\n"                                                                                                              \
    "highp vec4 texelAt(highp vec2 offset)\n"                                                                          \
    "{\n"                                                                                                              \
    "    return texture2D(inputImageTexture, texelCoordinate(offset));\n"                                              \
    "}\n"

// filterPass goes into the random draw beside the pixel and the seed, so that passes do not simply
// repeat one pattern of shifts. The shifted pixel is copied whole, without blending. A larger
// shift here needs a larger offsetReach too, since the tile margin is computed from it.
const char* const diffuseBody = GFX_PASS_COMMON "uniform highp float diffuse;\n"
                                                "void main()\n"
                                                "{\n"
                                                "    highp vec2 offset = randomOffset(picturePixel(), seed, "
                                                "float(filterPass), diffuse);\n"
                                                "    gl_FragColor = texelAt(offset);\n"
                                                "}\n";

// The edge map arrives as opaque grey on unit 3, tile for tile with the picture.
const char* const diffuseEdgesBody = GFX_PASS_COMMON
    "uniform sampler2D edgeMap;\n"
    "uniform highp float diffuseRadius;\n"
    "void main()\n"
    "{\n"
    "    highp float edge = swizzleIn(texture2D(edgeMap, texelCoordinate(vec2(0.0)))).r;\n"
    "    highp vec2 offset = randomOffset(picturePixel(), seed, float(filterPass), diffuseRadius * edge);\n"
    "    gl_FragColor = texelAt(offset);\n"
    "}\n";

// The shift is drawn first and then kept only if the edge map differs enough between the two
// places. With edgeDifference 0.4, edge values 0.8 and 0.3 move the pixel, while 0.6 and 0.3 leave
// it. The test is >=, so a difference of 0 accepts every shift; edge values lie in 0..1, so one
// above 1 accepts none.
const char* const jitterEdgesBody =
    GFX_PASS_COMMON "uniform sampler2D edgeMap;\n"
                    "uniform highp float jitterRadius;\n"
                    "uniform highp float edgeDifference;\n"
                    "void main()\n"
                    "{\n"
                    "    highp vec2 offset = randomOffset(picturePixel(), seed, float(filterPass), jitterRadius);\n"
                    "    highp float here = swizzleIn(texture2D(edgeMap, texelCoordinate(vec2(0.0)))).r;\n"
                    "    highp float there = swizzleIn(texture2D(edgeMap, texelCoordinate(offset))).r;\n"
                    "    gl_FragColor = abs(there - here) >= edgeDifference ? texelAt(offset) : texelAt(vec2(0.0));\n"
                    "}\n";

// The taps 1, 2, 4 and 8 pixels apart in turn (an a-trous smoothing).
const char* const samplingBody =
    GFX_PASS_COMMON "void main()\n"
                    "{\n"
                    "    highp float k = mod(float(filterPass), 4.0);\n"
                    "    highp float spacing = k < 0.5 ? 1.0 : (k < 1.5 ? 2.0 : (k < 2.5 ? 4.0 : 8.0));\n"
                    "    highp vec4 sum = vec4(0.0);\n"
                    "    for (int j = -1; j <= 1; ++j)\n"
                    "        for (int i = -1; i <= 1; ++i)\n"
                    "        {\n"
                    "            highp float w = (2.0 - abs(float(i))) * (2.0 - abs(float(j)));\n"
                    "            sum += w * texelAt(vec2(float(i), float(j)) * spacing);\n"
                    "        }\n"
                    "    gl_FragColor = sum / 16.0;\n"
                    "}\n";
#undef GFX_PASS_COMMON

// Median of nine by a fixed network of 19 exchanges, every channel at once.
const char* const neighbourhoodBody =
    "varying highp vec2 textureCoordinate;\n"
    "varying highp vec2 leftTextureCoordinate;\n"
    "varying highp vec2 rightTextureCoordinate;\n"
    "varying highp vec2 topTextureCoordinate;\n"
    "varying highp vec2 topLeftTextureCoordinate;\n"
    "varying highp vec2 topRightTextureCoordinate;\n"
    "varying highp vec2 bottomTextureCoordinate;\n"
    "varying highp vec2 bottomLeftTextureCoordinate;\n"
    "varying highp vec2 bottomRightTextureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "void order(inout highp vec4 a, inout highp vec4 b)\n"
    "{\n"
    "    highp vec4 low = min(a, b);\n"
    "    b = max(a, b);\n"
    "    a = low;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    highp vec4 p0 = texture2D(inputImageTexture, topLeftTextureCoordinate);\n"
    "    highp vec4 p1 = texture2D(inputImageTexture, topTextureCoordinate);\n"
    "    highp vec4 p2 = texture2D(inputImageTexture, topRightTextureCoordinate);\n"
    "    highp vec4 p3 = texture2D(inputImageTexture, leftTextureCoordinate);\n"
    "    highp vec4 p4 = texture2D(inputImageTexture, textureCoordinate);\n"
    "    highp vec4 p5 = texture2D(inputImageTexture, rightTextureCoordinate);\n"
    "    highp vec4 p6 = texture2D(inputImageTexture, bottomLeftTextureCoordinate);\n"
    "    highp vec4 p7 = texture2D(inputImageTexture, bottomTextureCoordinate);\n"
    "    highp vec4 p8 = texture2D(inputImageTexture, bottomRightTextureCoordinate);\n"
    "    order(p1, p2); order(p4, p5); order(p7, p8);\n"
    "    order(p0, p1); order(p3, p4); order(p6, p7);\n"
    "    order(p1, p2); order(p4, p5); order(p7, p8);\n"
    "    order(p0, p3); order(p5, p8); order(p4, p7);\n"
    "    order(p3, p6); order(p1, p4); order(p2, p5);\n"
    "    order(p4, p7); order(p4, p2); order(p6, p4);\n"
    "    order(p4, p2);\n"
    "    gl_FragColor = p4;\n"
    "}\n";

using SideTextureFilter = GfxWithSideTextures<GfxMultiPassTextureSamplingFilter>;

// Scales the margins asked for with the picture's longer side, taking 1024 pixels as 1: a 2048 x
// 1000 picture gives 2.0 and a 512 x 300 one gives 0.5. It affects margins only; the radii sent to
// the shaders stay in plain pixels.
float sizeScale(const SxImageRgbaBytes& image)
{
    return float(std::max(image.width, image.height)) / 1024.0f;
}

// The sign of a radius is dropped and a non-finite one becomes 0, so shader and margin work from
// the same finite value of at least 0.
float usableRadius(float radius)
{
    return std::abs(gfxFiniteOr(radius, 0.0f));
}

// A random offset within the radius is rounded to whole pixels: it moves at most this far.
int offsetReach(float radius)
{
    // The extra 0.501 rounds halves up, with a little to spare for float error: a radius of 2.5
    // gives 3 and 0.4 gives 0. The cap of one million keeps the conversion to int in range for
    // huge radii.
    return int(std::min(std::floor(double(usableRadius(radius)) + 0.501), 1.0e6));
}

// The larger of the tile margin asked for and what the passes reach (both at least 0).
int marginFor(float asked, double reach)
{
    // A non-finite request counts as 0 and a negative one loses to the reach, so bad settings
    // cannot push the margin below what the passes read. The reach is capped before it is
    // compared, because many passes times a large radius can exceed an int.
    const double wanted = std::max(std::isfinite(asked) ? double(asked) : 0.0, std::min(reach, 1.0e7));
    return int(std::max(wanted, 0.0));
}

// Margins are worked out for at least one pass, so a count of 0 or less still reserves the reach
// of a single pass.
int passCount(int passes)
{
    return std::max(passes, 1);
}

// The order matters: the bodies call swizzleIn, picturePixel and randomOffset without declaring
// them, and GLSL wants a function declared before its use. The two shared pieces therefore come
// ahead of the body.
juce::String fragmentFor(const char* body)
{
    return juce::String(gfxSwizzlePrefix) + gfxPicturePositionLibrary + body;
}

// The cache key is the operation's name, which works because each name goes with one fixed pair of
// vertex shader and body. An operation that chose between several bodies would need a key for
// each. The cache settings are in place before the call that builds the program.
bool initialise(GfxMultiPassTextureSamplingFilter& filter, const char* key, const char* vertex, const char* body,
                int passes)
{
    filter.useProgramCache = true;
    filter.replaceCachedProgram = true;
    filter.cacheKey = key;
    return filter.initWithShadersAndPasses(vertex, fragmentFor(body), passes);
}

// One multi-pass filter over the picture in place through the tiled runner.
juce::Result runPasses(const char* operation, SxImageRgbaBytes& image, const char* vertex, const char* body, int passes,
                       int margin, int requestedTile,
                       const std::function<void(GfxMultiPassTextureSamplingFilter&)>& setUniforms)
{
    const juce::String name(operation);
    // An empty picture counts as success and returns before any filter is made.
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    const GfxOperationBatch batch;
    // The margin takes up part of each tile's texture, so the tile size is fitted to it. A result
    // below 1 means no usable tile is left, and the call fails with the picture untouched.
    const int tileSize = gfxFitTileSize(requestedTile, margin);
    if (tileSize < 1)
        return juce::Result::fail(name + ": a margin of " + juce::String(margin) +
                                  " pixels does not fit the GPU's texture limit");
    GfxMultiPassTextureSamplingFilter filter;
    if (!initialise(filter, operation, vertex, body, passes))
    {
        // The filter is released by hand on this path as well as after the run; the earlier
        // returns need no release because the filter does not exist yet.
        filter.releaseResources();
        return juce::Result::fail(name + ": " + gfxLastFailure());
    }
    // Uniforms belong to a linked program, so they are set only after initialise has succeeded.
    // One filter serves all tiles, so once is enough for these values; the tile origin differs
    // from tile to tile and is set in the callback below.
    setUniforms(filter);
    // The filter is passed twice because it is both the first and the last link of the chain.
    const juce::Result result =
        runFilterChainTiled(image, &filter, &filter, float(margin), tileSize,
                            [&](const SxRect& enlarged) { gfxSetTileOrigin(filter, enlarged); });
    filter.releaseResources();
    return result.wasOk() ? result : juce::Result::fail(name + ": " + result.getErrorMessage());
}

// The edge-guided passes: each tile gets its part of the edge map as opaque grey on unit 3.
juce::Result runEdgeGuided(const char* operation, SxImageRgbaBytes& image, const SxImageAlphaByte& edgeMap,
                           const char* body, int passes, int margin,
                           const std::function<void(GfxMultiPassTextureSamplingFilter&)>& setUniforms)
{
    // This test comes before the edge map is looked at, so an empty picture succeeds even without
    // a map.
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // The map may be larger than the picture but not smaller. Tiles are cut from it at picture
    // coordinates without scaling, so the two line up at their top left corners.
    if (edgeMap.data == nullptr || edgeMap.width < image.width || edgeMap.height < image.height)
        return juce::Result::fail(juce::String(operation) + ": the edge map does not cover the picture");
    // At most 2000 pixels, and 5 percent under the texture limit on smaller GPUs: a limit of 2048
    // gives 1945, a limit of 4096 gives 2000.
    const int tileSize = int(std::min(2000.0f, 0.95f * float(gfxMaxTextureSize())));
    return gfxRunTiledOperation(operation, image, image, tileSize, margin,
                                [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
                                {
                                    // The chain takes ownership and the raw pointer is only
                                    // borrowed. The edge texture has to outlive this callback,
                                    // because the filter refers to it by its texture name alone.
                                    auto* edges = chain.add(std::make_unique<GfxRawDataInput>());
                                    {
                                        // Both tile images end with this inner block, so nothing
                                        // after the upload may rely on their pixels.
                                        SxImageAlphaByte edgeTile(tile.width, tile.height);
                                        edgeTile.blitFrom(edgeMap, tile.enlarged.left, tile.enlarged.top,
                                                          tile.enlarged.right, tile.enlarged.bottom, 0.0f, 0.0f);
                                        SxImageRgbaBytes grey(tile.width, tile.height);
                                        grey.setGreyFromAlpha(edgeTile);
                                        edges->uploadBytes(grey.data, float(tile.width), float(tile.height));
                                    }
                                    auto* filter = chain.add(std::make_unique<SideTextureFilter>());
                                    const bool linked =
                                        initialise(*filter, operation, gfxDefaultVertexShader, body, passes);
                                    // The sampler uniform and the side texture must name the same
                                    // unit; changing one 3 without the other would make the shader
                                    // read a different texture as its edge map.
                                    filter->setIntegerUniform(3, "edgeMap");
                                    filter->setSideTexture(3, edges->getOutputTexture());
                                    // Each tile gets a new filter here, so this callback runs once
                                    // per tile, unlike in runPasses. It must give the same values
                                    // each time, or neighbouring tiles would not match.
                                    setUniforms(*filter);
                                    gfxSetTileOrigin(*filter, tile.enlarged);
                                    // Only the picture is wired as an input of the filter; the
                                    // edge map reaches it as a side texture.
                                    source.addTarget(filter);
                                    return linked;
                                });
}
} // namespace

//==================================================================================================
juce::Result diffuseOnGpu(SxImageRgbaBytes& image, float diffuse, int passes, float seed)
{
    const float radius = usableRadius(diffuse);
    // Shifts add up over the passes, so the reach is passes times the rounded radius. For a
    // diffuse of 3 on a 1024 pixel picture, one pass gives max(6, 3) = 6 and four passes give
    // max(6, 12) = 12.
    const int margin = marginFor(2.0f * diffuse * sizeScale(image), double(passCount(passes)) * offsetReach(radius));
    return runPasses("diffuseOnGpu", image, gfxDefaultVertexShader, diffuseBody, passes, margin, 2000,
                     [&](GfxMultiPassTextureSamplingFilter& filter)
                     {
                         filter.setFloatUniform(radius, "diffuse");
                         filter.setFloatUniform(gfxFiniteOr(seed, 0.0f), "seed");
                     });
}

// Each pass takes the median of a 3 x 3 block and so reads one pixel further out, which makes the
// reach equal to the pass count. The body needs the nine coordinates of the 3 x 3 vertex shader
// and would not link with the default one.
juce::Result neighbourhoodPassesOnGpu(SxImageRgbaBytes& image, int passes)
{
    const int margin = marginFor(sizeScale(image) * 10.0f, double(passCount(passes)));
    return runPasses("neighbourhoodPassesOnGpu", image, gfx3x3VertexShader, neighbourhoodBody, passes, margin, 1024,
                     [](GfxMultiPassTextureSamplingFilter&) {});
}

juce::Result samplingPassesOnGpu(SxImageRgbaBytes& image, int passes)
{
    // Passes 0 to 3 reach 1, 2, 4 and 8 pixels, and so on.
    const double count = double(passCount(passes));
    // Spacing repeats every four passes, and a full cycle reaches 1 + 2 + 4 + 8 = 15 pixels. The
    // remaining passes add 2^rest - 1. Six passes make one cycle and a rest of 2, so 15 + 3 = 18.
    // A change to the spacings in samplingBody has to be repeated here.
    const double cycles = std::floor(count / 4.0);
    const double rest = count - cycles * 4.0;
    const double reach = cycles * 15.0 + (std::pow(2.0, rest) - 1.0);
    const int margin = marginFor(sizeScale(image) * 20.0f, reach);
    return runPasses("samplingPassesOnGpu", image, gfxDefaultVertexShader, samplingBody, passes, margin, 2000,
                     [](GfxMultiPassTextureSamplingFilter&) {});
}

juce::Result jitterEdgesOnGpu(SxImageRgbaBytes& image, const SxImageAlphaByte& edgeMap, float jitterRadius,
                              float edgeDifference, float seed, int passes)
{
    const float radius = usableRadius(jitterRadius);
    const int margin =
        marginFor(float(int(jitterRadius * 2.0f * sizeScale(image))), double(passCount(passes)) * offsetReach(radius));
    // The margin needs to cover the picture and the edge map alike, since the shader reads both at
    // the shifted place.
    return runEdgeGuided("jitterEdgesOnGpu", image, edgeMap, jitterEdgesBody, passes, margin,
                         [&](GfxMultiPassTextureSamplingFilter& filter)
                         {
                             // The seed is moved up by one, so a seed of 0 reaches the shader as
                             // 1. diffuseOnGpu passes its seed unchanged.
                             filter.setFloatUniform(gfxFiniteOr(seed, 0.0f) + 1.0f, "seed");
                             filter.setFloatUniform(radius, "jitterRadius");
                             filter.setFloatUniform(gfxFiniteOr(edgeDifference, 0.0f), "edgeDifference");
                         });
}

juce::Result diffuseEdgesOnGpu(SxImageRgbaBytes& image, const SxImageAlphaByte& edgeMap, float diffuseRadius,
                               float seed, int passes)
{
    // The shader multiplies this radius by the edge value, which is at most 1, so a margin for the
    // full radius covers every pixel: a radius of 4 moves up to 4 pixels on a full edge, 2 at half
    // strength and none where the map is black.
    const float radius = usableRadius(diffuseRadius);
    const int margin =
        marginFor(float(int(diffuseRadius * 2.0f * sizeScale(image))), double(passCount(passes)) * offsetReach(radius));
    return runEdgeGuided("diffuseEdgesOnGpu", image, edgeMap, diffuseEdgesBody, passes, margin,
                         [&](GfxMultiPassTextureSamplingFilter& filter)
                         {
                             filter.setFloatUniform(gfxFiniteOr(seed, 0.0f) + 1.0f, "seed");
                             filter.setFloatUniform(radius, "diffuseRadius");
                         });
}

//==================================================================================================
juce::Result diffuseAlphaOnGpu(SxImageAlphaByte& mask, float diffuse, int passes, float seed)
{
    return gfxRunOnGreyPicture(mask, [&](SxImageRgbaBytes& grey) { return diffuseOnGpu(grey, diffuse, passes, seed); });
}

juce::Result neighbourhoodPassesAlphaOnGpu(SxImageAlphaByte& mask, int passes)
{
    // The median treats each channel alike, so equal channels stay equal and the picture remains
    // grey.
    return gfxRunOnGreyPicture(mask, [&](SxImageRgbaBytes& grey) { return neighbourhoodPassesOnGpu(grey, passes); });
}

juce::Result samplingPassesAlphaOnGpu(SxImageAlphaByte& mask, int passes)
{
    return gfxRunOnGreyPicture(mask, [&](SxImageRgbaBytes& grey) { return samplingPassesOnGpu(grey, passes); });
}

juce::Result jitterEdgesAlphaOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& edgeMap, float jitterRadius,
                                   float edgeDifference, float seed, int passes)
{
    // The edge map is passed on as it is and must cover the mask's size, as for a colour picture.
    // Edges are judged from this map, not from the mask's own values.
    return gfxRunOnGreyPicture(mask, [&](SxImageRgbaBytes& grey)
                               { return jitterEdgesOnGpu(grey, edgeMap, jitterRadius, edgeDifference, seed, passes); });
}

juce::Result diffuseEdgesAlphaOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& edgeMap, float diffuseRadius,
                                    float seed, int passes)
{
    return gfxRunOnGreyPicture(mask, [&](SxImageRgbaBytes& grey)
                               { return diffuseEdgesOnGpu(grey, edgeMap, diffuseRadius, seed, passes); });
}
