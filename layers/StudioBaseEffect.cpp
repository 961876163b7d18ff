/*
 * Holds what media layers have in common: settings, mask strokes, cached images and the
 * composition of the output. A render replays the recorded strokes into the layer mask and, with
 * smudge tools, the smudge mask; renderIfNeeded renders only when needed, but composes input,
 * effect and masks on each call with an input. The linked settings, the live stroke mask and the
 * mask lock exist once per process, so a change to them reaches the other layers too. The lock is
 * recursive because methods holding it call others that take it again.
 */
#include "layers/StudioBaseEffect.h"

#include "canvas/SxBrush.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxBlendOperations.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SystemRandom.h"
#include "layers/ChalkStrokeSteps.h"
#include "layers/LayerManager.h"

#include <cstring>

namespace
{

/** A stored overlay name without a picture extension. */
juce::String withoutPictureExtension(const juce::String& name)
{
    // Both extensions are four characters long with the dot, so "Artistic_01.jpg" becomes
    // "Artistic_01", the form the defaults use.
    if (name.isNotEmpty() && (name.endsWithIgnoreCase(".jpg") || name.endsWithIgnoreCase(".png")))
        return name.dropLastCharacters(4);
    return name;
}

const char* const overlayBundle = "Artistic_Overlay";

// Begins the cache key of each blurred overlay, and the byte limit picks out the same entries by
// it. Changing it in one place only would leave them unlimited.
const char* const blurredOverlayKeyPrefix = "blurred overlay\n";

/** The blurred overlays kept at once: about four of the 1600 x 1200 ones (7.3 MB each), so the
    preview's scale, the zoom's and the full size's are blurred once while new scales push out the
    oldest, not the decoded atlases and papers. */
constexpr size_t blurredOverlayByteLimit = size_t(32) << 20;

/** The overlay `name` of `bundle` box-blurred by `radius` (a reference for the caller, only read),
    or null when the entry is missing. Kept in the process's colour cache: every preview at one
    scale would otherwise decode and blur the same 1600 x 1200 picture again. */
SxImageRgbaBytes* loadBlurredOverlay(const juce::String& bundle, const juce::String& name, float radius)
{
    // The key holds the exact bits of the radius, so two radii that would print alike still get
    // separate entries: 25.0f becomes 41c80000. The line feeds keep bundle, name and radius from
    // running together.
    uint32_t radiusBits = 0;
    std::memcpy(&radiusBits, &radius, sizeof radiusBits);
    const juce::String key =
        blurredOverlayKeyPrefix + bundle + "\n" + name + "\n" + juce::String::toHexString(int(radiusBits));
    SxColorImageCache& cache = SxColorImageCache::getInstance();
    SxImageRgbaBytes* blurred = cache.findOrMake(key,
                                                 [&]
                                                 {
                                                     SxImageRgbaBytes* overlay = loadBundleRgbaImage(bundle, name);
                                                     // The blur writes back into the freshly loaded
                                                     // picture. A missing entry makes the result null,
                                                     // which the caller has to test.
                                                     if (overlay != nullptr)
                                                         boxBlurRgbaFractional(*overlay, *overlay, radius);
                                                     return overlay;
                                                 });
    // Every preview size, zoom and photo has a radius of its own.
    cache.limitHeldBytes(blurredOverlayKeyPrefix, blurredOverlayByteLimit);
    // The caller holds its own reference and must release it, even if the trim above has just
    // dropped the cache's one.
    return blurred;
}
} // namespace

// A function-local static is built at the first call, so layers created early can use it whatever
// the order of static initialisation.
MediaEffectShared& StudioBaseEffect::shared()
{
    static MediaEffectShared values;
    return values;
}

// Returns the pointer itself by reference, so callers can replace or clear the mask and the others
// see it.
SxImageAlphaByte*& StudioBaseEffect::liveStrokeMask()
{
    static SxImageAlphaByte* mask = nullptr;
    return mask;
}

// One lock for the masks and strokes of the layers together, since they also share the live stroke
// mask.
std::recursive_mutex& StudioBaseEffect::maskLock()
{
    static std::recursive_mutex lock;
    return lock;
}

StudioBaseEffect::StudioBaseEffect()
{
    opacity = 1.0f;
    // A media layer draws from the base image, not from the layer below: a change below only
    // changes its background, which is composed on every render.
    dependsOnLowerLayers = false;
    // Named with its class because a derived part does not exist yet during construction, so only
    // this class's defaults can be drawn here.
    StudioBaseEffect::randomizeDefaults();
}

