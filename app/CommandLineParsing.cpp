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

bool isAutomationCommandLine(const juce::String& commandLine)
{
    return commandLine.contains("-r");
}

SxAutomationPaths parseAutomationCommandLine(const juce::String& commandLine)
{
    auto text = commandLine.replace("-r", "").trim();
    text = unquoteCommandLinePath(text);
    SxAutomationPaths paths;
    const int comma = text.indexOfChar(',');
    paths.imagePath = comma >= 0 ? text.substring(0, comma) : text;
    paths.savePath = (paths.imagePath.isNotEmpty() ? text.replace(paths.imagePath, "") : text).replace(",", "").trim();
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
