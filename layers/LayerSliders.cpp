/*
 * Builds labelled sliders that edit a layer's floats and puts them on a page as rows. The opacity
 * slider is the general one with fixed id, caption and tooltip.
 */
#include "layers/LayerSliders.h"

#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"

SxLabelSlider* makeMediaSlider(SxOwnedParts& owner, const juce::String& id, const juce::String& caption, float* value,
                               const juce::String& tooltip, juce::Slider::Listener* listener)
{
    auto* slider = owner.make<SxLabelSlider>(id, nullptr, caption, false);
    slider->setComponentID(id);
    // The slider keeps using this address, so the float must outlive the slider held by the owner.
    slider->setValuePointer(value);
    slider->getSlider()->setTooltip(tooltip);
    slider->addSliderListener(listener);
    return slider;
}

void addFullWidthSliderRow(SxLayoutComponent& page, SxLabelSlider* slider)
{
    // The width is read once, here, so the page needs its width before rows are added.
    slider->setSize(page.getWidth(), 44);
    page.addSizedRow(slider, false);
}

SxLabelSlider* makeLayerOpacitySlider(SxOwnedParts& owner, float* opacity, juce::Slider::Listener* listener)
{
    return makeMediaSlider(owner, "layerOpacitySlider", "Layer Opacity", opacity,
                           "The overall strength of the layer. Move this to the left to make this layer more "
                           "transparent and show the layers below. Great for blending layers together.",
                           listener);
}
