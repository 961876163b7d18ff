/*
 * Turns the raw launch arguments into paths the program can open and into the photo and drawing
 * pair of an automated run. launchArguments comes first: it converts each argument's bytes to text
 * and makes relative paths of existing files absolute. automationPathsOf then splits the pair, and
 * automationRunProblem checks the result before any drawing starts. Arguments naming a file to
 * open go through pathOfLaunchArgument or absoluteLaunchArgument instead, which take off a
 * launcher's quotes. The functions keep no state, but several results depend on which files exist
 * at the time of the call.
 */
#include "app/CommandLineParsing.h"

#include "app/SavedPictureNames.h"
#include "platform/ExchangeLocations.h"
#include "platform/OutsideBytes.h"
#include "platform/RegularFile.h"
#include "platform/Utf8Text.h"

#include <sys/stat.h>

// Backslashes are trimmed only if a quote occurs somewhere, so \a.jpg stays whole while "\a.jpg"
// becomes a.jpg. At the end at most one quote goes, and only when both `endTest` and the path end
// in one.
juce::String unquoteCommandLinePath(const juce::String& text, const juce::String& endTest)
{
    auto path = text;
    if (path.containsChar('"'))
        path = path.trimCharactersAtStart("\"").trimCharactersAtStart("\\");
    if (endTest.endsWithIgnoreCase("\"") && path.endsWithChar('"'))
        path = path.dropLastCharacters(1);
    return path;
}

bool isAutomationRun(const juce::StringArray& arguments)
{
    return arguments.contains("-r");
}

SxAutomationPaths automationPathsOf(const juce::StringArray& arguments, const juce::File& workingFolder)
{
    SxAutomationPaths paths;
    if (!isAutomationRun(arguments))
        return paths;
    // The flag may stand before, between or after the paths: they are what is left without it.
    auto rest = arguments;
    rest.removeString("-r");
    if (rest.isEmpty())
        return paths;
    // Launchers wrap the pair in double quotes inside the argument (-r "\"PHOTO,OUT\"").
    auto given = rest[0];
    // A lone quote mark both starts and ends with itself, so the length test keeps it from being
    // taken for a pair.
    if (given.length() >= 2 && given.startsWithChar('"') && given.endsWithChar('"'))
        given = given.substring(1, given.length() - 1);
    const int comma = given.indexOfChar(',');
    paths.imagePath = comma >= 0 ? given.substring(0, comma) : given;
    paths.savePath = comma >= 0 ? given.substring(comma + 1) : juce::String();
    // Counts the arguments taken by the pair. For -r a.jpg, b.png the first is "a.jpg,", its save
    // path is empty, b.png fills it and `used` becomes 2, leaving nothing unused.
    int used = 1;
    if (comma >= 0 && paths.savePath.isEmpty() && rest.size() > 1)
        paths.savePath = rest[used++];
    paths.unused = juce::StringArray(rest.strings.begin() + used, rest.size() - used);
    const auto absolute = [&workingFolder](const juce::String& path)
    {
        // An empty path stays empty, since resolving it would give the working folder and hide
        // from automationRunProblem that a path is missing.
        return path.isEmpty() || juce::File::isAbsolutePath(path) || workingFolder == juce::File()
                   ? path
                   : workingFolder.getChildFile(path).getFullPathName();
    };
    paths.imagePath = absolute(paths.imagePath);
    paths.savePath = absolute(paths.savePath);
    return paths;
}

