// The update checker's settings file as the start reads it: the clean-up of the download folder
// named by "UpdateTempDir". It runs in a private temporary folder holding one download folder of
// the updater; a folder of the same name outside it must always survive, and the one inside goes
// only when the value names exactly it. "@TMP@" and "@UUID@" in the input stand for the private
// folder and the download folder's uuid, so inputs reach the folder that may be deleted.
#include "tests/fuzz/FuzzSupport.h"

#include "services/updater/UpdateChecker.h"
#include "services/updater/UpdaterSettings.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace
{
struct PrivateFolders
{
    PrivateFolders()
    {
        base = writeBase();
        temporary = base.getChildFile("tmp");
        outside = base.getChildFile("outside");
        temporary.createDirectory();
        outside.createDirectory();
        ::setenv("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
        // Only the user's file: the system folders are not ours to fuzz.
        ::setenv("XDG_CONFIG_DIRS", "/nonexistent", 1);
    }
    ~PrivateFolders() { base.deleteRecursively(); }

    static juce::File writeBase()
    {
        // Of this process alone: libFuzzer's workers run side by side.
        const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("tamsor-fuzz-updater-" + juce::String((int)::getpid()));
        folder.createDirectory();
        return folder;
    }

    juce::File base, temporary, outside;
};

std::string replaced(std::string text, const std::string& marker, const std::string& with)
{
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + with.size()))
        text.replace(at, marker.size(), with);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PrivateFolders folders;
    const std::string uuid = "0f6a4e8c-2b1d-4c3e-9a7f-5d2e1b0c9a8f";
    const auto download = folders.temporary.getChildFile("Update-" + juce::String(uuid));
    const auto decoy = folders.outside.getChildFile("Update-" + juce::String(uuid));
    for (const auto& folder : {download, decoy})
    {
        folder.createDirectory();
        folder.getChildFile("installer.bin").replaceWithText("x");
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    text = replaced(replaced(text, "@TMP@", folders.temporary.getFullPathName().toStdString()), "@UUID@", uuid);
    const juce::File file(updater::UpdaterSettings::UserFilePath());
    file.getParentDirectory().createDirectory();
    file.replaceWithData(text.data(), text.size());

    std::optional<std::string> value;
    try
    {
        value = updater::UpdaterSettings::ReadValue("UpdateTempDir");
    }
    catch (const std::exception&)
    {
    }
    try
    {
        updater::removeDownloadFolder();
    }
    catch (const std::exception&)
    {
    }

    FUZZ_CHECK(decoy.getChildFile("installer.bin").existsAsFile());
    const std::string named = download.getFullPathName().toStdString();
    if (!value || *value != named)
        FUZZ_CHECK(download.getChildFile("installer.bin").existsAsFile());
    // Nothing else appeared in the temporary folder or beside it.
    FUZZ_CHECK(folders.temporary.getNumberOfChildFiles(juce::File::findFilesAndDirectories) <= 1);
    FUZZ_CHECK(folders.outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 1);
    return 0;
}
