#pragma once
// Small helpers the layers share: colours stored as four keys, the ID of a reporting control,
// bundle entries by index, the placement tool with its reset button, and the veil a placement drag
// shows.
#include "layers/Layer.h"

#include "canvas/SxPlacementTool.h"
#include "foundation/SxPlacement.h"
#include "widgets/SxImageComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxPropertySet;

/** Writes the packed colour as key + ".red", ".green", ".blue" and ".alpha" (ints, in that order). */
void saveColourKeys(SxPropertySet& set, const juce::String& key, uint32_t packed);

/** Reads the four keys back; a missing key gives 0 for its byte, values are clamped to a byte. */
uint32_t loadColourKeys(const SxPropertySet& set, const juce::String& key);

/** Starts the first page of the layer's panel with the small "Adjust" icon tab: the title "Adjust",
    the layer as the page's owner and `spacing` pixels between its rows. Null when the layer has no
    page. */
SxMainTabComponent* beginIconAdjustPage(Layer& layer, int spacing);

/** The control's ID, else its name; inner framework controls carry neither, so then their kit
    control's (the parent's) ID. Empty for null. */
juce::String controlIdOf(juce::Component* control);

/** The entry at index of the bundle's names without extensions; empty when out of range. */
juce::String bundleEntryAt(const juce::String& bundle, int index);

/** Clears the preview and draws the mask through the placement scaled by `scale` (centre and size)
    as a black veil: each pixel inside the placement takes alpha = mask * strength / 255, rounded. */
void drawPlacementVeil(SxImageRgbaBytes& preview, const SxPlacement& placement, float scale,
                       const SxImageAlphaByte& mask, int strength);

/** Shows the layer's placement tool in its tool panel: ID "placementTool", 50 x 27, the callback
    and tooltip, deselecting on a click outside, with a "resetImageToolButton" (which reports to the
    layer) at its left; the reset button is handed back through `reset`. */
void finishPlacementTool(Layer& layer, SxComponent* panel, SxPlacementTool& tool, SxPlacementToolCallback* callback,
                         const juce::String& tooltip, SxImageButton*& reset);

/** A new placement tool of class Tool with the selection-tab pictures, owned by the layer and set up
    by finishPlacementTool. */
template <typename Tool>
Tool* addPlacementTool(Layer& layer, SxComponent* panel, SxPlacementToolCallback* callback, const juce::String& tooltip,
                       SxImageButton*& reset)
{
    const juce::Image normal = loadEmbeddedArt("icon_Mtab_selection_image");
    const juce::Image down = loadEmbeddedArt("icon_Mtab_selection_image_active");
    Tool* tool = layer.addTool(std::make_unique<Tool>("placementTool", normal, normal, down));
    finishPlacementTool(layer, panel, *tool, callback, tooltip, reset);
    return tool;
}
