/*
 * Shades a picture by comparing the depth at a pixel with depths found toward a light. An init
 * method turns the grid into a byte image, asks the shading for a displacement, sets depthScaler
 * and only then calls initShader, which hands those values to the compiled program. Each render
 * uploads the image to texture unit 4, draws through the base class and deletes the texture again.
 * The paper and drop shadow share one shader body and differ in the constants pasted into it; the
 * two-layer filter has its own body and a loop bound that follows the shadow's length.
 */
#include "gpu/library/GfxDepthShadowFilters.h"

#include "foundation/SxGrids.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTextures.h"
#include "imaging/SxShading.h"

#include <algorithm>
#include <cmath>

namespace
{
// Declarations shared by both shader bodies. swizzleIn and swizzleOut are not defined here, so the
// text compiles only behind the prefix that initShader puts in front. With minDepth 0 and maxDepth
// 1, depthsAt returns the bytes as fractions of the depth range, and the thresholds in the bodies
// are fractions of that range too.
#define GFX_DEPTH_SHADOW_COMMON                                                                                        \
    "varying highp vec2 textureCoordinate;\n"                                                                          \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D depthImageTexture;\n"                                                                           \
    "uniform highp float texelWidth;\n"                                                                                \
    "uniform highp float texelHeight;\n"                                                                               \
    "uniform highp float minDepth;\n"                                                                                  \
    "uniform highp float maxDepth;\n"                                                                                  \
    "uniform highp float depthScaler;\n"                                                                               \
    "uniform highp float shadowDisplaceX;\n"                                                                           \
    "uniform highp float shadowDisplaceY;\n"                                                                           \
    "highp vec4 depthsAt(highp vec2 p)\n"                                                                              \
    "{\n"                                                                                                              \
    "    return mix(vec4(minDepth), vec4(maxDepth), swizzleIn(texture2D(depthImageTexture, p)));\n"                    \
    "}\n"                                                                                                              \
    "void writeShadow(highp float amount)\n"                                                                           \
    "{\n"                                                                                                              \
    "    amount = clamp(amount, 0.0, 1.0);\n"                                                                          \
    "    gl_FragColor = swizzleOut(vec4(amount, amount, amount, 1.0));\n"                                              \
    "}\n"

// One layer: a pixel darkens as the relief toward the light rises above the ray from it, which
// climbs RAY_CLIMB times the depth range over the displacement; the last tap counts a rise of
// END_SOFTNESS x depthScaler as full shade. The paper's ray climbs the whole range and its end tap
// is soft, so the blur after it turns grain into shading rather than speckle; the drop shadow's ray
// stays level and its end tap is hard: the floor under the object's outline moved away from the
// light is in shadow.
const char* const singleLayerBody = GFX_DEPTH_SHADOW_COMMON
    "void main()\n"
    "{\n"
    "    highp vec2 toLight = vec2(shadowDisplaceX * texelWidth, shadowDisplaceY * texelHeight);\n"
    "    highp float here = depthsAt(textureCoordinate).r;\n"
    "    highp float shade = 0.0;\n"
    "    for (int k = 1; k <= HARD_CODED_LENGTH; ++k)\n"
    "    {\n"
    "        highp float t = float(k) / float(HARD_CODED_LENGTH + 1);\n"
    "        highp float above = depthsAt(textureCoordinate + toLight * t).r - here -\n"
    "                            t * (maxDepth - minDepth) * RAY_CLIMB;\n"
    "        shade = max(shade, above / depthScaler);\n"
    "    }\n"
    "    highp float rise = depthsAt(textureCoordinate + toLight).r - here;\n"
    "    writeShadow(max(shade, rise / (depthScaler * END_SOFTNESS)));\n"
    "}\n";

// Two layers: the visible surface is the higher of the two; the first layer, met one pixel at a
// time toward the light, shades it where it stands above the climbing ray. Rises within the
// closeness check are the layer's own relief, not a step between layers.
const char* const dualDepthBody = GFX_DEPTH_SHADOW_COMMON
    "uniform highp float depthClosenessCheck;\n"
    "uniform highp float closenessAccuracy;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 step = vec2(shadowDisplaceX * texelWidth, shadowDisplaceY * texelHeight) /\n"
    "                      float(HARD_CODED_LENGTH);\n"
    "    highp vec4 d = depthsAt(textureCoordinate);\n"
    "    highp float here = max(d.r, d.g);\n"
    "    highp float shade = 0.0;\n"
    "    for (int k = 1; k <= HARD_CODED_LENGTH; ++k)\n"
    "    {\n"
    "        highp float top = depthsAt(textureCoordinate + step * float(k)).r;\n"
    "        highp float above = top - here - float(k) * depthScaler;\n"
    "        if (top - here > depthClosenessCheck)\n"
    "            shade = max(shade, above * closenessAccuracy / depthClosenessCheck);\n"
    "    }\n"
    "    writeShadow(shade);\n"
    "}\n";
#undef GFX_DEPTH_SHADOW_COMMON

// The smallest range that holds both: 0..10 and -2..5 give -2..10. An empty grid counts as 0..0,
// so it stretches a partner of 5..10 to 0..10.
GfxDepthRange jointRange(const GfxDepthRange& a, const GfxDepthRange& b)
{
    return {std::min(a.minimum, b.minimum), std::max(a.maximum, b.maximum)};
}

SxOwned<SxImageRgbaBytes> makeDepthImage(const SxFloatGrid& grid)
{
    // Negative grid sizes are taken as 0. The caller owns the new image.
    return SxOwned<SxImageRgbaBytes>(new SxImageRgbaBytes(std::max(grid.width, 0), std::max(grid.height, 0)));
}
} // namespace

