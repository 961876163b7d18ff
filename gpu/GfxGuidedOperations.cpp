/*
 * Changes pictures on the GPU under the guidance of a second picture: a colour picture is smoothed
 * along a direction field, and the edges of a mask are roughened by one or two noise maps. Both
 * routes run tile by tile; for each tile the matching part of the guide is cut out, uploaded and
 * bound as a side texture of the filter that reads it. The tile margins are worked out from how
 * far the shaders read, so a change to a step, offset or blur in a shader must be carried over to
 * its margin. Random grain is tied to the place in the whole picture, so it does not change at
 * tile borders.
 */
#include "gpu/GfxGuidedOperations.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxShaderText.h"
#include "gpu/GfxSideTextures.h"
#include "gpu/GfxTileLoop.h"

#include <algorithm>
#include <cmath>

namespace
{
// Caps the loop bound written into the smoothing shader, and with it the texture reads per pixel
// and the number of different programs that lengths can produce.
constexpr int maximumSteps = 256;

// Streamline walks through the stroke-direction field (gfxDirectionFieldLibrary).
const char* const smoothAlongTensorsBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n"
    "uniform int filterPass;\n"
    "uniform highp float seed;\n"
    "uniform highp float SIGMA;\n"
    "uniform highp float Scale;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 texel = vec2(texelWidth, texelHeight);\n"
    "    highp vec2 centre = gl_FragCoord.xy * texel;\n"
    "    highp float sigma = max(SIGMA, 0.1);\n"
    "    highp float phase = random2(vec3(picturePixel(), seed * 0.7548 + float(filterPass) * 13.37)).x - 0.5;\n"
    "    highp vec2 start = directionAt(centre);\n"
    "    highp vec4 sum = swizzleIn(texture2D(inputImageTexture, centre));\n"
    "    highp float weights = 1.0;\n"
    "    for (int side = 0; side < 2; ++side)\n"
    "    {\n"
    "        highp vec2 previous = side == 0 ? start : -start;\n"
    "        highp vec2 p = centre + start * texel * (Scale * phase);\n"
    "        for (int k = 1; k <= HARD_CODED_LENGTH; ++k)\n"
    "        {\n"
    "            highp vec2 d = directionAt(p);\n"
    "            d = dot(d, previous) < 0.0 ? -d : d;\n"
    "            p += d * texel * Scale;\n"
    "            previous = d;\n"
    "            highp float i = float(k);\n"
    "            highp float w = exp(-(i * i) / (2.0 * sigma * sigma));\n"
    "            sum += w * swizzleIn(texture2D(inputImageTexture, p));\n"
    "            weights += w;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = swizzleOut(sum / weights);\n"
    "}\n";

// The noise-map stages: the blurred mask arrives as opaque grey on unit 2, the noise on unit 4
// (noise map 1 in red, noise map 2 in green; a single map is grey). "edge" is 1 halfway up a
// blurred edge and 0 where the mask is flat.
#define GFX_NOISE_MAP_COMMON                                                                                           \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D noiseMapSource;\n"                                                                              \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform highp float seed;\n"                                                                                      \
    "uniform highp float scale;\n"                                                                                     \
    "uniform highp vec2 noiseMapSize;\n"                                                                               \
    "highp float maskAt(highp vec2 p)\n"                                                                               \
    "{\n"                                                                                                              \
    "    return swizzleIn(texture2D(inputImageTexture, p)).r;\n"                                                       \
    "}\n"                                                                                                              \
    "highp vec4 noiseAt(highp vec2 p)\n"                                                                               \
    "{\n"                                                                                                              \
    "    return swizzleIn(texture2D(noiseMapSource, p));\n"                                                            \
    "}\n"                                                                                                              \
    "highp float grain()\n"                                                                                            \
    "{\n"                                                                                                              \
    "    return random2(vec3(picturePixel(), seed * 0.7548)).x - 0.5;\n"                                               \
    "}\n"                                                                                                              \
    "void writeMask(highp float v)\n"                                                                                  \
    "{\n"                                                                                                              \
    "    v = clamp(v, 0.0, 1.0);\n"                                                                                    \
    "    gl_FragColor = swizzleOut(vec4(v, v, v, 1.0));\n"                                                             \
    "}\n"

// Moves the blurred mask up or down by the noise, weighted by edge. At b = 0.5 the weight is 1, so
// noise 0.7 without grain gives 0.5 + 0.2 x 1.5 = 0.8. At b = 0 or 1 the weight is 0 and flat
// areas keep their value.
const char* const noiseMapPushBody =
    GFX_NOISE_MAP_COMMON "void main()\n"
                         "{\n"
                         "    highp float b = maskAt(textureCoordinate);\n"
                         "    highp float edge = 4.0 * b * (1.0 - b);\n"
                         "    highp float n = noiseAt(textureCoordinate).r;\n"
                         "    writeMask(b + ((n - 0.5) * 1.5 + grain() * 0.3) * edge * scale);\n"
                         "}\n";

// Reads the blurred mask at a place shifted along the slope of the noise, measured between the
// neighbours on either side. A difference of 0.25 from left to right shifts the read by 0.25 x 4 =
// 1 pixel; flat noise leaves only the small horizontal grain. The offset is in pixels until it is
// multiplied by the texel size.
const char* const noiseMapDisplaceBody =
    GFX_NOISE_MAP_COMMON "void main()\n"
                         "{\n"
                         "    highp vec2 step = 1.0 / noiseMapSize;\n"
                         "    highp float gx = noiseAt(textureCoordinate + vec2(step.x, 0.0)).r -\n"
                         "                     noiseAt(textureCoordinate - vec2(step.x, 0.0)).r;\n"
                         "    highp float gy = noiseAt(textureCoordinate + vec2(0.0, step.y)).r -\n"
                         "                     noiseAt(textureCoordinate - vec2(0.0, step.y)).r;\n"
                         "    highp vec2 offset = vec2(gx, gy) * 4.0 * scale + vec2(grain(), 0.0) * 0.5;\n"
                         "    writeMask(maskAt(textureCoordinate + offset * vec2(texelWidth, texelHeight)));\n"
                         "}\n";

// Takes its noise from green, the second map, and then hardens the edge: values up to 0.4 become 0
// and values from 0.6 become 1. At b = 0.5 without grain, noise 0.7 gives 0.66 and so 1, while
// noise 0.3 gives 0.34 and so 0.
const char* const noiseMapThresholdBody =
    GFX_NOISE_MAP_COMMON "void main()\n"
                         "{\n"
                         "    highp float b = maskAt(textureCoordinate);\n"
                         "    highp float n = noiseAt(textureCoordinate).g;\n"
                         "    highp float edge = 4.0 * b * (1.0 - b);\n"
                         "    highp float v = b + ((n - 0.5) * 0.8 + grain() * 0.1) * edge * scale;\n"
                         "    writeMask(smoothstep(0.4, 0.6, v));\n"
                         "}\n";
#undef GFX_NOISE_MAP_COMMON

// How far the displacing stage moves a read: a slope of at most 1 each way, times 4, plus the grain.
constexpr int displacementReach = 7;

using NoiseMapFilter = GfxWithSideTextures<GfxTextureSamplingFilter>;
using TensorFilter = GfxWithSideTextures<GfxMultiPassTextureSamplingFilter>;

// NaN, infinite and negative sigmas all become 0. The finite test is needed because std::max would
// hand a NaN in its first argument straight back.
float finiteNonNegativeSigma(float sigma)
{
    return std::isfinite(sigma) ? std::max(sigma, 0.0f) : 0.0f;
}

// The tile size stays below the texture limit: a limit of 2048 gives 1945, and one of 4096 gives
// 2000.
int tileForLimit()
{
    return int(std::min(2000.0f, 0.95f * float(gfxMaxTextureSize())));
}

// The picture's size relative to a longer side of 1024; 2048 gives 2.
float sizeScale(int width, int height)
{
    return float(std::max(width, height)) / 1024.0f;
}

// The maps are read at the mask's own pixel coordinates and not stretched, so a larger map is
// accepted and its surplus ignored, while a smaller one would leave mask pixels without noise.
bool covers(const SxImageAlphaByte& map, const SxImageAlphaByte& mask)
{
    return map.data != nullptr && map.width >= mask.width && map.height >= mask.height;
}

// The noise map's part under the tile, as opaque grey (one map) or red and green (two maps).
SxOwned<SxImageRgbaBytes> cutNoiseTile(const GfxTile& tile, const SxImageAlphaByte& first,
                                       const SxImageAlphaByte* second)
{
    // As large as the enlarged tile, so that the noise and the mask share texture coordinates in
    // the shaders.
    SxOwned<SxImageRgbaBytes> texture(new SxImageRgbaBytes(tile.width, tile.height));
    const SxRect& r = tile.enlarged;
    SxImageAlphaByte part(tile.width, tile.height);
    part.blitFrom(first, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
    if (second == nullptr)
    {
        texture->setGreyFromAlpha(part);
        return texture;
    }
    // Channel 1 is the red and channel 2 the green that the shaders read. The first map must be
    // copied out before the second overwrites part. Blue and alpha are not set here, and no noise
    // stage reads them from this texture.
    texture->copyChannelFrom(part, 1);
    part.blitFrom(*second, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
    texture->copyChannelFrom(part, 2);
    return texture;
}

// A Gaussian blur and a noise-map stage behind `previous`; the noise texture is on unit 4.
GfxOutput* addNoiseStage(GfxTileChain& chain, GfxOutput& previous, const GfxTile& tile, GLuint noiseTexture,
                         float sigma, const char* key, const char* body, float seed, bool& linked)
{
    // The chain takes ownership of both filters; the pointers kept here only serve to set them up
    // and connect them.
    auto* blur = chain.add(std::make_unique<GfxGaussianBlur>());
    // The call stands left of && so that it runs even when an earlier step has failed; linked
    // stays false once it has become false.
    linked = blur->setSigma(sigma, 2, false) && linked;
    auto* filter = chain.add(std::make_unique<NoiseMapFilter>());
    filter->useProgramCache = true;
    filter->replaceCachedProgram = true;
    // Each key goes with one fixed body, and the parameters are uniforms, so the cached program
    // fits any tile, seed or sigma.
    filter->cacheKey = key;
    linked = filter->initWithShaders(gfxDefaultVertexShader,
                                     juce::String(gfxSwizzlePrefix) + gfxPicturePositionLibrary + body) &&
             linked;
    filter->setIntegerUniform(4, "noiseMapSource");
    // A seed of 0 and a non-finite seed both reach the shader as 1.
    filter->setFloatUniform(gfxFiniteOr(seed, 0.0f) + 1.0f, "seed");
    // Multiplies the effect of the noise in all three bodies. displacementReach counts on the
    // value 1; a larger one would move reads further than the margin allows for.
    filter->setFloatUniform(1.0f, "scale");
    // The size of the noise texture the tile binds, so that one step of it is one noise pixel.
    filter->setPointUniform({float(tile.width), float(tile.height)}, "noiseMapSize");
    filter->setSideTexture(4, noiseTexture);
    // Ties the grain to the pixel's place in the whole picture, so a pixel gets the same grain
    // whichever tile holds it.
    gfxSetTileOrigin(*filter, tile.enlarged);
    // The noise stage reads the blurred result, not the previous stage itself. The returned filter
    // is where a further stage connects.
    previous.addTarget(blur);
    blur->addTarget(filter);
    return filter;
}

// The chain owns the input, and with it the texture whose name is returned, so the name is for use
// within that chain. One caller passes a temporary image, so the pixels must be used up before
// this returns.
GLuint uploadToChain(GfxTileChain& chain, const SxImageRgbaBytes& image)
{
    auto* input = chain.add(std::make_unique<GfxRawDataInput>());
    input->uploadBytes(image.data, float(image.width), float(image.height));
    return input->getOutputTexture();
}

juce::Result roughen(const char* operation, SxImageAlphaByte& mask, const SxImageAlphaByte& first,
                     const SxImageAlphaByte* second, float seed, float sigma1, float sigma2, bool variant)
{
    // Tested before the maps, so an empty mask succeeds whatever the maps are.
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return juce::Result::ok();
    if (!covers(first, mask) || (second != nullptr && !covers(*second, mask)))
        return juce::Result::fail(juce::String(operation) + ": the noise map does not cover the mask");
    // Cleaned first, because the margin and the blur must work from the same sigma.
    sigma1 = finiteNonNegativeSigma(sigma1);
    sigma2 = finiteNonNegativeSigma(sigma2);
    // The reaches add up because each stage reads the output of the one before: a pixel of the
    // second blur depends on a whole neighbourhood of the first.
    int reach = GfxGaussianBlur::reachFor(sigma1, 2) + (variant ? displacementReach : 0) + 1;
    if (second != nullptr)
        reach += GfxGaussianBlur::reachFor(sigma2, 2);
    // The wider of a size-dependent margin and the real reach. Sigma 3 on a longer side of 4096
    // asks for 2 x 3 x 4 = 24 pixels, but never less than the stages read.
    const int margin = std::max(int(2.0f * sigma1 * sizeScale(mask.width, mask.height)), reach);
    // The mask is handled as a grey colour picture, since the stages read it from red and write
    // grey back.
    return gfxRunOnGreyPicture(
        mask,
        [&](SxImageRgbaBytes& work)
        {
            return gfxRunTiledOperation(
                operation, work, work, tileForLimit(), margin,
                [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
                {
                    // One texture serves both stages: the first reads the red of it, the threshold
                    // stage the green.
                    const GLuint noise = uploadToChain(chain, *cutNoiseTile(tile, first, second));
                    bool linked = true;
                    // The variant shifts where the mask is read; otherwise its values are pushed
                    // up or down.
                    GfxOutput* stage =
                        variant ? addNoiseStage(chain, source, tile, noise, sigma1, "roughenNoiseMapDisplace",
                                                noiseMapDisplaceBody, seed, linked)
                                : addNoiseStage(chain, source, tile, noise, sigma1, "roughenNoiseMapPush",
                                                noiseMapPushBody, seed, linked);
                    // The threshold stage blurs the already roughened mask with sigma2 and then
                    // sharpens it again with the second map.
                    if (second != nullptr)
                        addNoiseStage(chain, *stage, tile, noise, sigma2, "roughenNoiseMapThreshold",
                                      noiseMapThresholdBody, seed, linked);
                    return linked;
                });
        });
}
} // namespace

//==================================================================================================
juce::String tensorSmoothingLoopBound(float length)
{
    // Written as a negation so that NaN also gives one step. The bound is returned as text because
    // it is pasted into the shader source as an integer literal.
    if (!(length >= 2.0f))
        return "1";
    // Fractions are dropped and the cap is applied before the conversion: 7.9 gives 7, while 1000
    // or infinity gives 256.
    return juce::String(int(std::min(length, float(maximumSteps))));
}

int tensorSmoothingMargin(float length, float scale, int passes)
{
    const double steps = double(tensorSmoothingLoopBound(length).getIntValue());
    const double step = std::abs(double(gfxFiniteOr(scale, 1.0f)));
    // The farthest read of one walk, with half a step for the random start, times the passes,
    // since each pass reads the result of the last. Length 10, scale 1 and 2 passes give
    // (ceil(10.5) + 1) x 2 + 2 = 26.
    const double reach = (std::ceil((steps + 0.5) * step) + 1.0) * double(std::max(passes, 1)) + 2.0;
    // Lengths beyond the step cap can make this the larger value: length 1000 at scale 1 in one
    // pass asks for 1000, against a reach of 260.
    const double asked = double(gfxFiniteOr(length, 0.0f)) * double(gfxFiniteOr(scale, 0.0f));
    // The upper bound keeps the conversion to int in range.
    return int(std::clamp(std::max(asked, reach), 0.0, 1.0e7));
}

// From each pixel the shader walks the field in both directions, turning a direction round when it
// opposes the previous step, and averages the colours it meets with Gaussian weights. At sigma 2
// the second step weighs exp(-4 / 8), about 0.61. A sigma of 0 is raised to 0.1 in the shader,
// which leaves practically the centre pixel alone.
juce::Result smoothAlongTensorsOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors, float length,
                                     float sigma, float scale, float seed, int passes)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    if (gfxIsEmpty(tensors))
        return juce::Result::fail("smoothAlongTensorsOnGpu: the direction field is empty");
    // GLSL ES 2 shaders can only count on loops with constant bounds, so the step count is written
    // into the source instead of being a uniform.
    const juce::String fragment =
        juce::String(gfxSwizzlePrefix) + gfxPicturePositionLibrary + gfxDirectionFieldLibrary +
        juce::String(smoothAlongTensorsBody).replace("HARD_CODED_LENGTH", tensorSmoothingLoopBound(length));
    // The bound is part of the key because it changes the program text. Lengths 7.2 and 7.9 share
    // a program; lengths 7 and 8 must not.
    const juce::String key = "smoothAlongTensors_" + tensorSmoothingLoopBound(length);
    // The same fallback of 1 as in tensorSmoothingMargin, so that the margin matches the steps
    // taken. A negative scale keeps its sign here, while the margin uses its size.
    const float step = gfxFiniteOr(scale, 1.0f);
    return gfxRunTiledOperation(
        "smoothAlongTensorsOnGpu", image, image, tileForLimit(), tensorSmoothingMargin(length, scale, passes),
        [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
        {
            // The field has its own size, so the cut is made from the picture's size and the tile,
            // and comes with a window that says which part it covers.
            GfxFieldTile field = gfxCutFieldTile(tensors, image.width, image.height, tile, 0);
            const GLuint fieldTexture = uploadToChain(chain, *field.image);
            auto* filter = chain.add(std::make_unique<TensorFilter>());
            filter->useProgramCache = true;
            filter->replaceCachedProgram = true;
            filter->cacheKey = key;
            // Each pass adds its number to the random input, so the start offset along the stroke
            // differs from pass to pass.
            const bool linked = filter->initWithShadersAndPasses(gfxDefaultVertexShader, fragment, passes);
            // Unit 3 must match the side texture set below.
            filter->setIntegerUniform(3, "tensorImageTexture");
            filter->setFloatUniform(gfxFiniteOr(seed, 0.0f) + 1.0f, "seed");
            filter->setFloatUniform(finiteNonNegativeSigma(sigma), "SIGMA");
            // The size of the cut piece that is bound, not of the whole direction field.
            filter->setFloatUniform(float(field.image->width), "tensorWidth");
            filter->setFloatUniform(float(field.image->height), "tensorHeight");
            filter->setFloatUniform(step, "Scale");
            // The first two window values are the origin and the last two the span, which the
            // direction lookup needs to find its place in the cut piece.
            filter->setPointUniform({field.window[0], field.window[1]}, "tensorOrigin");
            filter->setPointUniform({field.window[2], field.window[3]}, "tensorSpan");
            filter->setSideTexture(3, fieldTexture);
            gfxSetTileOrigin(*filter, tile.enlarged);
            source.addTarget(filter);
            return linked;
        });
}

juce::Result roughenWithNoiseMapOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& noiseMap, float seed, float sigma,
                                      bool variant)
{
    // Without a second map there is no threshold stage, so the second sigma of 0 is not used.
    return roughen("roughenWithNoiseMapOnGpu", mask, noiseMap, nullptr, seed, sigma, 0.0f, variant);
}

juce::Result roughenWithTwoNoiseMapsOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& noiseMap1,
                                          const SxImageAlphaByte& noiseMap2, float seed, float sigma1, float sigma2)
{
    // The first stage is fixed to the pushing one; the displacing variant is offered with a single
    // map only.
    return roughen("roughenWithTwoNoiseMapsOnGpu", mask, noiseMap1, &noiseMap2, seed, sigma1, sigma2, false);
}
