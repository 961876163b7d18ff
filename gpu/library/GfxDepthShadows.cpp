/*
 * Renders shadow amounts from a depth grid tile by tile on the GPU, then composites them onto the
 * picture on the CPU. A render function measures the depth range, works out displacement and blur,
 * and passes a set-up lambda through shadowBuilder to renderAmounts, which runs the tiles and
 * stretches the result to the picture's size. Paper shadows go over the picture through
 * layShadowOver; drop shadows collect in an accumulation image and the picture goes on top of
 * them. The picture is written only after the rendering has succeeded, so that order must hold.
 */
#include "gpu/library/GfxDepthShadows.h"

#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixel.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxImageOperations.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxTileLoop.h"
#include "gpu/library/GfxDepthShadowFilters.h"
#include "imaging/SxShading.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Alpha is byte 0 of a pixel, as objectAlphaOnGrid reads it, so red is byte 1.
constexpr int redByte = 1;

bool isEmpty(const SxFloatGrid& grid)
{
    return grid.data == nullptr || grid.width <= 0 || grid.height <= 0;
}

float sizeScaleOf(const SxFloatGrid& grid)
{
    // A 2048 x 1536 grid gives 2.0, so sizes tuned for a 1024 grid keep their proportion.
    return float(std::max(grid.width, grid.height)) / 1024.0f;
}

float lengthOf(SxPoint p)
{
    return float(std::hypot(double(p.x), double(p.y)));
}

int marginCovering(float planned, float displacementLength, float blurSigma)
{
    // The 2 given to reachFor is the same 2 that shadowBuilder gives to setSigma; change them
    // together or the margin no longer fits the blur. A displacement of 12.3 counts as 13 + 2
    // before the blur's reach is added.
    const double reach = std::ceil(double(displacementLength)) + 2.0 + double(GfxGaussianBlur::reachFor(blurSigma, 2));
    // Clamping comes before the conversion because a double outside int's range has no defined int
    // value. If the reach is NaN, std::max keeps its first argument, the planned margin.
    return int(std::clamp(std::max(double(planned), reach), 0.0, 1.0e7));
}

// The grid's part under a tile, at the tile's own origin.
std::unique_ptr<SxFloatGrid> cutDepthTile(const SxFloatGrid& depth, const GfxTile& tile)
{
    auto cut = std::make_unique<SxFloatGrid>(tile.width, tile.height);
    const SxRect& r = tile.enlarged;
    // The cut lands at (0, 0), so the filter can address its depth by tile coordinates instead of
    // grid coordinates.
    cut->blitFrom(depth, r.left, r.top, r.right, r.bottom, 0.0f, 0.0f);
    return cut;
}

// A filter set up for a tile's depth, and optionally a blur behind it.
using FilterSetUp = std::function<GfxDepthShadowFilter*(GfxTileChain& chain, const GfxTile& tile, bool& linked)>;