float GfxDepthRange::span() const noexcept
{
    return std::abs(maximum - minimum);
}

GfxDepthRange depthRangeOf(const SxFloatGrid& grid) noexcept
{
    // An empty range would make minmax_element return the end pointer, which must not be read. The
    // 0..0 returned instead has no span, so depthByte gives 0 for it.
    if (grid.data == nullptr || grid.valueCount() == 0)
        return {};
    // From the first value, not from fixed bounds: depths beyond +-65535 are still depths.
    const auto [lowest, highest] = std::minmax_element(grid.data, grid.data + grid.valueCount());
    return {*lowest, *highest};
}

uint8_t depthByte(float value, const GfxDepthRange& range) noexcept
{
    const float span = range.span();
    // Written as a negated comparison so that a NaN span is caught along with 0; either would
    // spoil the division below.
    if (!(span > 0.0f) || !std::isfinite(span))
        return 0;
    const float level = (value - range.minimum) * 255.0f / span;
    // The fraction is cut off: in a range of 2..6, a value of 3 gives 63.75 and so 63, while 7
    // gives 318.75 and is limited to 255. A level that is NaN or infinite becomes 0, not 255. The
    // limits also keep the conversion to a byte defined.
    return uint8_t(std::clamp(std::isfinite(level) ? level : 0.0f, 0.0f, 255.0f));
}

void writeDepthBytes(SxImageRgbaBytes& image, const SxFloatGrid& grid, const GfxDepthRange& range, int channel)
{
    if (image.data == nullptr || grid.data == nullptr)
        return;
    // Only the area common to image and grid is written; pixels outside it keep their bytes.
    const int width = std::min(image.width, grid.width);
    const int height = std::min(image.height, grid.height);
    // Bands cover separate rows, so they can write at the same time without a lock.
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            const float* in = grid.getLinePointer(y);
                            // Pixels are four bytes apart, so channel must be 0 to 3: channel 1 of
                            // pixel 3 is byte 13 of the row. A larger value would run past the row
                            // at its last pixel.
                            uint8_t* out = image.getLinePointer(y) + channel;
                            for (int x = 0; x < width; ++x)
                                out[size_t(x) * 4] = depthByte(in[x], range);
                        }
                    });
}

