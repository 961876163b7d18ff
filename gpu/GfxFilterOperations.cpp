/*
 * Runs neighbourhood filters over pictures in overlapping tiles on the GPU. An operation typically
 * leaves early for an empty picture, rejects side images that do not fit, works out a margin and
 * hands gfxRunTiledOperation a callback. The callback builds the filters inside the tile's chain,
 * links them behind the tile's source and returns whether their programs linked. The margin is the
 * larger of a simple multiple of the radius or length and the filter's computed reach, so settings
 * passed to a filter and those used for its reach have to stay in step. Callbacks capture the
 * operation's arguments by reference and so depend on them staying alive for the whole run.
 */
#include "gpu/GfxFilterOperations.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxBilateralFilters.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxColourFilters.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxResizeFilters.h"
#include "gpu/GfxTensorFlowFilters.h"
#include "gpu/GfxTileLoop.h"

#include <algorithm>
#include <cmath>

namespace
{
// Picks the smaller fixed tiles for the blurs and the separable bilateral when there is a single
// processor.
bool fewProcessors()
{
    return getCachedNumCpus() < 2;
}

// Takes the smaller of the cap and a share of the texture limit, rounded down. With a cap of 2000
// and a share of 0.95, a limit of 2048 gives 1945, while a limit of 4096 gives 2000.
int limitedBy(double cap, double fractionOfLimit)
{
    return int(std::min(cap, double(gfxMaxTextureSize()) * fractionOfLimit));
}

// Links the tile's source to the first filter and each filter to the next.
void linkChain(GfxRawDataInput& source, std::initializer_list<GfxOutput*> filters)
{
    // The source counts as the first predecessor, so the first filter in the list reads the tile
    // itself. With an empty list nothing is attached.
    GfxOutput* previous = &source;
    for (auto* filter : filters)
    {
        previous->addTarget(filter);
        previous = filter;
    }
}

// The smoothing of a tile with its part of the field (kept by the chain until the render).
bool setUpSmooth(GfxAnisotropicSmooth& smooth, GfxTileChain& chain, const SxImageRgbaBytes& tensors,
                 const SxImageRgbaBytes& image, const GfxTile& tile, float radius, float scale, int passes)
{
    GfxFieldTile field = gfxCutFieldTile(tensors, image.width, image.height, tile);
    // The window is copied out first because the field is moved into the chain below, after which
    // the local object can no longer be relied on.
    const float window[4] = {field.window[0], field.window[1], field.window[2], field.window[3]};
    smooth.useProgramCache = true;
    smooth.replaceCachedProgram = true;
    // The link result is held back so that the pass count and window are set even when the program
    // failed; the caller then reports the failure through its return value.
    const bool linked = smooth.initWithTensors(chain.keep(std::move(field)), radius, scale);
    smooth.setPassCount(passes);
    smooth.setTensorWindow(window[0], window[1], window[2], window[3]);
    return linked;
}

// How many pixels away a smoothed pixel can still be influenced from. Each pass adds its step
// length plus one pixel, and one more is added at the end. Radius 5, scale 1.5 and 2 passes give
// ceil(7.5) + 1 = 9 per pass, so 19 in all. A radius or pass count below 1 counts as 1, and a
// negative scale counts by its size.
int smoothReach(float radius, float scale, int passes)
{
    const int steps = std::max(int(radius), 1);
    return (int(std::ceil(double(steps) * std::abs(double(scale)))) + 1) * std::max(passes, 1) + 1;
}

// Shared by the operations that take a direction field; they return it before any tile is run, so
// the picture has not been touched.
juce::Result fieldMismatch(const char* operation)
{
    return juce::Result::fail(juce::String(operation) + ": the direction field does not have the picture's shape");
}

// Two passes of half the length add up to the whole length, whatever its sign: a length of 9 gives
// 11.
int motionReach(float length)
{
    // Both passes step +-length / 2 one texel at a time, plus linear filtering.
    return int(std::ceil(std::abs(double(length)))) + 2;
}

// The 2 is the pass count used for the reach of the blur inside the unsharp mask; the plain
// Gaussian operation below uses the same count.
int unsharpReach(float sigma)
{
    return GfxGaussianBlur::reachFor(sigma, 2);
}

// Lab conversions work per pixel; the channel unsharp mask between them reaches as far as its blur.
void addLabUnsharp(GfxTileChain& chain, std::vector<GfxOutput*>& order, bool& linked, float radius, float lightness,
                   float greenRed, float blueYellow)
{
    // The three filters are appended in the order in which they must run, and the caller links
    // them afterwards with whatever is already in the list.
    auto* toLab = chain.add(std::make_unique<GfxRGBToLabColorConversion>());
    // The call stands before the && so that it still runs when an earlier filter has failed.
    // Swapping the operands would skip the set-up of the later filters. The flag is passed by
    // reference and can only go from true to false here.
    linked = toLab->initialise() && linked;
    auto* sharpen = chain.add(std::make_unique<GfxUnsharpMaskChannelFilter>());
    linked = sharpen->configure(radius, lightness, greenRed, blueYellow) && linked;
    auto* toRgb = chain.add(std::make_unique<GfxLabToRGBColorConversion>());
    linked = toRgb->initialise() && linked;
    order.insert(order.end(), {toLab, sharpen, toRgb});
}

// The same linking as linkChain, for a list that is put together at run time rather than written
// out in the call.
void linkOrder(GfxRawDataInput& source, const std::vector<GfxOutput*>& order)
{
    GfxOutput* previous = &source;
    for (auto* filter : order)
    {
        previous->addTarget(filter);
        previous = filter;
    }
}
} // namespace