GfxTileBuilder shadowBuilder(const FilterSetUp& setUp, float blurSigma, bool blurred)
{
    // setUp is copied, but the lambda inside it still refers to the calling render function's
    // locals, so the builder must not be used after that function returns.
    return [setUp, blurSigma, blurred](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
    {
        bool linked = true;
        GfxDepthShadowFilter* filter = setUp(chain, tile, linked);
        // The chain runs from source to filter, and on to the blur when there is one.
        source.addTarget(filter);
        if (blurred)
        {
            auto* blur = chain.add(std::make_unique<GfxGaussianBlur>());
            // setSigma stands left of && so that it runs even when the filter has already failed
            // to link; an earlier failure still keeps linked false.
            linked = blur->setSigma(blurSigma, 2, false) && linked;
            filter->addTarget(blur);
        }
        return linked;
    };
}

// Shadow amounts of the grid's size (rendered over a blank picture), then stretched to the
// picture's size.
juce::Result renderAmounts(const char* operation, const SxFloatGrid& depth, int width, int height, int margin,
                           const GfxTileBuilder& build, SxOwned<SxImageRgbaBytes>& amounts)
{
    amounts.reset(new SxImageRgbaBytes(depth.width, depth.height));
    if (amounts->data == nullptr)
        return juce::Result::fail(juce::String(operation) + ": out of memory");
    // The image is both input and output here. Margin and blur sigma are in grid pixels, since the
    // stretch comes only afterwards.
    const juce::Result rendered =
        gfxRunTiledOperation(operation, *amounts, *amounts, depthShadowTileSize(), margin, build);
    // A 512 x 384 grid under a 2048 x 1536 picture is rendered at 512 x 384 and enlarged below;
    // equal sizes skip the resize. layShadowOver and addDropShadow index the amounts with picture
    // coordinates, so they depend on this match.
    if (rendered.failed() || (amounts->width == width && amounts->height == height))
        return rendered;
    return resizeOnGpu(*amounts, float(width), float(height), 1);
}

// The shadow colour over every pixel of the picture by the amount in the red byte.
void layShadowOver(SxImageRgbaBytes& image, const SxImageRgbaBytes& amounts, uint32_t colour);

// The paper operations' frame: amounts rendered, then laid over the picture in the light's colour.
juce::Result shadePaper(const char* operation, SxImageRgbaBytes& image, const SxFloatGrid& depth, int margin,
                        const GfxTileBuilder& build, const SxLight& light)
{
    SxOwned<SxImageRgbaBytes> amounts;
    const juce::Result rendered = renderAmounts(operation, depth, image.width, image.height, margin, build, amounts);
    // Returning here leaves the picture untouched, because nothing has been written to it yet.
    if (rendered.failed())
        return rendered;
    layShadowOver(image, *amounts, lightShadowColour(light.shadowColor, light.shadowStrength));
    return juce::Result::ok();
}

void layShadowOver(SxImageRgbaBytes& image, const SxImageRgbaBytes& amounts, uint32_t colour)
{
    const int width = image.width;
    // Each band writes only its own rows and the amounts are only read, so the bands need no lock.
    sxParallelBands(image.height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            auto* pixels = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                            // Starting at the red byte and stepping by 4 stays on red; an amount
                            // of 51 gives an opacity of 0.2.
                            const uint8_t* amount = amounts.getLinePointer(y) + redByte;
                            for (int x = 0; x < width; ++x)
                                pixels[x].blendOverWithOpacity(colour, float(amount[size_t(x) * 4]) / 255.0f);
                        }
                    });
}

// The picture's alpha at the grid's places (nearest pixel when the sizes differ).
SxOwned<SxImageAlphaByte> objectAlphaOnGrid(const SxImageRgbaBytes& image, const SxFloatGrid& depth)
{
    SxOwned<SxImageAlphaByte> alpha(new SxImageAlphaByte(depth.width, depth.height));
    // The image is returned with null data, and the caller has to test for that before using it.
    if (alpha->data == nullptr)
        return alpha;
    const double stepX = double(image.width) / double(depth.width);
    const double stepY = double(image.height) / double(depth.height);
    sxParallelBands(depth.height, sxMinRowsPerBand(depth.width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            // Sampling at pixel centres avoids a shift towards the top left: with
                            // 2048 rows over a 512-row grid the step is 4, so row 0 reads picture
                            // row 2 and row 511 reads 2046. The min keeps rounding from passing
                            // the last row.
                            const int iy = std::min(int((y + 0.5) * stepY), image.height - 1);
                            const uint8_t* in = image.getLinePointer(iy);
                            uint8_t* out = alpha->getLinePointer(y);
                            for (int x = 0; x < depth.width; ++x)
                                out[x] = in[size_t(std::min(int((x + 0.5) * stepX), image.width - 1)) * 4];
                        }
                    });
    return alpha;
}