SxPoint depthShadowDisplacement(const SxShading& shading, int index, float length)
{
    SxPoint point;
    if (shading.getLightOrLast(index) == nullptr)
        return point;
    // Matches the light that getLightOrLast found: index 5 with three lights becomes 2. Negative
    // indices have already returned above, which min would not catch.
    const int used = std::min(index, int(shading.lights.size()) - 1);
    // The point starts at (0, 0) and is moved in place, so what comes back is the offset itself.
    shading.offsetByShadow(point, length, float(used));
    return point;
}

//==================================================================================================
bool GfxDepthShadowFilter::initShader(const juce::String& body, int loopBound)
{
    // GLSL ES 1.00 wants loop bounds known at compile time, so the bound is pasted in as text
    // instead of being passed as a uniform. A new bound therefore needs a new compile.
    fragmentText = juce::String(gfxSwizzlePrefix) + body.replace("HARD_CODED_LENGTH", juce::String(loopBound));
    if (!initWithShaders(gfxDefaultVertexShader, fragmentText))
        return false;
    // Must name the same unit as the upload and the unbinding in renderToTexture.
    setIntegerUniform(4, "depthImageTexture");
    setFloatUniform(0.0f, "minDepth");
    setFloatUniform(1.0f, "maxDepth");
    // depthScaler and displacement are read here, so the init methods must set them before calling
    // initShader.
    setFloatUniform(depthScaler, "depthScaler");
    setFloatUniform(displacement.x, "shadowDisplaceX");
    setFloatUniform(displacement.y, "shadowDisplaceY");
    return true;
}

void GfxDepthShadowFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    // The upload comes before the base class draws, so the context has to be current from here on.
    const GfxContextScope contextScope;
    // Depths are read exactly, never blended between neighbours.
    GLuint depthTexture = 0;
    if (depthImage != nullptr && depthImage->data != nullptr)
        depthTexture = gfxUploadTexture(4, depthImage->data, depthImage->width, depthImage->height, GL_NEAREST);
    GfxTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
    // Unit 4 is selected again before unbinding, since the draw may have left another unit active.
    // The texture is deleted only after the draw that samples it.
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, 0);
    gfxDeleteTexture(depthTexture);
}

void GfxDepthShadowFilter::deleteOutputTexture()
{
    GfxTextureSamplingFilter::deleteOutputTexture();
    // With the image gone, a later render uploads no depths until an init method has made a new
    // one.
    depthImage.reset();
}

//==================================================================================================
bool GfxRenderShadowPaper::initWithDepth(const SxFloatGrid& depth, const SxShading& shading, int lightIndex,
                                         float scale)
{
    return initWithDepthRange(depth, depthRangeOf(depth), shading, lightIndex, scale);
}

bool GfxRenderShadowPaper::initWithDepthRange(const SxFloatGrid& depth, const GfxDepthRange& range,
                                              const SxShading& shading, int lightIndex, float scale)
{
    depthImage = makeDepthImage(depth);
    // Channel 1 is red, the component the single-layer body reads.
    writeDepthBytes(*depthImage, depth, range, 1);
    // Depths spanning 50 at scale 2 ask for the shadow offset of 50 x 0.1 x 2 = 10 units of
    // height.
    displacement = depthShadowDisplacement(shading, lightIndex, range.span() * 0.1f * scale);
    depthScaler = 0.01f;
    // With a bound of 0 the shader's loop never runs and the tap at the full displacement decides
    // alone. For the paper, a rise of 0.02 of the range gives 0.02 / (0.01 x 8) = 0.25 shade. body
    // is virtual, so a drop shadow gets its own constants through this same path.
    return initShader(body(), 0);
}