//==================================================================================================
int anisotropicTileSize()
{
    // Also the starting size for both edge flows, both unsharp masks and the combined chain, so a
    // change here affects them all.
    return limitedBy(2000.0, 0.95);
}

int bilateralTileSize()
{
    // The 768 is fixed and not compared with the texture limit here; only the branch for more
    // processors is.
    return fewProcessors() ? 768 : limitedBy(1000.0, 1.0);
}

int gaussianTileSize()
{
    return fewProcessors() ? 768 : limitedBy(2000.0, 1.0);
}

int boxBlurTileSize()
{
    // Not bounded by the texture limit here: the tile loop shrinks it to fit.
    return fewProcessors() ? 768 : 4096;
}

int motionBlurTileSize()
{
    // On a single processor the tile starts at 1000, larger than the 768 of the other blurs.
    return fewProcessors() ? 1000 : limitedBy(2000.0, 0.95);
}

//==================================================================================================
juce::Result anisotropicSmoothOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors, float radius, float scale,
                                    int passes)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    if (!gfxFieldFitsImage(tensors, image))
        return fieldMismatch("anisotropicSmoothOnGpu");
    // Either term can win. With radius 5 and scale 1.5 the first gives 15; one pass reaches 10, so
    // the margin is 15, but two passes reach 19 and set the margin themselves.
    const int margin = std::max(int(2.0f * radius * scale), smoothReach(radius, scale, passes));
    return gfxRunTiledOperation("anisotropicSmoothOnGpu", image, image, anisotropicTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
                                {
                                    auto* smooth = chain.add(std::make_unique<GfxAnisotropicSmooth>());
                                    const bool linked =
                                        setUpSmooth(*smooth, chain, tensors, image, tile, radius, scale, passes);
                                    linkChain(source, {smooth});
                                    return linked;
                                });
}

juce::Result edgeFlowOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors, float radius, int count,
                           float scale)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    if (!gfxFieldFitsImage(tensors, image))
        return fieldMismatch("edgeFlowOnGpu");
    // The count stands in for the passes here, so every further pass widens the margin and leaves
    // less of each tile for its own result.
    const int margin = std::max(int(2.0f * radius * scale), smoothReach(radius, scale, count));
    return gfxRunTiledOperation(
        "edgeFlowOnGpu", image, image, anisotropicTileSize(), margin,
        [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
        {
            GfxFieldTile field = gfxCutFieldTile(tensors, image.width, image.height, tile);
            // Saved before the field is moved into the chain, as in setUpSmooth; reading the
            // window from the field afterwards would use a moved-from object.
            const float w[4] = {field.window[0], field.window[1], field.window[2], field.window[3]};
            auto* flow = chain.add(std::make_unique<GfxEdgeFlow>());
            flow->useProgramCache = true;
            flow->replaceCachedProgram = true;
            const bool linked = flow->initWithTensors(chain.keep(std::move(field)), radius, count, scale);
            flow->setTensorWindow(w[0], w[1], w[2], w[3]);
            linkChain(source, {flow});
            return linked;
        });
}

juce::Result edgeFlowEdgeAwareOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors,
                                    const SxImageAlphaByte& mask, float radius, float sigma, float scale, int passes)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    if (!gfxFieldFitsImage(tensors, image))
        return fieldMismatch("edgeFlowEdgeAwareOnGpu");
    // The mask has to match the picture exactly because it is cut with the tile's own pixel
    // coordinates. The direction field is cut through gfxCutFieldTile, which is given the
    // picture's size, and may have another resolution.
    if (mask.data == nullptr || mask.width != image.width || mask.height != image.height)
        return juce::Result::fail("edgeFlowEdgeAwareOnGpu: the mask is not the picture's size");
    const int margin = std::max(int(2.0f * radius * scale), smoothReach(radius, scale, passes));
    return gfxRunTiledOperation(
        "edgeFlowEdgeAwareOnGpu", image, image, anisotropicTileSize(), margin,
        [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
        {
            GfxFieldTile field = gfxCutFieldTile(tensors, image.width, image.height, tile);
            SxImageAlphaByte maskTile(tile.width, tile.height);
            // Cuts the same enlarged rectangle that the tile covers, margin included, so that
            // samples taken in the margin have mask values as well.
            maskTile.blitFrom(mask, tile.enlarged.left, tile.enlarged.top, tile.enlarged.right, tile.enlarged.bottom,
                              0.0f, 0.0f);
            auto* flow = chain.add(std::make_unique<GfxEdgeFlowEdgeAware>());
            const bool linked = flow->initWithTensors(*field.image, maskTile, radius, sigma, scale);
            // The field is not moved in this operation, so its window can be read directly after
            // the initialisation.
            flow->setTensorWindow(field.window[0], field.window[1], field.window[2], field.window[3]);
            flow->setPassCount(passes);
            linkChain(source, {flow});
            return linked;
        });
}

juce::Result smoothAndSharpenChainOnGpu(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                                        const SxImageRgbaBytes& tensors, float radius, float motionLength,
                                        float motionAngle, float unsharpRadius1, float unsharpAmount1,
                                        float unsharpRadius2, float unsharpAmount2, float scale)
{
    // Only the source is tested for emptiness, and this comes before the size check: an empty
    // source succeeds and leaves the destination untouched, whatever its size.
    if (gfxIsEmpty(source))
        return juce::Result::ok();
    if (destination.width != source.width || destination.height != source.height)
        return juce::Result::fail("smoothAndSharpenChainOnGpu: the destination is not the source's size");
    if (!gfxFieldFitsImage(tensors, source))
        return fieldMismatch("smoothAndSharpenChainOnGpu");
    // The radius is scaled because it counts steps, while the other lengths go in unscaled. The
    // longest single stage gives one lower bound for the margin, and the sum of the reaches gives
    // the other.
    const float longest = std::max({motionLength, unsharpRadius1, unsharpRadius2, radius * scale});
    // The chain's reaches add up: each stage reads what the one before it smeared.
    const int reach = smoothReach(radius, scale, 1) + motionReach(motionLength) + unsharpReach(unsharpRadius1) +
                      unsharpReach(unsharpRadius2);
    const int margin = std::max(int(2.1f * longest), reach);
    return gfxRunTiledOperation("smoothAndSharpenChainOnGpu", source, destination, anisotropicTileSize(), margin,
                                [&](GfxRawDataInput& input, const GfxTile& tile, GfxTileChain& chain)
                                {
                                    std::vector<GfxOutput*> order;
                                    auto* smooth = chain.add(std::make_unique<GfxAnisotropicSmooth>());
                                    // One pass is asked for here and one is counted in the reach
                                    // above; the two numbers have to change together.
                                    bool linked = setUpSmooth(*smooth, chain, tensors, source, tile, radius, scale, 1);
                                    auto* motion = chain.add(std::make_unique<GfxMotionBlur>());
                                    motion->useProgramCache = true;
                                    motion->replaceCachedProgram = true;
                                    linked = motion->initWithLength(motionLength) && linked;
                                    motion->setAngle(motionAngle);
                                    motion->setRepeatCount(1);
                                    auto* unsharp = chain.add(std::make_unique<GfxUnsharpMaskFilter>());
                                    linked = unsharp->configure(unsharpRadius1, unsharpAmount1) && linked;
                                    // This order is the processing order: smoothing, motion blur,
                                    // then the first unsharp mask. The Lab stages are appended
                                    // after it, and nothing is connected until linkOrder runs on
                                    // the finished list.
                                    order.insert(order.end(), {smooth, motion, unsharp});
                                    // The two zeros are the intensities for a* and b*, so the
                                    // second sharpening is asked for in lightness alone.
                                    addLabUnsharp(chain, order, linked, unsharpRadius2, unsharpAmount2, 0.0f, 0.0f);
                                    linkOrder(input, order);
                                    return linked;
                                });
}

