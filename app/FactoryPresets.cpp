#include "app/FactoryPresets.h"

juce::Array<SxFactoryPresetCategory> getFactoryPresetCategories()
{
    // The preset catalogue is generated with the presets themselves; until then there is none.
    return {};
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