StudioBaseEffect::~StudioBaseEffect()
{
    // Waits for a composition that may still be reading these images. The live stroke mask is not
    // released, as it does not belong to a single layer.
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    sxReleaseAndClear(effectImage);
    sxReleaseAndClear(smudgedImage);
    sxReleaseAndClear(layerMask);
    sxReleaseAndClear(smudgeMask);
    delete strokeBrush;
    strokeBrush = nullptr;
}

//==================================================================================================

void StudioBaseEffect::resetToDefaults()
{
    // Saturation and overlay strength are drawn anew at the end. The name set here remains when
    // the finish is linked or the bundle lists no overlays.
    opacity = 1.0f;
    saturation = 0.0f;
    overlayStrength = 0.0f;
    overlayTextureFileName = "Artistic_01";
    randomizeDefaults();
}

void StudioBaseEffect::randomizeDefaults()
{
    // Between 0 and 0.35, rounded to the digits a saved file keeps, so that loading gives back the
    // same value.
    saturation = roundToSavedDigits(systemRandomFloat() * 0.35f);

    const float pick = systemRandomFloat();
    juce::StringArray names;
    getBundleEntryNames(names, overlayBundle, false);
    // Maps the draw to an entry: 0.5 with 9 names gives 4. With no names the index is 0, the test
    // below fails and the current name stays. While linked it stays too, as the shared name is
    // used instead.
    const int index = int(pick * float(names.size()));
    if (!shared().artisticFinishLinked && index < names.size())
        overlayTextureFileName = names[index];

    // Between 0.2 and 0.5; the next draw then decides whether it is kept.
    overlayStrength = roundToSavedDigits(systemRandomFloat() * 0.3f + 0.2f);
    if (!(systemRandomFloat() > 0.7f))
        overlayStrength = 0.0f; // about seven layers in ten start without artistic finish

    // In the constructor there are no tab pages yet, so no controls are touched.
    if (!tabPages.empty())
        updateControls();
}

// The render should read this and the two methods below, not the fields, because a linked setting
// overrides the layer's own value without changing it. Unlinking brings the own value back.
float StudioBaseEffect::getEffectiveColorEnhance() const
{
    return shared().colorEnhanceLinked ? shared().linkedColorEnhanceStrength : saturation;
}

float StudioBaseEffect::getEffectiveOverlayStrength() const
{
    return shared().artisticFinishLinked ? shared().linkedArtisticFinishStrength : overlayStrength;
}

juce::String StudioBaseEffect::getEffectiveOverlayName() const
{
    return shared().artisticFinishLinked ? shared().linkedArtisticFinishFilename : overlayTextureFileName;
}

void StudioBaseEffect::imageChosen(GenericImageList* list, int index)
{
    holdSettingChange(
        [this, list, index]
        {
            // The component pointer turns null once the list is gone, so the null test on list
            // keeps two nulls from counting as a match.
            if (list != nullptr && list == artisticFinishImageList.getComponent())
            {
                juce::StringArray names;
                getBundleEntryNames(names, overlayBundle, false);
                // An index out of range gives an empty name, which applyArtisticOverlay takes as
                // no finish.
                const juce::String name = names[index];
                if (shared().artisticFinishLinked)
                {
                    // A linked name is used by the other layers as well, so they are marked dirty
                    // along with this one.
                    shared().linkedArtisticFinishFilename = name;
                    if (manager != nullptr)
                        manager->markAllDirty();
                }
                else
                {
                    overlayTextureFileName = name;
                }
            }
            notifyOwner();
            invalidate(nullptr);
        });
}

//==================================================================================================
// Persistence

void StudioBaseEffect::getSourceSize(float& width, float& height) const
{
    // Both stay 0 when there is no callback or no source image, and that is also what gets saved.
    width = height = 0.0f;
    if (layerCallback == nullptr)
        return;
    if (const SxImageRgbaBytes* source = layerCallback->getSourceImage())
    {
        width = float(source->width);
        height = float(source->height);
    }
}

