#include "app/CommandLineParsing.h"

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
