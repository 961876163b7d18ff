#pragma once
// Raw image files beside the stored forms declared on the image classes.
#include <juce_core/juce_core.h>

/** The longest side a raw image file (and so a swap file) holds: its sizes are unsigned 16 bits. */
constexpr int maxRawFileSide = 65535;

/** Deletes the raw image file of that name in this process's own folder (getSxProcessFolder), if it
    exists. */
void deleteRawImageFile(const juce::String& fileName);
