/*
 * Evaluates seven octaves of 2D gradient noise in a fragment shader and fills a mask with it, adds
 * it to a colour picture or multiplies it in. The public operations pack their arguments into a
 * settings struct and pass runNoise one of three shader bodies; runNoise joins the body to the
 * shared noise library, sets the uniforms and runs the filter tile by tile. The gradients come
 * from a texture built on the CPU from two constant tables, so the byte encoding there and the
 * decoding in the shader must change together. That texture is kept between calls.
 */
#include "gpu/GfxFractalNoise.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOperationBatch.h"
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
// Gradient noise over the permutation texture: lattice point (X, Y) takes the gradient of texel
// (row X mod 256, column Y mod 256). Octave k runs at 2^k times the base frequency, shifted by the
// seed and by its own offset so that the octaves do not line up. The lowest octave's cell is
// 200 x scale pixels on a picture whose longer side is 1024.
const char* const noiseLibrary =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D permTexture;\n"
    "uniform highp float seed;\n"
    "uniform highp float scale;\n"
    "uniform highp float weight1;\n"
    "uniform highp float weight2;\n"
    "uniform highp float weight3;\n"
    "uniform highp float weight4;\n"
    "uniform highp float weight5;\n"
    "uniform highp float weight6;\n"
    "uniform highp float weight7;\n"
    "uniform highp float imageWidth;\n"
    "uniform highp float imageHeight;\n"
    "highp float gradientDot(highp vec2 cell, highp vec2 f)\n"
    "{\n"
    "    highp vec4 texel = texture2D(permTexture, (cell.yx + 0.5) / 256.0);\n"
    "    highp vec2 g = floor(texel.rg * (255.0 / 64.0) + 0.5) - 1.0;\n"
    "    return dot(g, f);\n"
    "}\n"
    "highp float gradientNoise(highp vec2 p)\n"
    "{\n"
    "    highp vec2 lattice = floor(p);\n"
    "    highp vec2 f = p - lattice;\n"
    "    highp vec2 cell = mod(lattice, 256.0);\n"
    "    highp vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);\n"
    "    highp float n00 = gradientDot(cell, f);\n"
    "    highp float n10 = gradientDot(cell + vec2(1.0, 0.0), f - vec2(1.0, 0.0));\n"
    "    highp float n01 = gradientDot(cell + vec2(0.0, 1.0), f - vec2(0.0, 1.0));\n"
    "    highp float n11 = gradientDot(cell + vec2(1.0, 1.0), f - vec2(1.0, 1.0));\n"
    "    return mix(mix(n00, n10, u.x), mix(n01, n11, u.x), u.y);\n"
    "}\n"
    "highp float fractalNoise()\n"
    "{\n"
    "    highp float cellSize = max(scale, 0.001) * 200.0 * max(imageWidth, imageHeight) / 1024.0;\n"
    "    highp vec2 p = (picturePixel() + 0.5) / cellSize;\n"
    "    highp vec2 shift = mod(vec2(seed * 17.131, seed * 31.973), 256.0);\n"
    "    highp float sum = weight1 * gradientNoise(p + shift);\n"
    "    sum += weight2 * gradientNoise(p * 2.0 + shift + vec2(37.0, 71.0));\n"
    "    sum += weight3 * gradientNoise(p * 4.0 + shift + vec2(74.0, 142.0));\n"
    "    sum += weight4 * gradientNoise(p * 8.0 + shift + vec2(111.0, 213.0));\n"
    "    sum += weight5 * gradientNoise(p * 16.0 + shift + vec2(148.0, 28.0));\n"
    "    sum += weight6 * gradientNoise(p * 32.0 + shift + vec2(185.0, 99.0));\n"
    "    sum += weight7 * gradientNoise(p * 64.0 + shift + vec2(222.0, 170.0));\n"
    "    return clamp(0.5 + sum * 1.6, 0.0, 1.0);\n"
    "}\n";

// Writes the noise as opaque grey and never samples the input, so whatever the work picture held
// before does not matter. Red, green and blue are equal, which lets the caller take the mask from
// a single channel.
const char* const generateBody = "void main()\n"
                                 "{\n"
                                 "    highp float n = fractalNoise();\n"
                                 "    gl_FragColor = swizzleOut(vec4(n, n, n, 1.0));\n"
                                 "}\n";

// Noise of 0.5 is neutral. At noise 0.75 and strength 0.4 each colour gains 0.25 x 0.4 = 0.1; at
// noise 0.25 it loses as much.
const char* const addBody = "uniform highp float strength;\n"
                            "void main()\n"
                            "{\n"
                            "    highp vec4 colour = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                            "    colour.rgb += (fractalNoise() - 0.5) * strength;\n"
                            "    gl_FragColor = swizzleOut(colour);\n"
                            "}\n";

