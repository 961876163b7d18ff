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

    addLayerOpacityRow(page);
    addStrokeSizeRow(page, &brushSize, &brushThickness);
    addFullWidthSliderRow(page, makeStrokeVariationSlider(&seed));

    addColorEnhanceGroup(page);

    addStrokeColorShiftRow(page, &strokeColorShift);

    addArtisticFinishGroup(page);

    page.relayout();
    updateControls();
}
