#pragma once
// A scratch folder for tests and benchmarks that read and write files.
#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

namespace test_support
{
/** A folder of its own under the system's temporary folder (a random name, so tests running side by
    side never share one), deleted with everything in it when the object goes. */
struct TempFolder
{
    TempFolder() : folder(juce::File::createTempFile("tamsor-test")) { folder.createDirectory(); }
    // Not the framework's deletion: it reads each link's target as UTF-8, and tests leave links to
    // names that are not.
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder.getFullPathName().toStdString(), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

    juce::File folder;
};
} // namespace test_support
