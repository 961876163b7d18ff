// File names the Send To scan finds in the maker's programs folder, as the system lists them (any
// bytes but "/" and zero): every executable file is listed once and reached by the path it is
// listed under, nothing else is listed, and an icon beside a program is found. The framework's own
// listing and recursive delete of such names stay text and within their buffers.
//   the input, split at zero bytes and "/": the names of the files made in the folder; a name
//   whose first byte is odd is made executable, one ending in ".png" gets a small picture, one
//   whose first byte has bit 1 set is made a folder holding a file of the same name
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxImageFormats.h"
#include "platform/OutsideBytes.h"
#include "platform/Utf8Text.h"
#include "services/online/SxShareSendTo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace
{
juce::File programsFolder()
{
    static const juce::File folder = []
    {
        const auto made = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("tamsor-fuzz-programs-" + juce::String((int)::getpid()));
        made.createDirectory();
        return made;
    }();
    return folder;
}

const juce::MemoryBlock& iconBytes()
{
    static const juce::MemoryBlock bytes = []
    {
        juce::MemoryOutputStream out;
        SxPNGImageFormat().writeImageToStream(juce::Image(juce::Image::ARGB, 2, 2, true), out);
        return out.getMemoryBlock();
    }();
    return bytes;
}

bool makeFile(const std::string& path, bool executable, const void* bytes, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0)
        return false;
    const bool written = size == 0 || ::write(fd, bytes, size) == (ssize_t)size;
    ::close(fd);
    return written;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::usePrivateRuntimeFolder();
    const juce::File folder = programsFolder();
    const std::string folderBytes = folder.getFullPathName().toStdString();
    std::set<std::string> executables;
    std::string name;
    for (size_t i = 0; i <= size && executables.size() < 32; ++i)
    {
        if (i < size && data[i] != 0 && data[i] != '/')
        {
            name += char(data[i]);
            continue;
        }
        if (!name.empty() && name != "." && name != ".." && name.size() < 200)
        {
            const bool executable = (uint8_t(name[0]) & 1) != 0;
            const bool icon = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
            const auto path = folderBytes + "/" + name;
            if ((uint8_t(name[0]) & 2) != 0 && !icon)
            {
                if (::mkdir(path.c_str(), 0755) == 0)
                    makeFile(path + "/" + name, executable, "#!/bin/sh\n", 10);
            }
            else if (makeFile(path, executable, icon ? iconBytes().getData() : "#!/bin/sh\n",
                              icon ? iconBytes().getSize() : 10) &&
                     executable)
                executables.insert(path);
        }
        name.clear();
    }

    {
        services::SxProShareSendToAppController controller(folder, juce::File("/nonexistent/running"));
        controller.waitForScan();
        std::set<std::string> listed;
        for (const auto& file : controller.getApplications())
        {
            FUZZ_CHECK(file.existsAsFile());
            FUZZ_CHECK(::access(file.getFullPathName().toRawUTF8(), X_OK) == 0);
            const auto bytes = platform::pathBytesOf(file);
            FUZZ_CHECK(listed.insert(bytes).second);
            FUZZ_CHECK(executables.count(bytes) == 1);
            controller.getAppIcon(file);
        }
        FUZZ_CHECK(listed == executables);
    }

    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
    {
        const auto text = file.getFullPathName().toStdString();
        FUZZ_CHECK(platform::isValidUtf8(text.data(), text.size()));
    }
    // Removing a scratch copy lists and deletes through the framework (names it cannot reach stay).
    const auto copy = folder.getSiblingFile(folder.getFileName() + "-copy");
    copy.deleteRecursively();
    ::rename(folderBytes.c_str(), copy.getFullPathName().toRawUTF8());
    copy.deleteRecursively();
    ::rename(copy.getFullPathName().toRawUTF8(), folderBytes.c_str());
    ::mkdir(folderBytes.c_str(), 0700);

    for (const auto& entry : platform::folderEntryNames(folderBytes))
    {
        const auto path = folderBytes + "/" + entry;
        for (const auto& inner : platform::folderEntryNames(path))
            ::unlink((path + "/" + inner).c_str());
        if (::rmdir(path.c_str()) != 0)
            ::unlink(path.c_str());
    }
    // The aliases of names that are not UTF-8 go with the files they stood for.
    platform::aliasFolder().deleteRecursively();
    return 0;
}