void StudioBaseEffect::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    Layer::saveToPropertySet(set, options);
    const MediaEffectShared& s = shared();
    set.setFloat("overlayStrength", overlayStrength);
    set.setString("overlayTextureFileName", overlayTextureFileName);
    set.setString("artisticFinishFilenameGlobal", s.linkedArtisticFinishFilename);
    set.setBool("colorEnhanceLinked", s.colorEnhanceLinked);
    set.setBool("artisticFinishLinked", s.artisticFinishLinked);
    set.setFloat("colorEnhanceStrengthGlobal", s.linkedColorEnhanceStrength);
    set.setFloat("artisticFinishStrengthGlobal", s.linkedArtisticFinishStrength);
    set.setString("artisticFinishFilenameGlobal", s.linkedArtisticFinishFilename);
    set.setFloat("saturation", saturation);
    // Written as 0 or 1 because the loader reads it back as an int; the same goes for
    // initialFill2.
    set.setInt("initialFill", initialFill ? 1 : 0);
    float width = 0.0f, height = 0.0f;
    // The strokes are saved in the pixels of the current source, so its size goes with them; the
    // loader passes it on together with the size of the picture then open.
    getSourceSize(width, height);
    set.setFloat("docSize.x", width);
    set.setFloat("docSize.y", height);
    saveMaskStrokes(set, maskStrokes, MaskStrokeKeys::restoreErase);
    set.setInt("initialFill2", initialFill2 ? 1 : 0);
    saveMaskStrokes(set, smudgeStrokes, MaskStrokeKeys::smudge);
}

void StudioBaseEffect::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    overlayStrength = set.getFloatValue("overlayStrength", 0.0f);
    // Accepts names saved with an extension as well as without.
    overlayTextureFileName = withoutPictureExtension(set.getValue("overlayTextureFileName", "Artistic_01"));
    saturation = set.getFloatValue("saturation", 0.0f);

    if (options.presetThumbnail)
    {
        // A thumbnail render applies the stored links to this layer alone.
        if (set.getBoolValue("colorEnhanceLinked", false))
            saturation = set.getFloatValue("colorEnhanceStrengthGlobal", 0.0f);
        if (set.getBoolValue("artisticFinishLinked", false))
        {
            overlayStrength = set.getFloatValue("artisticFinishStrengthGlobal", 0.0f);
            overlayTextureFileName = set.getValue("artisticFinishFilenameGlobal", {});
        }
    }
    else
    {
        // An ordinary load replaces the process-wide link settings, so of several layers loaded in
        // turn the last one decides them. Missing keys switch the links off.
        MediaEffectShared& s = shared();
        s.colorEnhanceLinked = set.getBoolValue("colorEnhanceLinked", false);
        s.linkedColorEnhanceStrength = set.getFloatValue("colorEnhanceStrengthGlobal", 0.0f);
        s.artisticFinishLinked = set.getBoolValue("artisticFinishLinked", false);
        s.linkedArtisticFinishStrength = set.getFloatValue("artisticFinishStrengthGlobal", 0.0f);
        s.linkedArtisticFinishFilename =
            withoutPictureExtension(set.getValue("artisticFinishFilenameGlobal", "Artistic_01"));
    }

    initialFill = set.getIntValue("initialFill", 0) != 0;
    const float documentWidth = set.getFloatValue("docSize.x", 0.0f);
    const float documentHeight = set.getFloatValue("docSize.y", 0.0f);
    float width = 0.0f, height = 0.0f;
    getSourceSize(width, height);
    {
        // Strokes and fill flags are replaced under the lock, so a composition or mask rebuild on
        // another thread does not meet a half-replaced list.
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        maskStrokes =
            loadMaskStrokes(set, MaskStrokeKeys::restoreErase, documentWidth, documentHeight, width, height, false);
        initialFill2 = set.getIntValue("initialFill2", 0) != 0;
        smudgeStrokes =
            loadMaskStrokes(set, MaskStrokeKeys::smudge, documentWidth, documentHeight, width, height, true);
    }
    updateControls();
    Layer::loadFromPropertySet(set, options);
}

void StudioBaseEffect::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    Layer::listBoundFloats(settings);
    MediaEffectShared& s = shared();
    // The last two entries point into the shared settings, so they are the same variables
    // whichever layer lists them. The first two are valid only as long as this layer lives.
    settings.insert(settings.end(), {{"overlayStrength", &overlayStrength, 0.0f, 1.0f},
                                     {"saturation", &saturation, 0.0f, 1.0f},
                                     {"colorEnhanceStrengthGlobal", &s.linkedColorEnhanceStrength, 0.0f, 1.0f},
                                     {"artisticFinishStrengthGlobal", &s.linkedArtisticFinishStrength, 0.0f, 1.0f}});
}