void raiseUnderObject(SxFloatGrid& raised, const SxFloatGrid& depth, const SxImageAlphaByte& alpha, float floor,
                      float raise)
{
    // Values are computed from the untouched depth, not from what raised held before, so one
    // raised grid can be refilled for each light without the raises adding up.
    sxParallelBands(depth.height, sxMinRowsPerBand(depth.width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            const float* in = depth.getLinePointer(y);
                            const uint8_t* a = alpha.getLinePointer(y);
                            float* out = raised.getLinePointer(y);
                            for (int x = 0; x < depth.width; ++x)
                                out[x] = dropShadowDepth(floor, in[x], raise, a[x]);
                        }
                    });
}

// One light's drop shadow under what the accumulation holds: the accumulation over the shadow.
void addDropShadow(SxImageRgbaBytes& accumulation, const SxImageRgbaBytes& amounts, const SxLight& light)
{
    const SxPixel colour = SxPixel::fromPacked(light.shadowColor);
    // Only the alpha is taken from this colour; it is the light's strength as 0..255.
    const int strength = SxPixel::fromPacked(lightShadowColour(light.shadowColor, light.shadowStrength)).a;
    const int width = accumulation.width;
    sxParallelBands(accumulation.height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            auto* pixels = reinterpret_cast<SxPixel*>(accumulation.getLinePointer(y));
                            const uint8_t* amount = amounts.getLinePointer(y) + redByte;
                            for (int x = 0; x < width; ++x)
                            {
                                SxPixel shadow = colour;
                                // Adding 127 rounds to nearest: amount 200 at strength 128 gives
                                // 25727 / 255 = 100. The largest case, 255 x 255 + 127, still
                                // divides to 255, so the byte cannot overflow.
                                shadow.a = uint8_t((int(amount[size_t(x) * 4]) * strength + 127) / 255);
                                // blendOver puts its argument on top, so the shadows gathered so
                                // far cover the new one, and earlier lights lie above later ones.
                                shadow.blendOver(pixels[x].toPacked());
                                pixels[x] = shadow;
                            }
                        }
                    });
}
} // namespace

//==================================================================================================
int depthShadowTileSize()
{
    // A limit of 2048 gives 1945; from a limit of 2106 upwards the 2000 cap decides.
    return int(std::min(2000.0, 0.95 * double(gfxMaxTextureSize())));
}

int paperShadowMargin(float sizeScale, float displacementLength, float blurSigma)
{
    // At sizeScale 1 the planned margin is 40; a displacement of 60 needs at least 62, so the
    // planned value gives way.
    return marginCovering(float(int(sizeScale * 40.0f)), displacementLength, blurSigma);
}

int dropShadowMargin(float scale, float displacementLength, float blurSigma)
{
    return marginCovering(float(int(scale * 40.0f)), displacementLength, blurSigma);
}

int dualDepthShadowMargin(float displaceX, float displaceY)
{
    // No blur reach is added, because the dual-depth shadow is built without a blur. Displacements
    // of -12.4 and 3 give 17.4, hence a margin of 17.
    const double reach = std::max(std::abs(double(displaceX)), std::abs(double(displaceY))) + 5.0;
    // A reach that is not finite falls back to the smallest margin, 5, before the conversion to
    // int.
    return int(std::clamp(std::isfinite(reach) ? reach : 5.0, 5.0, 1.0e7));
}

float paperShadowBlurSigma(float shadowRadius, float sizeScale)
{
    // Radius 20 at sizeScale 2 gives 10.
    return shadowRadius * 0.25f * sizeScale;
}

float dropShadowBlurSigma(float shadowRadius, float scale)
{
    // The added 3 keeps the edge soft even at radius 0, where the sigma is 3 x scale; radius 10 at
    // scale 1 gives 11.5.
    return (shadowRadius * 0.85f + 3.0f) * scale;
}

uint32_t lightShadowColour(uint32_t shadowColour, float shadowStrength)
{
    SxPixel colour = SxPixel::fromPacked(shadowColour);
    const float alpha = shadowStrength * 255.0f;
    // The packed colour's own alpha is replaced. The inner clamp brings the float into a range int
    // can hold, and the fraction is cut off: strength 0.5 gives 127.5, then 127. A strength that
    // is not finite gives 0, no shadow at all.
    colour.a = uint8_t(std::isfinite(alpha) ? std::clamp(int(std::clamp(alpha, -1.0f, 256.0f)), 0, 255) : 0);
    return colour.toPacked();
}