// The order of the tests matters. A missing comma is told as such before the leftover argument it
// causes, and relative paths are refused before a juce::File, which expects an absolute path, is
// made from them.
juce::String automationRunProblem(const SxAutomationPaths& paths, const juce::String& programName)
{
    if (paths.imagePath.isEmpty() || paths.savePath.isEmpty())
        return "-r takes the photo and the drawing's path joined by a comma, as in: " + programName +
               " -r photo.jpg,drawing.png";
    if (!juce::File::isAbsolutePath(paths.imagePath) || !juce::File::isAbsolutePath(paths.savePath))
        return "the paths given to -r are relative to a working folder that no longer exists.";
    if (!paths.unused.isEmpty())
        return "-r draws one photo a run, and \"" + paths.unused[0] +
               "\" came after its pair: start the program once for each photo.";
    // Told before the window: the photo's open would refuse it too, but only once the window is up.
    const juce::File photo(paths.imagePath);
    if (const auto kind = platform::notRegularFileProblem(photo); kind.isNotEmpty())
        return "\"" + photo.getFileName() + "\" could not be read as a picture (" + kind + ").";
    return pictureNameProblem(juce::File(paths.savePath));
}

juce::String pathOfLaunchArgument(const juce::String& argument)
{
    // A name may itself hold quotes ("odd \"quote.jpg"): an existing one is taken whole.
    if (juce::File::isAbsolutePath(argument) && juce::File(argument).exists())
        return argument;
    return unquoteCommandLinePath(argument, argument);
}

juce::String absoluteLaunchArgument(const juce::String& argument, const juce::File& workingFolder)
{
    // The test uses the unquoted path, but an argument that needs no change is returned with its
    // quotes. With the folder /home/u, "photo.jpg" in quotes becomes /home/u/photo.jpg without
    // them.
    const auto path = pathOfLaunchArgument(argument);
    const bool relative = path.isNotEmpty() && !juce::File::isAbsolutePath(path) && !path.startsWithChar('-') &&
                          argument != platform::exchange::pluginArgument;
    return relative && workingFolder != juce::File() ? workingFolder.getChildFile(path).getFullPathName() : argument;
}

bool isProjectPath(const juce::String& path, const juce::String& projectExtension)
{
    // An empty extension has to be left out, or the test would be for "." and accept any path
    // ending in a dot.
    return path.endsWithIgnoreCase(".hhp") || path.endsWithIgnoreCase(".hrp") ||
           (projectExtension.isNotEmpty() && path.endsWithIgnoreCase("." + projectExtension));
}

namespace
{
/** The part with its path made reachable; the quotes and blanks around the path stay. */
std::string reachablePart(const std::string& part, const std::string& workingFolder)
{
    // The two scans stop at each other, so a part made up only of quotes and blanks yields an
    // empty path and is returned unchanged.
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

// Asks the system with the raw bytes, because a name that is not valid UTF-8 cannot be tested as
// text first. stat follows links, so a link to nothing counts as absent.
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
    // A name is taken whole when it names a file: quotes and blanks may be part of it.
    if (existsAt(argument, workingFolder))
    {
        const auto file = platform::fileFromOutside(argument, workingFolder);
        return file == juce::File() ? juce::String() : file.getFullPathName();
    }
    // This stripped copy serves only to decide whether commas separate paths or belong to one
    // name. The conversion works on the original argument, so its quotes survive.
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
            // After the last comma `comma` is npos, and substr cuts the huge length down to what
            // is left. Commas are put back between parts, so a part that became empty still holds
            // its place in the pair.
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
    // Starts at 1 because argv[0] is the program itself.
    for (int i = 1; i < argc; ++i)
        given.add(argumentFromOutside(argv[i], workingFolder));
    // Without a working folder (it was deleted) relative paths stay as they are.
    const auto folder = platform::fileFromOutside(workingFolder);
    return folder == juce::File() ? given : absoluteArguments(given, folder);
}

// The height follows w0 before its clamp. A desktop 1920 wide gives w0 576 and the minimum 1024 x
// 601; 5000 gives 1500 x 975; 8000 gives w0 2400, so 1920 x 1560.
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
        // Unlike absoluteLaunchArgument, this changes only what exists and does not unquote. A
        // pair such as a.jpg,b.png normally names no file, so it passes through whole for
        // automationPathsOf to split and resolve.
        if (relative && workingFolder.getChildFile(argument).exists())
            result.add(workingFolder.getChildFile(argument).getFullPathName());
        else
            result.add(argument);
    }
    return result;
}
