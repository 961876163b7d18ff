// The pastel control panel: opacity, stroke sliders and the finish group.
#include "layers/PastelEffect.h"

#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

void PastelEffect::buildControlPanel()
{
    StudioBaseEffect::buildControlPanel();
    SxMainTabComponent* adjustPage = beginAdjustPage();
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;

    auto* layerOpacity = makeMediaSlider(controlParts, "layerOpacitySlider", "Layer Opacity", &opacity,
                                         "The overall strength of the layer. Move this to the left to make this layer "
                                         "more transparent and show the layers below. Great for blending layers "
                                         "together.",
                                         this);
    layerOpacity->setSize(page.getWidth(), 44);
    page.addSizedRow(layerOpacity, false);

    addStrokeSizeRow(page, &brushSize, &brushThickness);

    auto* seedSlider = makeSeedSlider(&seed);
    seedSlider->setSize(page.getWidth(), 44);
    page.addSizedRow(seedSlider, false);

    addColorEnhanceGroup(page);

    auto* shift = makeMediaSlider(controlParts, "strokeColorVariationSlider", "Stroke Color Shift", &strokeColorShift,
                                  "Controls how much the strokes will vary their overall hue.", this);
    shift->setSize(page.getWidth(), 44);
    page.addSizedRow(shift, false);

    addArtisticFinishGroup(page);

    page.relayout();
    updateControls();
}