juce::String GfxRenderShadowPaper::body() const
{
    // The constants need their decimal point: GLSL ES 1.00 does not convert integers to floats by
    // itself. A softness of 8 reaches full shade at a rise of 0.08 of the range.
    return juce::String(singleLayerBody).replace("RAY_CLIMB", "1.0").replace("END_SOFTNESS", "8.0");
}

juce::String GfxDropShadow::body() const
{
    // Full shade comes at a rise of 0.01 of the range, so three byte levels (3 / 255 = 0.0118)
    // already give a solid shadow.
    return juce::String(singleLayerBody).replace("RAY_CLIMB", "0.0").replace("END_SOFTNESS", "1.0");
}

//==================================================================================================
SxPoint GfxRenderShadowPaperDualDepth::displacementFor(const SxShading& shading, int lightIndex,
                                                       const GfxDepthRange& firstRange, float heightScale,
                                                       float sizeScale)
{
    // A first layer spanning 20 with both scales 1 asks for the offset of 1.1 units. If the
    // shading answers (0.3, -0.4), the displacement is (30, -40) pixels, 50 long.
    const SxPoint offset =
        depthShadowDisplacement(shading, lightIndex, firstRange.span() * 0.055f * heightScale * sizeScale);
    return {offset.x * 100.0f, offset.y * 100.0f};
}

int GfxRenderShadowPaperDualDepth::stepsFor(SxPoint displacement) noexcept
{
    const double length = std::hypot(double(displacement.x), double(displacement.y));
    // NaN would pass through clamp and make the conversion to int undefined; an infinite length
    // also ends up as one step.
    if (!std::isfinite(length))
        return 1;
    // Rounding up keeps a step at one pixel or less: 49.2 gives 50 steps. The lower limit avoids
    // dividing by zero here and in the shader; beyond 256 the steps grow longer, so 512 pixels are
    // walked two at a time.
    return int(std::clamp(std::ceil(length), 1.0, 256.0));
}

bool GfxRenderShadowPaperDualDepth::initWithDepth(const SxFloatGrid& first, const SxFloatGrid& second,
                                                  const SxShading& shading, int lightIndex, float heightScale,
                                                  float sizeScale)
{
    // The first layer's own range sets the shadow's length, while the joint range makes the bytes
    // of both layers comparable. With layers of 0..10 and 0..20, a depth of 10 becomes 127 in
    // either; over its own range the first would store 255.
    const GfxDepthRange firstRange = depthRangeOf(first);
    return initWithDepthRanges(first, second, firstRange, jointRange(firstRange, depthRangeOf(second)), shading,
                               lightIndex, heightScale, sizeScale);
}

bool GfxRenderShadowPaperDualDepth::initWithDepthRanges(const SxFloatGrid& first, const SxFloatGrid& second,
                                                        const GfxDepthRange& firstRange, const GfxDepthRange& joint,
                                                        const SxShading& shading, int lightIndex, float heightScale,
                                                        float sizeScale)
{
    // The image takes the first grid's size, so a larger second grid is cropped to it.
    depthImage = makeDepthImage(first);
    writeDepthBytes(*depthImage, first, joint, 1);
    writeDepthBytes(*depthImage, second, joint, 2);
    // Each of the next three values depends on the one before, and initShader needs them all.
    displacement = displacementFor(shading, lightIndex, firstRange, heightScale, sizeScale);
    steps = stepsFor(displacement);
    depthScaler = 1.0f / float(steps);
    if (!initShader(dualDepthBody, steps))
        return false;
    // Set after initShader because the program must be linked first. For 50 steps the climb is
    // 0.02 and the check 0.08: a rise of 0.21 at step 10 stands 0.01 above the ray and gives 0.01
    // x 3 / 0.08 = 0.375 shade. Without a displacement there is one step and the check is 4, which
    // no rise between 0 and 1 exceeds, so nothing is shaded.
    setFloatUniform(4.0f * depthScaler, "depthClosenessCheck");
    setFloatUniform(3.0f, "closenessAccuracy");
    return true;
}
