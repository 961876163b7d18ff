// The update checker's settings file as found in the user's folder: every value the checker reads,
// in each type; a value written to the file reads back the same.
#include "tests/fuzz/FuzzSupport.h"

#include "services/updater/UpdaterSettings.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only the user's file: the system folders are not ours to fuzz.
    static const bool isolated = ::setenv("XDG_CONFIG_DIRS", "/nonexistent", 1) == 0;
    (void)isolated;
    const juce::File file(updater::UpdaterSettings::UserFilePath());
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);

    const char* names[] = {"UpdateTempDir",   "SkipThisVersion", "UpdateInterval",
                           "CheckForUpdates", "DidRunOnce",      "LastCheckTime"};
    try
    {
        for (const char* name : names)
        {
            updater::UpdaterSettings::ReadValue(name);
            updater::UpdaterSettings::ReadInt(name);
            updater::UpdaterSettings::ReadTime(name);
            updater::UpdaterSettings::ReadBool(name);
        }
    }
    catch (const std::exception&)
    {
    }
    bool written = false;
    try
    {
        updater::UpdaterSettings::WriteValue("LastCheckTime", std::int64_t(1234567890));
        written = true;
    }
    catch (const std::exception&)
    {
    }
    if (written)
    {
        FUZZ_CHECK(updater::UpdaterSettings::ReadTime("LastCheckTime") == std::int64_t(1234567890));
        updater::UpdaterSettings::DeleteValue("LastCheckTime");
        FUZZ_CHECK(!updater::UpdaterSettings::ReadValue("LastCheckTime").has_value());
    }
    return 0;
}
