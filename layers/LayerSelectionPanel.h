#pragma once
// What the layer tools use of the layer panel, which lives in the application above the layers:
// selecting and removing layers and the panel's control dispatch. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class Layer;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class LayerSelectionPanel
{
public:
    /** Makes `layer` the selection (null clears it); with `toggle` adds it or takes it out. */
    virtual void selectLayer(Layer* layer, bool toggle) = 0;
    /** Removes the layer (and its row) from the stack. */
    virtual void removeLayer(Layer* layer) = 0;
    /** The panel's handling of a control; "removeLayerButton" removes the selected layers. */
    virtual void controlChanged(juce::Component* control) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
