// The pastel control panel: opacity, stroke sliders and the finish group.
#include "layers/PastelEffect.h"

#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

// Extends the base panel with this effect's rows, added in the order of the calls below. Each
// slider made here receives the address of the member it edits, so it works on the layer's own
// value rather than a copy.
void PastelEffect::buildControlPanel()
{
    StudioBaseEffect::buildControlPanel();
    SxMainTabComponent* adjustPage = beginAdjustPage();
    // Without an adjust page there is nothing to fill: the base panel stays as built and
    // updateControls is not called from here.
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;

    auto* layerOpacity = makeLayerOpacitySlider(controlParts, &opacity, this);
    // Rows for addSizedRow get their size first, page width by 44; the pair below is passed
    // unsized.
    layerOpacity->setSize(page.getWidth(), 44);
    page.addSizedRow(layerOpacity, false);

    page.addPairRow(makeMediaSlider(controlParts, "brushSizeSlider", "Stroke Size", &brushSize,
                                    "Move left for small detailed strokes and right for large thick strokes. The "
                                    "smaller the strokes the more accurate the drawing.",
                                    this),
                    makeMediaSlider(controlParts, "brushThicknessSlider", "Stroke Volume", &brushThickness,
                                    "Adjusts the overall thickness of the strokes.", this),
                    false);

    auto* seedSlider = makeMediaSlider(controlParts, "seedSlider", "Stroke Variation", &seed,
                                       "Move left to give the strokes an overall different look.", this);
    // The seed spans 0 to 100, and an interval of 0 leaves the slider continuous, without
    // snapping.
    seedSlider->getSlider()->setRange(0.0, 100.0, 0.0);
    seedSlider->setSize(page.getWidth(), 44);
    page.addSizedRow(seedSlider, false);

    addColorEnhanceGroup(page);

    auto* shift = makeMediaSlider(controlParts, "strokeColorVariationSlider", "Stroke Color Shift", &strokeColorShift,
                                  "Controls how much the strokes will vary their overall hue.", this);
    shift->setSize(page.getWidth(), 44);
    page.addSizedRow(shift, false);

    addArtisticFinishGroup(page);

    page.relayout();
    // Runs last, when all the controls above exist.
    updateControls();
}