float dropShadowDepth(float floor, float value, float raise, uint8_t alpha)
{
    const float a = float(alpha) / 255.0f;
    // With floor 0.2, value 0.6 and raise 0.7, alpha 255 gives 1.3 and alpha 0 gives 0.2; partial
    // alpha slopes between the two.
    return (1.0f - a) * floor + a * value + a * raise;
}

juce::Result renderShadowPaperOnGpu(SxImageRgbaBytes& image, const SxFloatGrid& depth, const SxShading& shading,
                                    int lightIndex, float shadowParameter)
{
    const char* operation = "renderShadowPaperOnGpu";
    const GfxOperationBatch batch; // one batch for all tiles, resizes and lights
    const SxLight* light = shading.getLightOrLast(lightIndex);
    if (gfxIsEmpty(image) || isEmpty(depth) || light == nullptr)
        return juce::Result::ok();
    const float sizeScale = sizeScaleOf(depth);
    // Measured once over the whole grid and given to each tile; a range taken per tile would
    // change from tile to tile and the pieces would not match.
    const GfxDepthRange range = depthRangeOf(depth);
    const float sigma = paperShadowBlurSigma(light->shadowRadius, sizeScale);
    // Used here only to size the margin. A depth span of 1 with parameter 5 gives a height of 0.5.
    const SxPoint displacement = depthShadowDisplacement(shading, lightIndex, range.span() * 0.1f * shadowParameter);
    const FilterSetUp setUp = [&](GfxTileChain& chain, const GfxTile& tile, bool& linked) -> GfxDepthShadowFilter*
    {
        auto* filter = chain.add(std::make_unique<GfxRenderShadowPaper>());
        filter->useProgramCache = true;
        filter->replaceCachedProgram = true;
        // The cut grid is a temporary that dies at the end of this statement, so the filter must
        // take what it needs from it during the call.
        linked = filter->initWithDepthRange(*cutDepthTile(depth, tile), range, shading, lightIndex, shadowParameter) &&
                 linked;
        return filter;
    };
    return shadePaper(operation, image, depth, paperShadowMargin(sizeScale, lengthOf(displacement), sigma),
                      shadowBuilder(setUp, sigma, true), *light);
}

juce::Result renderShadowPaperDualDepthOnGpu(SxImageRgbaBytes& image, const SxFloatGrid& first,
                                             const SxFloatGrid& second, const SxShading& shading, int lightIndex,
                                             float heightScale)
{
    const char* operation = "renderShadowPaperDualDepthOnGpu";
    const GfxOperationBatch batch; // one batch for all tiles, resizes and lights
    const SxLight* light = shading.getLightOrLast(lightIndex);
    if (gfxIsEmpty(image) || isEmpty(first) || light == nullptr)
        return juce::Result::ok();
    // An empty first grid has already returned success, so this catches a second grid that is
    // empty or of another size, before both are cut with the same tile rectangle.
    if (second.data == nullptr || second.width != first.width || second.height != first.height)
        return juce::Result::fail(juce::String(operation) + ": the two depth grids differ in size");
    const float sizeScale = sizeScaleOf(first);
    const GfxDepthRange firstRange = depthRangeOf(first);
    const GfxDepthRange secondRange = depthRangeOf(second);
    // Ranges of 0.1..0.6 and 0.3..0.9 join to 0.1..0.9, which puts both layers on one scale.
    const GfxDepthRange joint{std::min(firstRange.minimum, secondRange.minimum),
                              std::max(firstRange.maximum, secondRange.maximum)};
    const SxPoint displacement =
        GfxRenderShadowPaperDualDepth::displacementFor(shading, lightIndex, firstRange, heightScale, sizeScale);
    const FilterSetUp setUp = [&](GfxTileChain& chain, const GfxTile& tile, bool& linked) -> GfxDepthShadowFilter*
    {
        auto* filter = chain.add(std::make_unique<GfxRenderShadowPaperDualDepth>());
        filter->replaceCachedProgram = true;
        linked = filter->initWithDepthRanges(*cutDepthTile(first, tile), *cutDepthTile(second, tile), firstRange, joint,
                                             shading, lightIndex, heightScale, sizeScale) &&
                 linked;
        return filter;
    };
    // With blurred false no blur joins the chain, and the sigma of 0 is never read.
    return shadePaper(operation, image, first, dualDepthShadowMargin(displacement.x, displacement.y),
                      shadowBuilder(setUp, 0.0f, false), *light);
}

