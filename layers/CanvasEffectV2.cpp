/*
 * Keeps the paper layer's settings in step with its panel, the saved document, the source picture
 * and the media effects above. A finished edit follows one path: the fields change, the controls
 * are refreshed, then notifyOwner and invalidate run, so the snapshot and the next render both see
 * the new values. Cached edge and paper pictures are dropped here, not rebuilt, which leaves that
 * work to rendering. previewLock covers those pointers and is held in short blocks, because a
 * std::mutex must not be locked again by the thread that holds it.
 */
#include "layers/CanvasEffectV2.h"

#include "layers/LayerManager.h"
#include "layers/LayerSupport.h"

#include "canvas/GenericAppDocument.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SystemRandom.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxLabelImageLists.h"

#include <cmath>

CanvasEffectV2::CanvasEffectV2()
{
    // A one by one placeholder; a source picture, a load or the reset button gives the placement
    // its real size.
    edgePlacement = SxPlacement(0.0f, 0.0f, 1.0f, 1.0f);
    edgeImageName = "aNone";
    canvasImageName = "Tamsor_01";
    // Runs while the layer may have no manager yet, which is why the functions it reaches test for
    // one.
    CanvasEffectV2::resetToDefaults();
}

CanvasEffectV2::~CanvasEffectV2()
{
    releaseWorkingImages();
}

// All four images go under one lock, so a preview being drawn during a drag cannot lose its
// picture halfway.
void CanvasEffectV2::releaseWorkingImages()
{
    std::lock_guard<std::mutex> guard(previewLock);
    sxReleaseAndClear(edgeImage);
    sxReleaseAndClear(edgeMask);
    sxReleaseAndClear(paperImage);
    sxReleaseAndClear(edgePreview);
}

//==================================================================================================
// Defaults

void CanvasEffectV2::resetToDefaults()
{
    // Fixed values first, then the random ones. The picture names and the edge placement are left
    // as they are, so a reset keeps the chosen edge where it was put.
    canvasColor = sxPackColour(255, 255, 255, 255);
    tintColor = sxPackColour(255, 255, 255, 255);
    imageStyleMode = 0;
    canvasColorStrength = 1.0f;
    tintColorStrength = 0.15f;
    canvasScale = 0.75f;
    directionDistance = 0.0f;
    // The qualified name bypasses virtual dispatch, so an override in a subclass is not run from
    // here.
    CanvasEffectV2::randomizeDefaults();
}

void CanvasEffectV2::randomizeDefaults()
{
    // Offset plus span gives the range: 0.25 + 0.75 * v stays within 0.25 to 1, so a draw of 0.4
    // gives 0.55. The edge value below spans 0.15 to 0.4 and the depth 0.2 to 0.5.
    strokeSizeStrength = roundToSavedDigits(0.25f + 0.75f * systemRandomFloat());
    canvasBlendStrength = roundToSavedDigits(0.25f + 0.75f * systemRandomFloat());
    paintedEdgeStrength = roundToSavedDigits(0.25f + 0.75f * systemRandomFloat());
    artisticEdge = roundToSavedDigits(0.15f + 0.25f * systemRandomFloat());
    canvasDepth = roundToSavedDigits(0.2f + 0.3f * systemRandomFloat());
    direction = 0.7853982f;
    // Truncation gives four equally likely styles: a draw of 0.6 becomes 2.4 and then 2. Style 4
    // is valid but is not drawn here.
    canvasStyle = juce::jlimit(0, 3, int(4.0f * systemRandomFloat()));
    // Published before the layers are marked dirty, so a render started by the marking finds the
    // new texture settings.
    publishCanvasSettings();
    updateControls();
    if (manager != nullptr)
        manager->markAllDirty();
}

void CanvasEffectV2::publishCanvasSettings()
{
    // The leading :: selects the free function; without it the lookup would stop at this member,
    // which takes no arguments.
    if (manager != nullptr)
        ::publishCanvasSettings(*manager, getCanvasSettings());
}

void CanvasEffectV2::resetEdgePlacement(int pictureWidth, int pictureHeight)
{
    // An 800 x 600 picture gives centre (400, 300) and size 800 x 600. The corners are derived
    // from these fields, so updateCorners has to come last.
    edgePlacement.centreX = float(pictureWidth) / 2.0f;
    edgePlacement.centreY = float(pictureHeight) / 2.0f;
    edgePlacement.width = float(pictureWidth);
    edgePlacement.height = float(pictureHeight);
    edgePlacement.orientation = 0.0;
    edgePlacement.updateCorners();
}

//==================================================================================================
// Persistence

