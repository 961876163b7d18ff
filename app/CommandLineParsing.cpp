#include "app/CommandLineParsing.h"

#include "platform/OutsideBytes.h"
#include "platform/Utf8Text.h"

#include <sys/stat.h>

juce::String unquoteCommandLinePath(const juce::String& text, const juce::String& endTest)
{
    auto path = text;
    if (path.containsChar('"'))
        path = path.trimCharactersAtStart("\"").trimCharactersAtStart("\\");
    if (endTest.endsWithIgnoreCase("\"") && path.endsWithChar('"'))
        path = path.dropLastCharacters(1);
    return path;
}

namespace
{
/** The command line without its "-r" flags: only a "-r" that stands alone outside double quotes
    is the flag, so paths holding "-r" ("/photos/my-run.jpg") survive. Empty when it has none. */
juce::String withoutAutomationFlags(const juce::String& commandLine, bool& found)
{
    found = false;
    juce::String result;
    bool quoted = false;
    const int length = commandLine.length();
    for (int i = 0; i < length; ++i)
    {
        const auto c = commandLine[i];
        if (c == '"')
            quoted = !quoted;
        const bool standsAlone = !quoted && c == '-' && i + 1 < length && commandLine[i + 1] == 'r' &&
                                 (i == 0 || juce::CharacterFunctions::isWhitespace(commandLine[i - 1])) &&
                                 (i + 2 >= length || juce::CharacterFunctions::isWhitespace(commandLine[i + 2]));
        if (standsAlone)
        {
            found = true;
            ++i;
            continue;
        }
        result += c;
    }
    return result;
}
} // namespace

bool isAutomationCommandLine(const juce::String& commandLine)
{
    bool found = false;
    withoutAutomationFlags(commandLine, found);
    return found;
}

SxAutomationPaths parseAutomationCommandLine(const juce::String& commandLine)
{
    bool found = false;
    auto text = withoutAutomationFlags(commandLine, found).trim();
    text = unquoteCommandLinePath(text);
    SxAutomationPaths paths;
    const int comma = text.indexOfChar(',');
    paths.imagePath = comma >= 0 ? text.substring(0, comma) : text;
    // The save path is what follows the comma. Taking the image path out of the whole text instead
    // would also cut it out of a save path that contains it ("/p/a.jpg" and "/p/a.jpg.out.png"),
    // and the drawing would land somewhere else.
    paths.savePath = comma >= 0 ? text.substring(comma + 1).replace(",", "").trim() : juce::String();
    return paths;
}

bool isProjectPath(const juce::String& path, const juce::String& projectExtension)
{
    return path.endsWithIgnoreCase(".hhp") || path.endsWithIgnoreCase(".hrp") ||
           (projectExtension.isNotEmpty() && path.endsWithIgnoreCase("." + projectExtension));
}

namespace
{
/** The part with its path made reachable; the quotes and blanks around the path stay. */
std::string reachablePart(const std::string& part, const std::string& workingFolder)
{
    const auto isWrapping = [](char c) { return c == '"' || c == ' ' || c == '\t'; };
    size_t begin = 0, end = part.size();
    while (begin < end && isWrapping(part[begin]))
        ++begin;
    while (end > begin && isWrapping(part[end - 1]))
        --end;
    const auto path = part.substr(begin, end - begin);
    if (path.empty() || platform::isValidUtf8(path.data(), path.size()))
        return part;
    const auto file = platform::fileFromOutside(path, workingFolder);
    return part.substr(0, begin) + (file == juce::File() ? std::string() : file.getFullPathName().toStdString()) +
           part.substr(end);
}

bool existsAt(const std::string& path, const std::string& workingFolder)
{
    const auto absolute = !path.empty() && path.front() == '/' ? path : workingFolder + "/" + path;
    struct stat info
    {
    };
    return ::stat(absolute.c_str(), &info) == 0;
}
} // namespace

juce::String argumentFromOutside(const std::string& argument, const std::string& workingFolder)
{
    if (auto text = platform::textFromOutside(argument.data(), argument.size()))
        return *text;
    std::string unquoted = argument;
    while (!unquoted.empty() && (unquoted.front() == '"' || unquoted.front() == ' '))
        unquoted.erase(0, 1);
    while (!unquoted.empty() && (unquoted.back() == '"' || unquoted.back() == ' '))
        unquoted.pop_back();
    std::string converted;
    if (existsAt(unquoted, workingFolder) || unquoted.find(',') == std::string::npos)
    {
        converted = reachablePart(argument, workingFolder);
    }
    else
    {
        size_t start = 0;
        for (;;)
        {
            const auto comma = argument.find(',', start);
            converted += reachablePart(argument.substr(start, comma - start), workingFolder);
            if (comma == std::string::npos)
                break;
            converted += ',';
            start = comma + 1;
        }
    }
    // Every part is UTF-8 by now; a zero byte cannot be in an argument.
    return platform::textFromOutside(converted.data(), converted.size()).value_or(juce::String());
}

juce::StringArray launchArguments(int argc, const char* const* argv, const std::string& workingFolder)
{
    juce::StringArray given;
    for (int i = 1; i < argc; ++i)
        given.add(argumentFromOutside(argv[i], workingFolder));
    // Without a working folder (it was deleted) relative paths stay as they are.
    const auto folder = platform::fileFromOutside(workingFolder);
    return folder == juce::File() ? given : absoluteArguments(given, folder);
}

juce::Point<int> mainComponentSizeForDesktop(int desktopWidth)
{
    const int w0 = (int)(0.3 * desktopWidth);
    const int height = juce::jmax(601, (int)(0.65 * w0));
    const int width = juce::jmax(1024, juce::jmin(w0, 1920));
    return {width, height};
}

juce::StringArray absoluteArguments(const juce::StringArray& arguments, const juce::File& workingFolder)
{
    juce::StringArray result;
    for (const auto& argument : arguments)
    {
        const bool relative = argument.isNotEmpty() && !juce::File::isAbsolutePath(argument) &&
                              !argument.startsWithChar('-') && !argument.startsWithChar('~');
        if (relative && workingFolder.getChildFile(argument).exists())
            result.add(workingFolder.getChildFile(argument).getFullPathName());
        else
            result.add(argument);
    }
    return result;
}