//==================================================================================================
// Images and strokes across picture changes

void StudioBaseEffect::sourceImageChanged(SxImageRgbaBytes* image, int value)
{
    Layer::sourceImageChanged(image, value);
    // Drops the images first, then the strokes, whose coordinates belong to the old picture.
    releaseCachedImages();
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    maskStrokes.clear();
    smudgeStrokes.clear();
}

// With effectImage gone, the next renderIfNeeded renders again even if the layer is not dirty. The
// masks are kept until that render replaces them.
void StudioBaseEffect::releaseCachedImages()
{
    Layer::releaseCachedImages();
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    sxReleaseAndClear(effectImage);
    sxReleaseAndClear(smudgedImage);
    delete strokeBrush;
    strokeBrush = nullptr;
}

void StudioBaseEffect::rescaleStrokes(SxImageRgbaBytes* from, SxImageRgbaBytes* to)
{
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    delete strokeBrush; // rebuilt at the next dab, at the new size
    strokeBrush = nullptr;
    // The brush is dropped even when a picture is missing, but the strokes are rescaled only when
    // both sizes are known.
    if (from == nullptr || to == nullptr)
        return;
    rescaleMaskStrokes(maskStrokes, float(from->width), float(from->height), float(to->width), float(to->height));
    rescaleMaskStrokes(smudgeStrokes, float(from->width), float(from->height), float(to->width), float(to->height));
}

void StudioBaseEffect::sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    Layer::sourceImagesSwapped(first, second);
    rescaleStrokes(first, second);
}

void StudioBaseEffect::sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    Layer::sourceImagesRestored(first, second);
    // The arguments are reversed because this undoes the swap: the strokes go from the second
    // picture's size back to the first's.
    rescaleStrokes(second, first);
}

// Flips the starting fill and the direction of each stroke, so a replay gives the opposite mask:
// an empty mask with one painted stroke becomes a full one with that stroke removed. The masks
// themselves change only at the next rebuild.
void StudioBaseEffect::invertMaskStrokes()
{
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    initialFill = !initialFill;
    for (MaskStroke& stroke : maskStrokes)
        stroke.shouldRemove = !stroke.shouldRemove;
}

//==================================================================================================
// Render

void StudioBaseEffect::render(RenderContext* context)
{
    Layer::render(context);
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    // The live mask is shared, so this drops it for the other layers as well.
    if (context != nullptr && context->lowMemory)
        sxReleaseAndClear(liveStrokeMask());
    // Released before the input is tested, so a render without input leaves no outdated masks
    // behind.
    sxReleaseAndClear(layerMask);
    sxReleaseAndClear(smudgeMask);
    const SxImageRgbaBytes* input = context != nullptr ? context->inputImage : nullptr;
    if (input == nullptr)
        return;
    layerMask = new SxImageAlphaByte(input->width, input->height);
    if (hasSmudgeTools())
        smudgeMask = new SxImageAlphaByte(input->width, input->height);
    rebuildMasks();
}

void StudioBaseEffect::rebuildMasks()
{
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    // Before the first render there is nothing to rebuild; the strokes stay recorded and that
    // render replays them.
    if (outputImage == nullptr || layerMask == nullptr)
        return;
    // One scratch mask serves both replays, one after the other.
    SxImageAlphaByte scratch(outputImage->width, outputImage->height);
    replayMaskStrokes(*layerMask, initialFill, maskStrokes, scratch);
    if (hasSmudgeTools() && smudgeMask != nullptr)
        replayMaskStrokes(*smudgeMask, initialFill2, smudgeStrokes, scratch);
}

SxImageRgbaBytes* StudioBaseEffect::renderIfNeeded(RenderContext* context)
{
    const SxImageRgbaBytes* input = context != nullptr ? context->inputImage : nullptr;
    if (input == nullptr)
        return outputImage;
    auto differs = [input](const SxImageRgbaBytes* image)
    { return image == nullptr || image->width != input->width || image->height != input->height; };
    // Cleared before rendering, so a setting changed during the render leaves the layer dirty for
    // the next call.
    const bool wasDirty = dirty.exchange(false);
    // The effect image is tested too: it is missing after releaseCachedImages and after a
    // low-memory pass, so in low-memory mode each call renders afresh.
    if (wasDirty || differs(outputImage) || differs(effectImage))
        renderMarkingDirtyOnFailure(context);
    if (outputImage == nullptr)
        return nullptr;

    // A copy, so clipping it here does not alter the context's rectangle for other layers.
    SxRect area = context->updateRect;
    area.clipTo(0.0f, 0.0f, float(outputImage->width - 1), float(outputImage->height - 1));
    // Runs even when nothing was rendered, because the layers below may have changed the
    // background.
    composeOutput(context, &area);

    if (context->lowMemory)
    {
        // The composed output no longer needs these images; only outputImage outlives the call.
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        sxReleaseAndClear(effectImage);
        sxReleaseAndClear(smudgedImage);
        sxReleaseAndClear(layerMask);
        sxReleaseAndClear(smudgeMask);
    }
    return outputImage;
}

