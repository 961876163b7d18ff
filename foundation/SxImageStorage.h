#pragma once
// Raw image files beside the stored forms declared on the image classes.
#include <juce_core/juce_core.h>

/** Deletes the raw image file of that name in the application's data folder, if it exists. */
void deleteRawImageFile(const juce::String& fileName);