//==================================================================================================
juce::Result bilateralOnGpu(SxImageRgbaBytes& image, float radius, float rangeSigma, float blurMultiply)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // A multiply below 1 shrinks the radius instead of the tap spacing. Radius 10 with multiply
    // 0.5 becomes radius 5 with multiply 1, while multiply 2 keeps radius 10 and spreads the taps.
    const float radiusUsed = blurMultiply < 1.0f ? radius * blurMultiply : radius;
    const float multiplyUsed = std::max(blurMultiply, 1.0f);
    // The reach counts at most 64 taps to a side, and a negative radius counts as none.
    const int taps = std::clamp(int(radiusUsed), 0, 64);
    // The doubling allows for the two passes of a separable filter. Radius 10 with multiply 2
    // gives 2 * (20 + 1) = 42; radius 10 with multiply 0.5 gives 2 * (5 + 1) = 12. The original
    // radius stays a lower bound for the margin.
    const int reach = 2 * (int(std::ceil(double(taps) * double(multiplyUsed))) + 1);
    const int margin = std::max(int(radius), reach);
    return gfxRunTiledOperation("bilateralOnGpu", image, image, bilateralTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* filter = chain.add(std::make_unique<GfxBilateralFilter>());
                                    const bool linked = filter->initialise();
                                    filter->setRadius(radiusUsed);
                                    filter->setRangeSigma(rangeSigma);
                                    filter->setBlurMultiply(multiplyUsed);
                                    linkChain(source, {filter});
                                    return linked;
                                });
}

namespace
{
// Common body of the two bilaterals that repeat one pass. The filter type must offer initialise
// and the four setters used below; the operation name is passed on to the tile loop, and
// specMargin is the caller's own lower bound for the margin.
template <typename Filter>
juce::Result runSinglePassBilateral(const char* operation, SxImageRgbaBytes& image, float radius, float rangeSigma,
                                    float blurMultiply, int passes, int specMargin)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // 12.5 texels (13 with linear filtering) times the blur multiply in every pass.
    const int reach = (int(std::ceil(13.0 * std::abs(double(blurMultiply)))) + 1) * std::max(passes, 1);
    const int margin = std::max(specMargin, reach);
    // Starts from the size that bilateralTileSize uses for several processors, without looking at
    // the processor count.
    const int tileSize = limitedBy(1000.0, 1.0);
    return gfxRunTiledOperation(operation, image, image, tileSize, margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* filter = chain.add(std::make_unique<Filter>());
                                    const bool linked = filter->initialise();
                                    filter->setRadius(radius);
                                    filter->setRangeSigma(rangeSigma);
                                    filter->setBlurMultiply(blurMultiply);
                                    // The same lower bound of one pass as in the reach, so the
                                    // margin and the work done agree for a count of 0 or less.
                                    filter->setPassCount(std::max(passes, 1));
                                    linkChain(source, {filter});
                                    return linked;
                                });
}
} // namespace

juce::Result singlePassBilateralOnGpu(SxImageRgbaBytes& image, float radius, float rangeSigma, float blurMultiply,
                                      int passes)
{
    // The lower bound ignores the blur multiply here, whereas bilateralEdgeOnGpu includes it:
    // radius 8 and multiply 1.5 give 16 here and 24 there. The reach still wins in both when it is
    // larger.
    return runSinglePassBilateral<GfxSinglePassBilateralFilter>("singlePassBilateralOnGpu", image, radius, rangeSigma,
                                                                blurMultiply, passes, int(2.0f * radius));
}

juce::Result bilateralEdgeOnGpu(SxImageRgbaBytes& image, float radius, float rangeSigma, float blurMultiply, int passes)
{
    return runSinglePassBilateral<GfxBilateralEdgeFilter>("bilateralEdgeOnGpu", image, radius, rangeSigma, blurMultiply,
                                                          passes, int(2.0f * radius * blurMultiply));
}

//==================================================================================================
juce::Result gaussianBlurOnGpu(SxImageRgbaBytes& image, float sigma, int deMultiply)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // The pass count of 2 appears here and again in setSigma; raising only the one in setSigma
    // would let the blur read past the margin and show seams between tiles.
    const int margin = std::max(int(2.0f * sigma), GfxGaussianBlur::reachFor(sigma, 2));
    return gfxRunTiledOperation("gaussianBlurOnGpu", image, image, gaussianTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* blur = chain.add(std::make_unique<GfxGaussianBlur>());
                                    const bool linked = blur->setSigma(sigma, 2, deMultiply != 0);
                                    linkChain(source, {blur});
                                    return linked;
                                });
}

