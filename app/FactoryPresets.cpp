#include "app/FactoryPresets.h"

#include "catalogues/SxFactoryPresetFolders.h"
#include "catalogues/SxFactoryPresets.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cstring>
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

/** What stands where a factory file goes. */
enum class Found
{
    nothing,
    whole,       ///< the compiled-in bytes
    cutShort,    ///< a strict beginning of them: a copy stopped by a full disk or a file-size limit
    emptyFolder, ///< nothing of anybody's
    usersOwn,    ///< other bytes, or a folder with something in it
};

Found findFactoryFile(const juce::File& target, const void* data, size_t size)
{
    if (target.isDirectory())
        return target.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0 ? Found::emptyFolder
                                                                                      : Found::usersOwn;
    if (!target.exists())
        return Found::nothing;
    const auto length = target.getSize();
    if (!target.existsAsFile() || length > (juce::int64)size)
        return Found::usersOwn;
    juce::MemoryBlock onDisk;
    bool read = false;
    // Held by another program (a file-sync program): not waited for, and left as it is; a later
    // start looks again.
    if (platform::leaseRefusedDuring(false,
                                     [&]
                                     {
                                         platform::RegularFileInputStream input(target);
                                         read = input.openedOk();
                                         if (read)
                                             input.readIntoMemoryBlock(onDisk);
                                     }))
        return Found::usersOwn;
    if (!read || (juce::int64)onDisk.getSize() != length ||
        (length > 0 && std::memcmp(onDisk.getData(), data, onDisk.getSize()) != 0))
        return Found::usersOwn;
    return onDisk.getSize() == size ? Found::whole : Found::cutShort;
}

/** Makes `folder` unless it is there; otherwise says which folder could not be made and why. One
    that another start made meanwhile is there. */
juce::String makeFolder(const juce::File& folder)
{
    const auto made = platform::makeFolders(folder);
    return made.wasOk()
               ? juce::String()
               : "the folder \"" + folder.getFullPathName() + "\" could not be made (" + made.getErrorMessage() + ")";
}
} // namespace

FactoryPresetsWritten writeFactoryPresets(const juce::File& presetRoot,
                                          const juce::Array<SxFactoryPresetCategory>& categories, bool copyAgain)
{
    FactoryPresetsWritten result;
    if (!juce::File::isAbsolutePath(presetRoot.getFullPathName()))
        return result;
    const bool wholeCopy = copyAgain || !presetRoot.isDirectory();
    const auto marker = presetRoot.getChildFile(unfinishedCopyMarker);
    const bool makeMissing = wholeCopy || marker.existsAsFile();
    juce::String markerProblem;

    if (wholeCopy)
    {
        if (const auto problem = makeFolder(presetRoot); problem.isNotEmpty())
        {
            // Nothing below it can be written: one reason, not one per file.
            for (const auto& category : categories)
                result.filesNotWritten += category.files != nullptr ? category.files->size() : 0;
            result.problems.add(problem);
            return result;
        }
        if (const auto problem = makeFolder(presetRoot.getChildFile("User Presets")); problem.isNotEmpty())
            result.problems.add(problem);
        if (const auto made = platform::writeKeptFile(marker, "", 0); !made.succeeded())
            markerProblem = made.describe();
    }
    for (const auto& category : categories)
    {
        if (category.files == nullptr || category.folderName.containsAnyOf("/\\") || category.folderName == "..")
            continue;
        const auto folder = presetRoot.getChildFile(category.folderName);
        juce::String folderProblem;

        // A preset is the files of one name ("Chalk 01.jpg" and "Chalk 01.pre"), kept or made together.
        std::vector<std::pair<juce::String, std::vector<int>>> presets;
        for (int i = 0; i < category.files->size(); ++i)
        {
            const juce::String name(category.files->getName(i));
            if (name.isEmpty() || name.containsAnyOf("/\\") || name == "..")
                continue;
            const auto stem = name.upToLastOccurrenceOf(".", false, false);
            const auto same =
                std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.first == stem; });
            if (same == presets.end())
                presets.push_back({stem, {i}});
            else
                same->second.push_back(i);
        }
        for (const auto& [stem, files] : presets)
        {
            // Only a file cut short, or one missing while a copy is asked for or unfinished, is made;
            // a file of its whole size is the factory's or the user's, and stays either way. Asked
            // by its size first, so that a start reads no file that is whole.
            const auto mayBeMade = [&](int i)
            {
                const auto target = folder.getChildFile(category.files->getName(i));
                if (target.existsAsFile())
                    return target.getSize() < (juce::int64)category.files->getSize(i);
                return makeMissing;
            };
            if (std::none_of(files.begin(), files.end(), mayBeMade))
                continue;

            // A preset the user saved under this name (savePresetFile writes the preset and removes
            // the thumbnail beside it) is theirs: none of its files is replaced or made again.
            std::vector<Found> found;
            bool usersOwn = folder.getChildFile(stem + ".prel").exists();
            for (const int i : files)
            {
                found.push_back(findFactoryFile(folder.getChildFile(category.files->getName(i)),
                                                category.files->getData(i), (size_t)category.files->getSize(i)));
                usersOwn = usersOwn || found.back() == Found::usersOwn;
            }
            if (usersOwn)
                continue;
            for (size_t k = 0; k < files.size(); ++k)
            {
                const int i = files[k];
                const bool needed = found[k] == Found::cutShort ||
                                    (makeMissing && (found[k] == Found::nothing || found[k] == Found::emptyFolder));
                if (!needed)
                    continue;
                const auto target = folder.getChildFile(category.files->getName(i));
                if (found[k] == Found::emptyFolder)
                    target.deleteFile();
                if (folderProblem.isEmpty() && (folderProblem = makeFolder(folder)).isNotEmpty())
                    result.problems.add(folderProblem);
                if (folderProblem.isNotEmpty())
                {
                    ++result.filesNotWritten;
                    continue;
                }
                const auto outcome =
                    platform::writeKeptFile(target, category.files->getData(i), (size_t)category.files->getSize(i));
                if (outcome.replaced())
                    ++result.files;
                else
                    ++result.filesNotWritten;
                // A file in place whose folder's sync failed is whole, but may not survive a crash.
                if (!outcome.succeeded())
                {
                    result.filesNotSynced += outcome.replaced() ? 1 : 0;
                    result.problems.add(outcome.describe());
                }
            }
        }
    }
    if (result.filesNotWritten == 0)
        marker.deleteFile();
    else if (markerProblem.isNotEmpty())
        result.problems.add(markerProblem);
    return result;
}

juce::String describeFactoryPresetProblems(const FactoryPresetsWritten& written)
{
    if (written.problems.isEmpty())
        return {};
    const auto files = [](int count)
    { return juce::String(count) + (count == 1 ? " factory preset file" : " factory preset files"); };
    juce::StringArray what;
    if (written.filesNotWritten > 0)
        what.add(files(written.filesNotWritten) + " could not be written");
    if (written.filesNotSynced > 0)
        what.add(files(written.filesNotSynced) + (written.filesNotSynced == 1 ? " was" : " were") +
                 " written but may not have reached the disk");
    juce::String text =
        what.isEmpty() ? juce::String("the preset folders could not be set up") : what.joinIntoString(", and ");
    constexpr int named = 3;
    text += ": " + written.problems.joinIntoString("; ", 0, named);
    if (written.problems.size() > named)
        text << "; and " << (written.problems.size() - named) << " more";
    return text;
}