// The factor 2 makes strength the largest relative change: noise 0..1 gives factors from 1 -
// strength to 1 + strength. At noise 0.75 and strength 0.4 the colour is multiplied by 1.2. Black
// stays black here, unlike with addBody.
const char* const multiplyBody = "uniform highp float strength;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    highp vec4 colour = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                                 "    colour.rgb *= 1.0 + (fractalNoise() - 0.5) * 2.0 * strength;\n"
                                 "    gl_FragColor = swizzleOut(colour);\n"
                                 "}\n";

// Looked up twice for each texel, first by the row and then by that result plus the column.
// Changing an entry therefore alters the pictures that existing seeds give.
constexpr std::array<uint8_t, 256> permutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Sixteen entries, because the low four bits of a permutation value pick one. The shader reads
// only x and y, so in 2D each of the four axis directions occurs three times and each diagonal
// once.
constexpr std::array<std::array<int, 3>, 16> gradients = {{{0, 1, 1},
                                                           {0, 1, -1},
                                                           {0, -1, 1},
                                                           {0, -1, -1},
                                                           {1, 0, 1},
                                                           {1, 0, -1},
                                                           {-1, 0, 1},
                                                           {-1, 0, -1},
                                                           {1, 1, 0},
                                                           {1, -1, 0},
                                                           {-1, 1, 0},
                                                           {-1, -1, 0},
                                                           {1, 0, -1},
                                                           {-1, 0, -1},
                                                           {0, -1, 1},
                                                           {0, 1, 1}}};

// Zero until gfxNoisePermutationTexture first makes the texture; after that the name is reused by
// later calls.
GLuint permutationTexture = 0;

// The public operations fill this by position, so the order of the fields matters.
struct NoiseSettings
{
    // The caller's scale: the tile margin uses it as it is, while the shader gets it multiplied by
    // 0.325.
    float scale;
    float roughness;
    float seed;
    // True for the bodies that declare a strength uniform. generateBody has none, and strength is
    // then ignored.
    bool withStrength;
    float strength;
};

// One noise filter over the image in place, tile by tile.
juce::Result runNoise(const char* operation, SxImageRgbaBytes& image, const char* body, const NoiseSettings& settings)
{
    const juce::String name(operation);
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    const GfxOperationBatch batch;
    const int margin = fractalNoiseMargin(settings.scale, image.width, image.height);
    // Asks for tiles of 2000 pixels beside the margin. A result below 1 ends the call before the
    // picture is touched.
    const int tileSize = gfxFitTileSize(2000, margin);
    if (tileSize < 1)
        return juce::Result::fail(name + ": the GPU's texture limit leaves no room for a tile");

    GfxWithSideTextures<GfxTextureSamplingFilter> filter;
    filter.useProgramCache = true;
    filter.replaceCachedProgram = true;
    // Each operation name goes with one body, and every parameter is a uniform, so the name alone
    // identifies the program text. A new body needs a name of its own.
    filter.cacheKey = name;
    const juce::String fragment = juce::String(gfxSwizzlePrefix) + gfxPicturePositionLibrary + noiseLibrary + body;
    if (!filter.initWithShaders(gfxDefaultVertexShader, fragment))
    {
        filter.releaseResources();
        return juce::Result::fail(name + ": " + gfxLastFailure());
    }
    if (settings.withStrength)
        filter.setFloatUniform(gfxFiniteOr(settings.strength, 0.0f), "strength");
    filter.setFloatUniform(gfxFiniteOr(settings.seed, 0.0f), "seed");
    // Scale 1 on a picture whose longer side is 1024 gives a lowest-octave cell of 0.325 x 200 =
    // 65 pixels, and a seventh-octave cell of about one pixel. Zero and negative scales are raised
    // to 0.001 in the shader, which avoids a division by zero.
    filter.setFloatUniform(gfxFiniteOr(settings.scale, 1.0f) * 0.325f, "scale");
    const auto weights = fractalNoiseOctaveWeights(settings.roughness);
    for (int k = 0; k < 7; ++k)
        filter.setFloatUniform(weights[size_t(k)], "weight" + juce::String(k + 1));
    // The size of the whole picture, not of the tile, so that the cell size is the same in every
    // tile.
    filter.setFloatUniform(float(image.width), "imageWidth");
    filter.setFloatUniform(float(image.height), "imageHeight");
    // The sampler's unit and the side texture's unit must be the same number.
    filter.setIntegerUniform(4, "permTexture");
    filter.setSideTexture(4, gfxNoisePermutationTexture());

    // The one filter is both the start and the end of the chain. The callback gives it each tile's
    // origin, from which the shader finds a pixel's place in the whole picture; without it the
    // pattern would start again in every tile.
    const juce::Result result =
        runFilterChainTiled(image, &filter, &filter, float(margin), tileSize,
                            [&](const SxRect& enlarged) { gfxSetTileOrigin(filter, enlarged); });
    filter.releaseResources();
    return result.wasOk() ? result : juce::Result::fail(name + ": " + result.getErrorMessage());
}
} // namespace

//==================================================================================================
const std::array<uint8_t, 256>& noisePermutation()
{
    return permutation;
}