juce::Result renderDropShadowsOnGpu(SxImageRgbaBytes& image, const SxFloatGrid& depth, const SxShading& shading,
                                    float shadowParameter, float scale)
{
    const char* operation = "renderDropShadowsOnGpu";
    const GfxOperationBatch batch; // one batch for all tiles, resizes and lights
    if (gfxIsEmpty(image) || isEmpty(depth) || shading.lights.empty())
        return juce::Result::ok();
    // Taken once, since the picture and its alpha stay unchanged until the last loop.
    const SxOwned<SxImageAlphaByte> alpha = objectAlphaOnGrid(image, depth);
    SxFloatGrid raised(depth.width, depth.height);
    SxImageRgbaBytes accumulation(image.width, image.height);
    if (alpha->data == nullptr || raised.data == nullptr || accumulation.data == nullptr)
        return juce::Result::fail(juce::String(operation) + ": out of memory");
    // Later lights are blended under what is here, so it has to start blank.
    accumulation.clear();
    // The minimum of the unraised depth, shared by all lights.
    const float floor = depthRangeOf(depth).minimum;

    // Every light's shadow is gathered first; the picture changes only when all of them worked.
    for (int i = 0; i < int(shading.lights.size()); ++i)
    {
        const SxLight& light = *shading.getLightOrLast(i);
        // A shadowHeight of 15 raises the object by 3.5, and 30 by 7.
        raiseUnderObject(raised, depth, *alpha, floor, light.shadowHeight / 15.0f * 3.5f);
        // Measured again for each light after raising, because the raise widens the span, and the
        // span sets the displacement and so the margin.
        const GfxDepthRange range = depthRangeOf(raised);
        const float sigma = dropShadowBlurSigma(light.shadowRadius, scale);
        const SxPoint displacement = depthShadowDisplacement(shading, i, range.span() * 0.1f * shadowParameter);
        // The lambda refers to raised, which the next light overwrites, so this light's tiles must
        // be finished before the loop goes on.
        const FilterSetUp setUp = [&](GfxTileChain& chain, const GfxTile& tile, bool& linked) -> GfxDepthShadowFilter*
        {
            auto* filter = chain.add(std::make_unique<GfxDropShadow>());
            filter->useProgramCache = true;
            filter->replaceCachedProgram = true;
            linked =
                filter->initWithDepthRange(*cutDepthTile(raised, tile), range, shading, i, shadowParameter) && linked;
            return filter;
        };
        SxOwned<SxImageRgbaBytes> amounts;
        const juce::Result rendered = renderAmounts(operation, raised, image.width, image.height,
                                                    dropShadowMargin(scale, lengthOf(displacement), sigma),
                                                    shadowBuilder(setUp, sigma, true), amounts);
        if (rendered.failed())
            return rendered;
        addDropShadow(accumulation, *amounts, light);
    }

    const int width = image.width;
    sxParallelBands(image.height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            auto* pixels = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                            const auto* shadows = reinterpret_cast<const SxPixel*>(accumulation.getLinePointer(y));
                            for (int x = 0; x < width; ++x)
                            {
                                // Starting from the shadow and blending the picture over it lets
                                // the shadow show only where the picture is not fully opaque.
                                SxPixel out = shadows[x];
                                out.blendOver(pixels[x].toPacked());
                                pixels[x] = out;
                            }
                        }
                    });
    return juce::Result::ok();
}
