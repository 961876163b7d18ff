// The program's arguments as the entry point takes them (any bytes but zero), started from a folder
// and with a HOME of any kind: made text, relative paths made absolute under the launch's folder,
// recorded and read as the main window reads them. A file named by the first argument exists in the
// launch's folder, and the argument it becomes reaches exactly that file, also when the name or
// the folder is not UTF-8. The framework's working folder, home and default folders stay text.
//   byte 0: bit 0 a launch folder whose name is not UTF-8, bit 1 the process works in it,
//           bits 2-3 HOME: as it was, not UTF-8, "~", relative
//   the rest, split at zero bytes: the arguments (at most 16)
#include "tests/fuzz/FuzzSupport.h"

#include "app/CommandLineParsing.h"
#include "platform/OutsideBytes.h"
#include "platform/RawCommandLine.h"
#include "platform/ShellFolders.h"
#include "platform/Utf8Text.h"

#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string launchFolder(bool latin1)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tamsor-fuzz-launch-" + juce::String((int)::getpid()))
                          .getFullPathName()
                          .toStdString();
    const auto folder = base + (latin1 ? "/l\xe0ncement" : "/launch");
    ::mkdir(base.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

bool plainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." && name.size() < 200 &&
           name[0] != '-' && name[0] != '~';
}

bool isText(const juce::String& text)
{
    const auto bytes = text.toStdString();
    return platform::isValidUtf8(bytes.data(), bytes.size());
}

/** The framework's own look-ups of the working folder and home: text, and absolute. */
void checkFrameworkFolders()
{
    const auto working = juce::File::getCurrentWorkingDirectory().getFullPathName();
    FUZZ_CHECK(isText(working));
    for (const auto& file :
         {juce::File::getSpecialLocation(juce::File::userHomeDirectory), juce::File("~/x"),
          juce::File::getSpecialLocation(juce::File::userPicturesDirectory), platform::picturesFolder(),
          juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)})
        FUZZ_CHECK(isText(file.getFullPathName()) && !file.getFullPathName().startsWith("~"));
    juce::PropertiesFile::Options options;
    options.applicationName = "Tamsor";
    options.filenameSuffix = "settings";
    FUZZ_CHECK(isText(options.getDefaultFile().getFullPathName()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    fuzz::usePrivateRuntimeFolder();
    const auto folder = launchFolder((data[0] & 1) != 0);
    const bool worksThere = (data[0] & 2) != 0;
    const int homeKind = (data[0] >> 2) & 3;

    std::vector<std::string> arguments{"Tamsor"};
    std::string argument;
    for (size_t i = 1; i <= size && arguments.size() <= 16; ++i)
    {
        if (i < size && data[i] != 0)
        {
            argument += char(data[i]);
            continue;
        }
        arguments.push_back(argument);
        argument.clear();
    }
    std::vector<const char*> argv;
    for (const auto& text : arguments)
        argv.push_back(text.c_str());
    argv.push_back(nullptr);

    // The first argument as a file of the launch folder.
    const bool madeFile = arguments.size() > 1 && plainName(arguments[1]);
    const auto filePath = folder + "/" + (madeFile ? arguments[1] : std::string());
    if (madeFile)
    {
        const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
    }

    const std::string previousFolder = platform::workingFolderBytes();
    const char* oldHome = std::getenv("HOME");
    const std::string previousHome = oldHome != nullptr ? oldHome : "";
    if (worksThere)
        FUZZ_CHECK(::chdir(folder.c_str()) == 0);
    const char* homes[] = {nullptr, "/tmp/R\xe9pertoire de l'utilisateur", "~", "relative/home"};
    if (homes[homeKind] != nullptr)
        ::setenv("HOME", homes[homeKind], 1);
    checkFrameworkFolders();

    const auto workingFolder = worksThere ? platform::workingFolderBytes() : folder;
    const auto given = launchArguments((int)arguments.size(), argv.data(), workingFolder);
    FUZZ_CHECK(given.size() == (int)arguments.size() - 1);
    if (madeFile)
    {
        const juce::File file(given[0]);
        FUZZ_CHECK(juce::File::isAbsolutePath(given[0]));
        FUZZ_CHECK(file.existsAsFile());
        FUZZ_CHECK(platform::pathBytesOf(file) == filePath);
    }

    // Recorded as the entry point records them, and read back as the same list.
    std::vector<std::string> storage{"Tamsor"};
    for (const auto& text : given)
        storage.push_back(text.toStdString());
    std::vector<const char*> converted;
    for (const auto& text : storage)
        converted.push_back(text.c_str());
    platform::setRawArguments((int)converted.size(), converted.data());
    FUZZ_CHECK(platform::rawArguments() == given);
    if (madeFile && !isAutomationRun(given))
        FUZZ_CHECK(platform::pathBytesOf(juce::File(platform::rawArguments()[0])) == filePath);
    // What a second start hands over names a path the running program can take, found or not; the
    // file made for the first argument is still that file.
    const auto workingFile = platform::fileFromOutside(workingFolder);
    if (!given.isEmpty() && !isAutomationRun(given) && workingFile != juce::File())
    {
        const auto handedOver = absoluteLaunchArgument(given[0], workingFile);
        const auto path = pathOfLaunchArgument(handedOver);
        if (path.isNotEmpty() && !path.startsWithChar('-') && given[0] != "photoshop ")
            FUZZ_CHECK(juce::File::isAbsolutePath(path));
        if (madeFile)
            FUZZ_CHECK(platform::pathBytesOf(juce::File(path)) == filePath);
    }
    if (isAutomationRun(given))
    {
        const auto paths = automationPathsOf(given, platform::fileFromOutside(workingFolder));
        for (const auto& path : {paths.imagePath, paths.savePath})
            FUZZ_CHECK(path.isEmpty() || juce::File::isAbsolutePath(path));
        if (juce::File::isAbsolutePath(paths.imagePath))
            juce::File(paths.imagePath).existsAsFile();
    }
    platform::setRawArguments(0, nullptr);

    if (oldHome != nullptr)
        ::setenv("HOME", previousHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    if (worksThere)
        FUZZ_CHECK(::chdir(previousFolder.c_str()) == 0);
    if (madeFile)
        ::unlink(filePath.c_str());
    platform::aliasFolder().deleteRecursively();
    return 0;
}
