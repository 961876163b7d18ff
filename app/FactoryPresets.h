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

/** What writeFactoryPresets did: how many files it wrote, how many it could not, how many of those
    it wrote are in place but may not have reached the disk (the folder's sync failed), and why (a
    file each, or the folder that could not be made for them). */
struct FactoryPresetsWritten
{
    int files = 0;
    int filesNotWritten = 0;
    int filesNotSynced = 0;
    juce::StringArray problems;
};

/** Sets the preset root up: makes "User Presets" under it and, on the first start (no root yet) or
    with `copyAgain`, writes every file of every category into "<root>/<folder>". A later start
    makes again each factory file cut short (a strict beginning of its compiled-in bytes), and those
    missing while an earlier copy is unfinished (one that could not write every file); a factory
    preset the user deleted stays deleted. A preset the user saved under a factory name (any of its
    files with other bytes, or a layer preset of that name) is the user's: neither a start nor
    `copyAgain` replaces or adds to it. A file is replaced only by a whole one. */
FactoryPresetsWritten writeFactoryPresets(const juce::File& presetRoot,
                                          const juce::Array<SxFactoryPresetCategory>& categories, bool copyAgain);

/** What a start tells of `written`'s problems ("2 factory preset files could not be written: ..."),
    naming at most three; empty when there were none. */
juce::String describeFactoryPresetProblems(const FactoryPresetsWritten& written);