void CanvasEffectV2::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    Layer::saveToPropertySet(set, options);
    set.setInt("canvasStyle", canvasStyle);
    set.setFloat("canvasDepth", canvasDepth);
    set.setFloat("canvasScale", canvasScale);
    saveColourKeys(set, "canvasColor", canvasColor);
    set.setFloat("canvasColorStrength", canvasColorStrength);
    saveColourKeys(set, "tintColor", tintColor);
    set.setFloat("artisticEdge", artisticEdge);
    set.setFloat("tintColorStrength", tintColorStrength);
    set.setString("edgeImageName", edgeImageName);
    set.setString("canvasImageName", canvasImageName);
    set.setFloat("paintedEdgeStrength", paintedEdgeStrength);
    set.setFloat("strokeSizeStrength", strokeSizeStrength);
    set.setFloat("canvasBlendStrength", canvasBlendStrength);
    // Stored as a float although the field is an int; loading reads it back the same way and
    // converts.
    set.setFloat("imageStyleMode", float(imageStyleMode));
    set.setFloat("direction", direction);
    SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    // Without a picture the placement is stored in the normalised frame itself.
    const float w = source != nullptr && source->width > 0 ? float(source->width) : 1000.0f;
    const float h = source != nullptr && source->height > 0 ? float(source->height) : 1000.0f;
    edgePlacement.saveToPropertySet(set, "edgePlacement", w, h, 1);
}

void CanvasEffectV2::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    {
        // Both pictures belong to the old settings. The block ends the lock before the base class
        // and the controls are called.
        std::lock_guard<std::mutex> guard(previewLock);
        sxReleaseAndClear(edgeImage);
        sxReleaseAndClear(paperImage);
    }
    edgeImageName = set.containsKey("edgeImageName") ? set.getValue("edgeImageName") : juce::String("aNone");
    canvasImageName = set.getValue("canvasImageName", {});

    canvasStyle = set.getIntValue("canvasStyle", 0);
    canvasDepth = set.getFloatValue("canvasDepth", 0.0f);
    canvasScale = set.getFloatValue("canvasScale", 0.75f);

    canvasColor = loadColourKeys(set, "canvasColor");
    canvasColorStrength = set.getFloatValue("canvasColorStrength", 1.0f);
    tintColor = loadColourKeys(set, "tintColor");
    artisticEdge = set.getFloatValue("artisticEdge", 0.0f);
    tintColorStrength = set.getFloatValue("tintColorStrength", 0.0f);

    // Unlike the settings above, these three keep their current value when the key is absent, so a
    // set without them leaves the earlier random draw in place.
    for (auto [key, field] : {std::pair<const char*, float*>{"paintedEdgeStrength", &paintedEdgeStrength},
                              {"strokeSizeStrength", &strokeSizeStrength},
                              {"canvasBlendStrength", &canvasBlendStrength}})
        if (set.containsKey(key))
            *field = set.getFloatValue(key, 0.0f);

    const float mode = set.getFloatValue("imageStyleMode", 0.0f);
    // Converting NaN or a float beyond the int range is undefined in C++, so NaN and infinities
    // become 0 and the rest is limited first. A stored 1.0 gives 1.
    imageStyleMode = std::isfinite(mode) ? int(juce::jlimit(-1.0e6f, 1.0e6f, mode)) : 0;
    direction = set.getFloatValue("direction", 0.0f);

    SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    // The same 1000 x 1000 stands in when there is no picture on saving, so a placement written
    // that way is read back in the same frame.
    const int w = source != nullptr ? source->width : 1000, h = source != nullptr ? source->height : 1000;
    if (set.containsKey("edgePlacement"))
    {
        edgePlacement.loadFromPropertySet(set, "edgePlacement", float(w), float(h), 1);
        edgePlacement.updateCorners();
    }
    else
    {
        // A set without a placement gets the edge spread over the whole picture.
        resetEdgePlacement(w, h);
    }

    // Called after the fields above are filled, since the limits from listBoundFloats and
    // listBoundInts have to apply to the loaded values.
    Layer::loadFromPropertySet(set, options);
    // Published once held within the sliders' ranges.
    publishCanvasSettings();
    updateControls();
}

void CanvasEffectV2::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    Layer::listBoundFloats(settings);
    // The direction pad gives -pi..pi; the default lies in 0..2 pi.
    const float turn = juce::MathConstants<float>::twoPi;
    // The entries hold raw pointers to this layer's fields, so the list must not outlive the
    // layer.
    settings.insert(settings.end(), {{"canvasDepth", &canvasDepth, 0.0f, 1.0f},
                                     {"canvasScale", &canvasScale, 0.0f, 1.0f},
                                     {"canvasColorStrength", &canvasColorStrength, 0.0f, 1.0f},
                                     {"tintColorStrength", &tintColorStrength, 0.0f, 1.0f},
                                     {"artisticEdge", &artisticEdge, 0.0f, 1.0f},
                                     {"paintedEdgeStrength", &paintedEdgeStrength, 0.0f, 1.0f},
                                     {"strokeSizeStrength", &strokeSizeStrength, 0.0f, 1.0f},
                                     {"canvasBlendStrength", &canvasBlendStrength, 0.0f, 1.0f},
                                     {"direction", &direction, -turn, turn}});
}

void CanvasEffectV2::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    Layer::listBoundInts(settings);
    // No control makes a style outside 0-4, and only those have a texture.
    listBoundInt(settings, {"canvasStyle", &canvasStyle, 0, 4});
    listBoundInt(settings, {"imageStyleMode", &imageStyleMode, 0, 1}); // solid colour, paper picture
}

