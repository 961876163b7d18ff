#pragma once
// The labelled sliders of the layers' panels and their full-width rows: what a plain layer needs
// to put a slider bound to one of its floats on its page.
#include "widgets/SxOwnedParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SxLabelSlider;
class SxLayoutComponent;

/** A labelled slider for a layer's panel, bound to the float (written at mouse release), named and
    identified by id, with its tooltip and the listener (the layer). It runs 0..1 in steps of 0.01
    until its slider is given another range. Kept by `owner`. Message thread. */
SxLabelSlider* makeMediaSlider(SxOwnedParts& owner, const juce::String& id, const juce::String& caption, float* value,
                               const juce::String& tooltip, juce::Slider::Listener* listener);

/** Adds the slider to the page as a full-width row of the panels' slider height. */
void addFullWidthSliderRow(SxLayoutComponent& page, SxLabelSlider* slider);

/** The "Layer Opacity" slider ("layerOpacitySlider") bound to a layer's opacity. */
SxLabelSlider* makeLayerOpacitySlider(SxOwnedParts& owner, float* opacity, juce::Slider::Listener* listener);