juce::Result boxBlurOnGpu(SxImageRgbaBytes& image, float radius, float spread, int passes)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // A radius below 1 is widened by the spread before anything is derived from it, and this
    // adjusted value goes to both the reach and the filter.
    const float boxRadius = radius < 1.0f ? radius * spread : radius;
    // Each run's outer taps sit (2 ceil(r / 2) - 0.5) texels times the spread out (r at most 12),
    // plus half a texel of linear filtering, along both axes.
    const double taps = 2.0 * std::ceil(double(std::clamp(boxRadius, 0.0f, 12.0f)) * 0.5) + 1.0;
    // Radius 0.5 with spread 3 becomes 1.5, which gives 2 * 1 + 1 = 3 texels, then ceil(9) + 1 =
    // 10 for each run and 20 for two runs. From radius 12 upwards the texel count stays at 13.
    const double perRun = std::ceil(taps * std::abs(double(spread))) + 1.0;
    const int reach = int(perRun) * std::max(passes, 1);
    const int margin = std::max(int(radius), reach);
    return gfxRunTiledOperation("boxBlurOnGpu", image, image, boxBlurTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* blur = chain.add(std::make_unique<GfxBoxBlur>());
                                    blur->replaceCachedProgram = true;
                                    const bool linked = blur->setup(boxRadius, spread, passes, false);
                                    linkChain(source, {blur});
                                    return linked;
                                });
}

juce::Result motionBlurOnGpu(SxImageRgbaBytes& image, float length, float angle)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // For all but very short lengths the doubled length wins: 20 gives 40 against 22. A length of
    // 1 gives 2 against 3, and a negative length makes the first term negative, so the reach
    // decides.
    const int margin = std::max(int(2.0f * length), motionReach(length));
    return gfxRunTiledOperation("motionBlurOnGpu", image, image, motionBlurTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* blur = chain.add(std::make_unique<GfxMotionBlur>());
                                    blur->useProgramCache = true;
                                    blur->replaceCachedProgram = true;
                                    const bool linked = blur->initWithLength(length);
                                    blur->setAngle(angle);
                                    blur->setRepeatCount(1);
                                    linkChain(source, {blur});
                                    return linked;
                                });
}

juce::Result unsharpMaskOnGpu(SxImageRgbaBytes& image, float radius, float amount)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // The radius is the sigma of the mask's blur, so the margin follows that blur's reach and is
    // never less than twice the radius.
    const int margin = std::max(int(2.0f * radius), unsharpReach(radius));
    return gfxRunTiledOperation("unsharpMaskOnGpu", image, image, anisotropicTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* unsharp = chain.add(std::make_unique<GfxUnsharpMaskFilter>());
                                    const bool linked = unsharp->configure(radius, amount);
                                    linkChain(source, {unsharp});
                                    return linked;
                                });
}

juce::Result unsharpMaskLabOnGpu(SxImageRgbaBytes& image, float radius, float lightness, float greenRed,
                                 float blueYellow)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    const int margin = std::max(int(radius), unsharpReach(radius));
    return gfxRunTiledOperation("unsharpMaskLabOnGpu", image, image, anisotropicTileSize(), margin,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    std::vector<GfxOutput*> order;
                                    // Has to start as true, since addLabUnsharp only combines its
                                    // own results into it.
                                    bool linked = true;
                                    addLabUnsharp(chain, order, linked, radius, lightness, greenRed, blueYellow);
                                    linkOrder(source, order);
                                    return linked;
                                });
}

juce::Result gaussianBlurAlphaOnGpu(SxImageAlphaByte& mask, float sigma, int deMultiply)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return juce::Result::ok();
    // The mask is blurred in a separate colour picture, so the mask itself keeps its values until
    // the blur has succeeded.
    SxImageRgbaBytes carrier(mask.width, mask.height);
    if (carrier.data == nullptr)
        return juce::Result::fail("gaussianBlurAlphaOnGpu: out of memory");
    // The value travels in the red byte (byte 1 of A, R, G, B); the other bytes stay 0.
    const size_t count = size_t(mask.width) * size_t(mask.height);
    for (size_t i = 0; i < count; ++i)
        carrier.data[i * 4 + 1] = mask.data[i];
    const juce::Result result = gaussianBlurOnGpu(carrier, sigma, deMultiply);
    // Leaves before the copy back, so a failed blur does not change the mask; the inner message is
    // kept behind this operation's name.
    if (result.failed())
        return juce::Result::fail("gaussianBlurAlphaOnGpu: " + result.getErrorMessage());
    for (size_t i = 0; i < count; ++i)
        mask.data[i] = carrier.data[i * 4 + 1];
    return juce::Result::ok();
}