const std::array<std::array<int, 3>, 16>& noiseGradients()
{
    return gradients;
}

// Pure CPU work that touches no GL state; the result is 262144 bytes.
std::vector<uint8_t> buildNoisePermutationTexels()
{
    std::vector<uint8_t> texels(size_t(256) * 256 * 4);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
        {
            // The mask wraps the second index: row 0, column 200 gives 151 + 200 = 351, which
            // becomes 95. For row 0, column 0 the value is permutation[151] = 17, and 17 & 15 = 1
            // picks the gradient (0, 1, -1).
            const uint8_t a = permutation[size_t((permutation[size_t(i)] + j) & 255)];
            const auto& g = gradients[size_t(a & 15)];
            uint8_t* texel = texels.data() + (size_t(i) * 256 + size_t(j)) * 4;
            // Components -1, 0 and 1 become 0, 64 and 128. The shader multiplies by 255 / 64,
            // rounds and subtracts 1 to get them back, so the factor 64 stands in both places.
            texel[0] = uint8_t((g[0] + 1) * 64);
            texel[1] = uint8_t((g[1] + 1) * 64);
            texel[2] = uint8_t((g[2] + 1) * 64);
            texel[3] = a;
        }
    return texels;
}

GLuint gfxNoisePermutationTexture()
{
    const GfxContextScope contextScope;
    // A stored name is used again only if the current context still knows it as a texture;
    // otherwise a new one is made and the name overwritten.
    if (permutationTexture != 0 && glIsTexture(permutationTexture) == GL_TRUE)
        return permutationTexture;
    const std::vector<uint8_t> texels = buildNoisePermutationTexels();
    glActiveTexture(GL_TEXTURE4);
    glGenTextures(1, &permutationTexture);
    glBindTexture(GL_TEXTURE_2D, permutationTexture);
    // Blending neighbouring texels would mix unrelated gradients. The default minifying filter
    // also expects mipmaps, and there are none here. The wrap mode stays at repeat because the
    // shader asks for cell + 1, and cell 256 must read texel 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return permutationTexture;
}

std::array<float, 7> fractalNoiseOctaveWeights(float roughness)
{
    // Roughness 0 gives p = 0.55 and a first weight of about 0.457 after the division; roughness
    // 1.5 gives p = 1 and seven equal weights. A non-finite roughness counts as 0.
    const float p = gfxFiniteOr(roughness, 0.0f) * 0.3f + 0.55f;
    std::array<float, 7> weights{};
    float w = 0.5f;
    float sum = 0.0f;
    for (auto& weight : weights)
    {
        weight = w;
        sum += w;
        w *= p;
    }
    // A roughness that makes the weights cancel or overflow falls back to the lowest octave.
    if (!(std::abs(sum) > 1.0e-6f) || !std::isfinite(sum))
        return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The weights then add up to 1, so roughness shifts the balance between octaves without
    // scaling their total.
    for (auto& weight : weights)
        weight /= sum;
    return weights;
}

int fractalNoiseMargin(float scale, int width, int height)
{
    const float m = float(std::max(width, height));
    const float margin = (scale + scale) * m * (1.0f / 1024.0f);
    // Written as a negation so that NaN, like a zero or negative scale, gives no margin.
    if (!(margin > 0.0f))
        return 0;
    // The cap comes before the conversion, so an infinite margin never reaches int. Scale 1 on a
    // side of 3000 gives 5.86, cut to 5; scale 20 on 2048 gives 80, capped to 64.
    return int(std::min(margin, 64.0f));
}

juce::Result generateFractalNoiseOnGpu(SxImageAlphaByte& image, float scale, float roughness, float seed)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return juce::Result::ok();
    // The noise is drawn into a separate colour picture of the mask's size, and the mask is
    // written only after success, so a failure leaves it as it was.
    SxOwned<SxImageRgbaBytes> work(new SxImageRgbaBytes(image.width, image.height));
    if (work->data == nullptr)
        return juce::Result::fail("generateFractalNoiseOnGpu: out of memory");
    const juce::Result result =
        runNoise("generateFractalNoiseOnGpu", *work, generateBody, {scale, roughness, seed, false, 0.0f});
    if (result.failed())
        return result;
    // Channel 1 holds the noise, as generateBody writes the same value to each colour.
    work->copyChannelTo(image, 1);
    return result;
}

juce::Result applyFractalNoiseOnGpu(SxImageRgbaBytes& image, float scale, float strength, float roughness, float seed)
{
    // The settings take strength last, whereas the parameters here have it before roughness.
    return runNoise("applyFractalNoiseOnGpu", image, addBody, {scale, roughness, seed, true, strength});
}

juce::Result applyFractalNoiseAltOnGpu(SxImageRgbaBytes& image, float scale, float strength, float roughness,
                                       float seed)
{
    return runNoise("applyFractalNoiseAltOnGpu", image, multiplyBody, {scale, roughness, seed, true, strength});
}
