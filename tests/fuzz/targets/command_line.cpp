// The program's arguments as the entry point takes them (any bytes but zero): made text, relative
// paths made absolute under the launch's folder, recorded as the raw command line and read as the
// main window reads it. A file named by the first argument exists in the launch's folder, and the
// argument it becomes reaches that file's bytes, also when the name or the folder is not UTF-8.
//   byte 0: odd for a launch folder whose name is not UTF-8
//   the rest, split at zero bytes: the arguments (at most 16)
#include "tests/fuzz/FuzzSupport.h"

#include "app/CommandLineParsing.h"
#include "platform/OutsideBytes.h"
#include "platform/RawCommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const auto wraps = [](char c) { return c == '"' || c == ' ' || c == '\t'; };
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." && name.size() < 200 &&
           name[0] != '-' && name[0] != '~' && !wraps(name.front()) && !wraps(name.back());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    fuzz::usePrivateRuntimeFolder();
    const auto folder = launchFolder((data[0] & 1) != 0);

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

    const auto given = launchArguments((int)arguments.size(), argv.data(), folder);
    FUZZ_CHECK(given.size() == (int)arguments.size() - 1);
    if (madeFile)
    {
        const juce::File file(given[0]);
        FUZZ_CHECK(juce::File::isAbsolutePath(given[0]));
        FUZZ_CHECK(file.existsAsFile());
        FUZZ_CHECK(platform::pathBytesOf(file) == filePath);
    }

    // Recorded and read as the entry point and the main window do.
    std::vector<std::string> storage{"Tamsor"};
    for (const auto& text : given)
        storage.push_back(text.toStdString());
    std::vector<const char*> converted;
    for (const auto& text : storage)
        converted.push_back(text.c_str());
    platform::setRawArguments((int)converted.size(), converted.data());
    const auto commandLine = platform::rawCommandLine();
    FUZZ_CHECK(commandLine == given.joinIntoString(" "));
    if (isAutomationCommandLine(commandLine))
    {
        const auto paths = parseAutomationCommandLine(commandLine);
        if (juce::File::isAbsolutePath(paths.imagePath))
            juce::File(paths.imagePath).existsAsFile();
    }
    const auto path = unquoteCommandLinePath(commandLine);
    if (juce::File::isAbsolutePath(path))
        isProjectPath(path, "hhp");

    if (madeFile)
        ::unlink(filePath.c_str());
    platform::aliasFolder().deleteRecursively();
    return 0;
}