void StudioBaseEffect::composeOutput(RenderContext* context, const SxRect* area)
{
    if (outputImage == nullptr || context == nullptr)
        return;
    // Without an area the rectangle is unset, which clipTo widens to the whole picture.
    SxRect clipped = area != nullptr ? *area : SxRect();
    clipped.clipTo(0.0f, 0.0f, float(outputImage->width - 1), float(outputImage->height - 1));

    // The composition below holds plain pointers to images that other methods release under this
    // lock, so it must stay locked until composeMediaOutput returns.
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    MediaComposition c;
    c.inputImage = context->inputImage;
    c.inputIsBaseImage = context->inputImage == context->baseImage;
    c.effectImage = effectImage;
    c.smudgedImage = smudgedImage;
    c.layerMask = layerMask;
    c.smudgeMask = smudgeMask;
    c.liveStroke = liveStrokeMask();
    c.opacity = opacity;
    // A stroke counts as live only while it is being painted and outside low-memory mode, where
    // the render has dropped the live mask. Otherwise the tool is none.
    c.live = !context->lowMemory && strokeInProgress;
    c.liveTool = c.live ? activeLiveTool() : LiveMaskTool::none;
    c.paintOnOpacity = shared().paintOnOpacity;
    c.paintOffOpacity = shared().paintOffOpacity;
    c.hasSmudgeStrokes = !smudgeStrokes.empty();
    composeMediaOutput(*outputImage, c, clipped);
}

juce::Result StudioBaseEffect::applyArtisticOverlay(SxImageRgbaBytes* image, RenderContext* context)
{
    // Having nothing to do counts as success; only a blend that fails on the GPU gives an error,
    // and the image is then unchanged.
    const juce::String name = getEffectiveOverlayName();
    const float strength = getEffectiveOverlayStrength();
    if (image == nullptr || context == nullptr || name.isEmpty() || strength == 0.0f)
        return juce::Result::ok();
    // The radius follows the render scale, so a half-size preview blurs by 12.5 where the full
    // size uses 25 and both look alike.
    SxImageRgbaBytes* overlay = loadBlurredOverlay(context->smallBrushes ? "Thumbnail_Artistic_Overlay" : overlayBundle,
                                                   name, context->renderScale * 25.0f);
    if (overlay == nullptr)
        return juce::Result::ok(); // a missing entry leaves the picture as it is
    // A failed blend may leave some tiles blended: work on a copy and keep it only when it worked.
    SxImageRgbaBytes* blended = image->clone();
    // Full strength blends at three quarters, and a strength of 0.4 at 0.3.
    const juce::Result result = overlayImageOnGpu(*blended, *overlay, strength * 0.75f);
    if (result.wasOk())
        image->copyFrom(*blended);
    blended->release();
    // Gives back only this call's reference. The picture itself is shared through the cache, so it
    // must not be written to.
    overlay->release();
    return result.wasOk() ? result : juce::Result::fail("Artistic finish: " + result.getErrorMessage());
}

// The base has no brushes of its own: it returns null and leaves the output arguments unset, so
// callers must initialise them.
SxImageRgbaBytes* StudioBaseEffect::loadBrushAtlas(float&, float&, float&, juce::String&, RenderContext*, float&)
{
    return nullptr;
}

// Sets the scale whether or not the texture is found, so the result has to be tested for null
// separately.
SxImageAlphaByte* StudioBaseEffect::loadPaperTexture(float& scale)
{
    scale = 0.25f;
    return copyBundleAlphaImageCached("Canvas", "Charcoal_Uneven_t");
}

// Changes the order of the list only; the sprites it points to are not moved.
void StudioBaseEffect::shuffleSprites(SpriteList& sprites)
{
    shuffleSpriteList(sprites);
}
