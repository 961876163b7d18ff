#include "app/FactoryPresets.h"

#include "catalogues/SxFactoryPresetFolders.h"
#include "catalogues/SxFactoryPresets.h"
#include "platform/KeptFile.h"

#include <memory>
#include <vector>

namespace
{
/** One catalogue per category over its run of the generated table: the folder catalogue names each
    folder and holds the number of its files, which follow one another in the preset catalogue. */
struct FactoryCatalogues
{
    std::vector<std::unique_ptr<SxCatalogue>> catalogues;
    juce::Array<SxFactoryPresetCategory> categories;

    FactoryCatalogues()
    {
        int first = 0;
        for (int i = 0; i < SxFactoryPresetFolders::count; ++i)
        {
            const juce::String countText(juce::CharPointer_UTF8((const char*)SxFactoryPresetFolders::data[i]),
                                         (size_t)SxFactoryPresetFolders::sizes[i]);
            const int files = countText.getIntValue();
            // A table that does not add up is a build fault: the categories found so far stay.
            jassert(files > 0 && first + files <= SxFactoryPresets::count);
            if (files <= 0 || first + files > SxFactoryPresets::count)
                break;
            catalogues.push_back(std::make_unique<SxCatalogue>(SxFactoryPresets::names + first,
                                                               SxFactoryPresets::data + first,
                                                               SxFactoryPresets::sizes + first, files));
            categories.add({SxFactoryPresetFolders::names[i], catalogues.back().get()});
            first += files;
        }
    }
};
} // namespace

juce::Array<SxFactoryPresetCategory> getFactoryPresetCategories()
{
    static const FactoryCatalogues compiledIn;
    return compiledIn.categories;
}

namespace
{
/** Lies in the preset root while a copy of the factory presets is not yet complete: a later start
    then makes the files still missing. Without it a missing factory preset is one the user deleted. */
constexpr const char* unfinishedCopyMarker = ".factory-copy-unfinished";
} // namespace

FactoryPresetsWritten writeFactoryPresets(const juce::File& presetRoot,
                                          const juce::Array<SxFactoryPresetCategory>& categories, bool copyAgain)
{
    FactoryPresetsWritten result;
    const bool wholeCopy = copyAgain || !presetRoot.isDirectory();
    const auto marker = presetRoot.getChildFile(unfinishedCopyMarker);
    const bool makeMissing = wholeCopy || marker.existsAsFile();
    const auto fail = [&result](const platform::KeptFileOutcome& outcome) { result.problems.add(outcome.describe()); };

    if (wholeCopy)
    {
        presetRoot.getChildFile("User Presets").createDirectory();
        if (const auto made = platform::writeKeptFile(marker, "", 0); !made.succeeded())
            fail(made);
    }
    for (const auto& category : categories)
    {
        if (category.files == nullptr || !juce::File::isAbsolutePath(presetRoot.getFullPathName()) ||
            category.folderName.containsAnyOf("/\\") || category.folderName == "..")
            continue;
        const auto folder = presetRoot.getChildFile(category.folderName);
        for (int i = 0; i < category.files->size(); ++i)
        {
            const juce::String name(category.files->getName(i));
            if (name.isEmpty() || name.containsAnyOf("/\\") || name == "..")
                continue;
            const auto target = folder.getChildFile(name);
            const auto size = (size_t)category.files->getSize(i);
            // A file cut short (a full disk, the file-size limit of an older version's first start)
            // is made again; one deleted on purpose stays deleted unless a copy is asked for.
            const bool needed = wholeCopy || (target.existsAsFile() ? target.getSize() != (juce::int64)size
                                                                    : makeMissing && !target.exists());
            if (!needed)
                continue;
            if (target.isDirectory())
                target.deleteRecursively();
            folder.createDirectory();
            if (const auto outcome = platform::writeKeptFile(target, category.files->getData(i), size);
                outcome.succeeded())
                ++result.files;
            else
                fail(outcome);
        }
    }
    if (result.problems.isEmpty())
        marker.deleteFile();
    return result;
}
