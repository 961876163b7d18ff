/*
 * Turns the chalk medium into a coloured pencil by overriding its atlas, stroke factors, paper and
 * random start. The factors depend on drawType and brushStyle together: the rough pencil takes
 * effect only when drawType is 1. The panel is ChalkEffect's with one more row, whose control
 * writes brushStyle and is shown or hidden as drawType changes.
 */
#include "layers/ColoredPencilEffect.h"

#include "foundation/SxNumberText.h"
#include "imaging/SystemRandom.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

ColoredPencilEffect::ColoredPencilEffect()
{
    brushStyle = 0;
}

ColoredPencilEffect::~ColoredPencilEffect() = default;

void ColoredPencilEffect::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    ChalkEffect::listBoundInts(settings);
    listBoundInt(settings, {"brushStyle", &brushStyle, 0, 1}); // Accurate, Rough
}

void ColoredPencilEffect::randomizeDefaults()
{
    // Each value is a base plus a random share: brushSize starts at 0.15 and gains up to 0.2, so a
    // draw of 0.5 gives 0.25.
    brushSize = roundToSavedDigits(0.2f * systemRandomFloat() + 0.15f);
    brushThickness = roundToSavedDigits(0.25f * systemRandomFloat() + 0.65f);
    variation = roundToSavedDigits(0.35f * systemRandomFloat() + 0.25f);
    bristleStrength = roundToSavedDigits(0.25f * systemRandomFloat() + 0.75f);
    seed = roundToSavedDigits(100.0f * systemRandomFloat());
    backgroundStrength = roundToSavedDigits(0.35f * systemRandomFloat() + 0.65f);
    outlineSize = roundToSavedDigits(0.5f * systemRandomFloat() + 0.25f);
    // Goes straight to StudioBaseEffect, so ChalkEffect's own random start does not run and cannot
    // replace the values set above.
    StudioBaseEffect::randomizeDefaults();
}

SxImageRgbaBytes* ColoredPencilEffect::loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                                      juce::String& atlasDescription, RenderContext* context,
                                                      float& atlasScale)
{
    // Density builds on the caller's value, while size and pressure overwrite whatever was passed
    // in.
    density *= 1.1f;
    sizeFactor = 1.0f;
    pressureFactor = 0.85f;
    if (drawType == 0 || drawType == 2)
        return loadCharcoalAtlas("charcoal_brushes", "Charcoal_brushes_atlas", context, atlasDescription, atlasScale);
    // No atlas exists for other combinations, so callers must accept null; the three factors have
    // already been changed by then.
    if (drawType != 1 || (brushStyle != 0 && brushStyle != 1))
        return nullptr;
    // Together with the 1.1 above this makes 0.99 of the caller's density.
    density *= 0.9f;
    if (brushStyle == 0)
        return loadCharcoalAtlas("charcoal_brushes", "Charcoal_brushes_atlas", context, atlasDescription, atlasScale);
    sizeFactor = 1.5f;
    return loadCharcoalAtlas("charcoal_detail_brushes", "Charcoal_detail_brushes_atlas", context, atlasDescription,
                             atlasScale);
}

float ColoredPencilEffect::strokeThicknessFactor()
{
    if (drawType != 1)
        return ChalkEffect::strokeThicknessFactor();
    // At brushThickness 0.5 the rough pencil gives 1.45 and the accurate one 0.85.
    return isRoughDetail() ? brushThickness * 1.3f + 0.8f : brushThickness * 0.9f + 0.4f;
}

float ColoredPencilEffect::strokeWidthFactor()
{
    return isRoughDetail() ? 2.0f : 1.0f;
}

SxImageAlphaByte* ColoredPencilEffect::getPaperGrain(float& grainScale, float&)
{
    grainScale = 0.25f;
    return sharedCanvasPaper("SketchPaper_t");
}

//==================================================================================================
// Panel

void ColoredPencilEffect::clearControls()
{
    ChalkEffect::clearControls();
    pencilStyleSegmentController = nullptr;
}

void ColoredPencilEffect::buildControlPanel()
{
    ChalkEffect::buildControlPanel();
    // ChalkEffect's panel may have produced no page, and then there is nothing to add a row to.
    if (tabPages.empty())
        return;
    SxMainTabComponent& page = *tabPages[0];
    auto* pencilStyle = controlParts.make<SxLabelSegmentController>("pencilStyleSegmentController", "Pencil Style",
                                                                    &brushStyle, false, false);
    pencilStyle->setComponentID("pencilStyleSegmentController");
    pencilStyle->setControlChangedCallback(this);
    pencilStyle->setSize(page.getWidth(), 53);
    pencilStyle->setTooltip({});
    pencilStyle->addSegments("Accurate", 1);
    pencilStyle->addSegments("Rough", 1);
    pencilStyle->addSegmentTooltip("An accurate pencil stroke that closely follows the image.");
    pencilStyle->addSegmentTooltip("A rough pencil stroke more akin to a sketch style.");
    pencilStyle->buildSegments();
    pencilStyleSegmentController = pencilStyle;
    // Needs the outline size slider from ChalkEffect's panel, since the new row is placed by it.
    page.insertRowAfter(pencilStyle, outlineSizeSlider.getComponent(), false);
    page.setExtraSpaceAfter(pencilStyle, 3);
    page.relayout();
    // Visibility changes queued earlier are dropped, then updateDrawTypeControls queues them
    // afresh now that pencilStyleSegmentController is set, and only then are they applied.
    page.getController()->clearPendingVisibility();
    updateDrawTypeControls();
    page.applyVisibilityChanges(0, true);
    updateControls();
}

void ColoredPencilEffect::updateDrawTypeControls()
{
    ChalkEffect::updateDrawTypeControls();
    // The checks let this run before the page or the pencil control has been made.
    if (!tabPages.empty() && pencilStyleSegmentController != nullptr)
        tabPages[0]->getController()->queueVisibility(pencilStyleSegmentController.getComponent(), drawType == 1);
}
