#pragma once
// How the factory presets are named: "<base> NN" with a two-digit number from 01, and within a
// category two files per preset, the thumbnail "<base> NN.jpg" then the settings "<base> NN.pre".
// Shared by the generator that makes the presets at build time and by the code and tests that read
// them. Any thread.
#include <juce_core/juce_core.h>

namespace presets
{
/** "<baseName> 01" to "<baseName> <count>" (two digits at least), with each of `extraNumbers`
    ("07b") put right after the number it extends (its leading digits, "07"); an extra number whose
    digits name no preset of the category goes last. */
juce::StringArray factoryPresetNames(const juce::String& baseName, int count, const juce::StringArray& extraNumbers);

/** The files of those presets in catalogue order: for each name "<name>.jpg" then "<name>.pre". */
juce::StringArray factoryPresetFileNames(const juce::StringArray& presetNames);
} // namespace presets
