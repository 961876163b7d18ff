#pragma once
// Small helpers the layers share: colours stored as four keys, the ID of a reporting control,
// bundle entries by index, and the veil a placement drag shows.
#include "foundation/SxPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxPropertySet;

/** Writes the packed colour as key + ".red", ".green", ".blue" and ".alpha" (ints, in that order). */
void saveColourKeys(SxPropertySet& set, const juce::String& key, uint32_t packed);

/** Reads the four keys back; a missing key gives 0 for its byte, values are clamped to a byte. */
uint32_t loadColourKeys(const SxPropertySet& set, const juce::String& key);

/** The control's ID, else its name; inner framework controls carry neither, so then their kit
    control's (the parent's) ID. Empty for null. */
juce::String controlIdOf(juce::Component* control);

/** The entry at index of the bundle's names without extensions; empty when out of range. */
juce::String bundleEntryAt(const juce::String& bundle, int index);

/** Clears the preview and draws the mask through the placement scaled by `scale` (centre and size)
    as a black veil: each pixel inside the placement takes alpha = mask * strength / 255, rounded. */
void drawPlacementVeil(SxImageRgbaBytes& preview, const SxPlacement& placement, float scale,
                       const SxImageAlphaByte& mask, int strength);
