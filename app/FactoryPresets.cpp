#include "app/FactoryPresets.h"

#include "catalogues/SxFactoryPresetFolders.h"
#include "catalogues/SxFactoryPresets.h"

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

int writeFactoryPresets(const juce::File& presetRoot, const juce::Array<SxFactoryPresetCategory>& categories,
                        bool copyAgain)
{
    if (presetRoot.isDirectory() && !copyAgain)
        return 0;
    presetRoot.getChildFile("User Presets").createDirectory();
    int written = 0;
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
            target.deleteRecursively();
            folder.createDirectory();
            if (target.replaceWithData(category.files->getData(i), (size_t)category.files->getSize(i)))
                ++written;
        }
    }
    return written;
}