//==================================================================================================
// Source pictures

void CanvasEffectV2::sourceImageChanged(SxImageRgbaBytes* image, int value)
{
    {
        // The cached pictures are dropped even when the new image is null; the placement is then
        // left alone.
        std::lock_guard<std::mutex> guard(previewLock);
        sxReleaseAndClear(edgeImage);
        sxReleaseAndClear(paperImage);
    }
    Layer::sourceImageChanged(image, value);
    // A new picture discards any placement the user made, as it was expressed in the old picture's
    // pixels.
    if (image != nullptr)
        resetEdgePlacement(image->width, image->height);
}

void CanvasEffectV2::sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    Layer::sourceImagesSwapped(first, second);
    // The placement is in picture pixels, so it has to follow a change of size.
    // sourceImagesRestored passes the same pair in the opposite order, which undoes this scaling
    // apart from rounding.
    if (first != nullptr && second != nullptr)
        edgePlacement.rescale(float(second->width), float(second->height), float(first->width), float(first->height),
                              SxFitStretch);
    edgePlacement.updateCorners();
}

void CanvasEffectV2::sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    Layer::sourceImagesRestored(first, second);
    if (first != nullptr && second != nullptr)
        edgePlacement.rescale(float(first->width), float(first->height), float(second->width), float(second->height),
                              SxFitStretch);
    edgePlacement.updateCorners();
}

//==================================================================================================
// Controls

void CanvasEffectV2::imageChosen(GenericImageList* list, int index)
{
    if (list == nullptr)
        return;
    // The chooser is recognised by the address of its list. The null test comes first because the
    // panel may already have deleted the control.
    if (edgeImageList != nullptr && list == edgeImageList->getImageList())
    {
        {
            std::lock_guard<std::mutex> guard(previewLock);
            // Dropping the picture makes loadEdgeImage fetch the newly named one, as it loads only
            // when none is held.
            sxReleaseAndClear(edgeImage);
        }
        edgeImageName = bundleEntryAt("Thumbnail_Edges", index);
    }
    else if (canvasImageList != nullptr && list == &canvasImageList->getImageList())
    {
        canvasImageName = bundleEntryAt("Corbenstudio_Thumbnail_CanvasPapers", index);
    }
    else
    {
        // A list from neither chooser changes nothing, so no snapshot or render follows.
        return;
    }
    updateControls();
    notifyOwner();
    invalidate(nullptr);
}

void CanvasEffectV2::applyControl(juce::Component* control)
{
    // The base class handles the control first; the code below adds what is particular to this
    // layer.
    Layer::applyControl(control);
    const juce::String id = controlIdOf(control);
    if (id == "resetImageToolButton")
    {
        if (SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr)
            resetEdgePlacement(source->width, source->height);
    }
    else if (id == "canvasStyleSegment" || id == "canvasSlider" || id == "canvasScaleSlider")
    {
        // The media effects above read the paper's texture settings; the photo below does not.
        if (manager != nullptr)
            manager->markLayersAboveDirty(this);
    }
    // Runs for every control, not just the texture ones, so the shared settings cannot lag behind
    // the fields.
    publishCanvasSettings();
    updateControls();
    notifyOwner();
    invalidate(nullptr);
}

//==================================================================================================
// The edge placement

SxPlacementList CanvasEffectV2::getPlacements(SxPlacementTool*)
{
    SxPlacementList list;
    // Hands out the address of the field itself, so the layer must outlive the tool's use of the
    // list. placementChanged accordingly reads edgePlacement and ignores the placements passed to
    // it.
    list.add(&edgePlacement);
    return list;
}

void CanvasEffectV2::placementChanged(SxPlacementTool* tool, SxPlacement*, SxPlacement, bool finished)
{
    GenericAppDocument* document = tool != nullptr ? tool->document.getComponent() : nullptr;
    // The end of a drag is handled before the tool is checked: the overlay goes, and the snapshot
    // and render that were held back during the drag happen once.
    if (finished)
    {
        if (document != nullptr)
            document->setSecondOverlayImage(nullptr, nullptr);
        updateControls();
        notifyOwner();
        invalidate(nullptr);
        return;
    }
    // During a drag only the panel's current tool may draw; the safe pointer reads null once that
    // tool is deleted.
    if (tool == nullptr || tool != placementTool.getComponent())
        return;
    // Held until the overlay is set, so the render thread cannot replace either image between the
    // null test and its use.
    std::lock_guard<std::mutex> guard(previewLock);
    if (edgeImage == nullptr || edgePreview == nullptr)
        return;
    drawEdgePreview();
    if (document != nullptr)
        document->setSecondOverlayImage(edgePreview, nullptr);
}

// The caller must already hold previewLock; taking it here as well would lock it twice on one
// thread.
void CanvasEffectV2::drawEdgePreview()
{
    if (edgePreview != nullptr && edgeImage != nullptr)
        drawPlacementVeil(*edgePreview, edgePlacement, 0.5f, *edgeImage, 100);
}
