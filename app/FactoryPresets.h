#pragma once
// The factory presets compiled into the program and their first-start copy into the user's preset
// folders.
#include "foundation/SxCatalogues.h"

#include <juce_core/juce_core.h>

/** One category of factory presets: the folder it is written to and its files (each preset a
    thumbnail "<Name> NN.jpg" and a preset file "<Name> NN.pre"). */
struct SxFactoryPresetCategory
{
    juce::String folderName;
    const SxCatalogue* files = nullptr;
};

/** The factory preset catalogue, by category in the generator's order, as the build compiled it in
    (tools/presets). The catalogues live as long as the process. */
juce::Array<SxFactoryPresetCategory> getFactoryPresetCategories();

/** Sets the preset root up: when it exists and `copyAgain` is false nothing happens; otherwise
    makes "User Presets" under it and writes every file of every category into "<root>/<folder>",
    replacing a file or folder of the same name. A file that cannot be written is skipped. Returns
    how many files were written. */
int writeFactoryPresets(const juce::File& presetRoot, const juce::Array<SxFactoryPresetCategory>& categories,
                        bool copyAgain);
