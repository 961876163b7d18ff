#pragma once
// The application's command line as the main window reads it: an automated run ("-r"), an image
// to open, or a second launch's path.
#include <juce_graphics/juce_graphics.h>

#include <string>

/** The image and save paths of an automated run. */
struct SxAutomationPaths
{
    juce::String imagePath;
    juce::String savePath;
    juce::StringArray unused; ///< the arguments given after the pair, "-r" left out
};

/** Strips the quoting a launcher adds around a path: when a double quote occurs anywhere, quotes
    and then backslashes are trimmed from the start; a last character that is a double quote is
    dropped. `endTest` is the text whose end is tested (the line as received, by default `text`). */
juce::String unquoteCommandLinePath(const juce::String& text, const juce::String& endTest);
inline juce::String unquoteCommandLinePath(const juce::String& text)
{
    return unquoteCommandLinePath(text, text);
}

/** True when the program's arguments ask for an automated run: one of them is "-r" itself (a name
    that holds "-r", "a\t-r\tb.jpg", is a name). */
bool isAutomationRun(const juce::StringArray& arguments);

/** The paths of an automated run, "-r" standing anywhere among the arguments ("-r IMAGE,SAVE" or
    "IMAGE,SAVE -r"): read from the first argument that is not "-r", as it was given, less one pair
    of double quotes around all of it: the image path up to its first ",", the save path all after
    it (empty without a comma); a save path left empty after the comma is the next such argument
    ("-r a.jpg, b.png"). Relative paths are taken under `workingFolder`. The arguments left after
    the pair are `unused`. */
SxAutomationPaths automationPathsOf(const juce::StringArray& arguments, const juce::File& workingFolder);

/** Why an automated run with these paths (automationPathsOf) can draw nothing, for the standard
    error; empty when it can start. A photo or drawing path that is missing (no comma between them,
    "-r photo.jpg drawing.png") gives the form "-r" takes, with `programName` in its example; a
    relative one (the working folder is gone) says so; a drawing's name that ends in no type the
    program writes gives pictureNameProblem's reason; an argument after the pair (a second
    "-r b.jpg,b.png") is refused, since one run draws one photo; a photo path that names no regular
    file (a FIFO, a socket, a device, a folder) gives the reason, before anything opens it. */
juce::String automationRunProblem(const SxAutomationPaths& paths, const juce::String& programName);

/** The path a launch argument names: the argument as it is when it names an existing file or
    folder by an absolute path, else the argument unquoted (unquoteCommandLinePath). The first
    start and a second start's hand-over read their path this way. */
juce::String pathOfLaunchArgument(const juce::String& argument);

/** A launch argument as the running program takes it, read with pathOfLaunchArgument: as it was
    given, unless the path it names is relative: that path is made absolute under `workingFolder`
    whether or not it names a file, since no other program's folder gives it a meaning and a missing
    photo must be told of, not dropped. Options ("-x", "~x"), the plug-in's "photoshop " and
    anything without a working folder stay as they are. A second start hands this over. */
juce::String absoluteLaunchArgument(const juce::String& argument, const juce::File& workingFolder);

/** True for a path ending (ignoring case) in ".hhp", ".hrp" or "." + `projectExtension`. */
bool isProjectPath(const juce::String& path, const juce::String& projectExtension);

/** The program's arguments with every relative path that names an existing file or folder under
    `workingFolder` made absolute, so the running instance (whose working folder may differ) and
    the file checks find it. Other arguments ("-r", "photoshop ", options) stay as they are. */
juce::StringArray absoluteArguments(const juce::StringArray& arguments, const juce::File& workingFolder);

/** One argument of the program as text. Valid UTF-8 stays as it is. Otherwise the paths in it (the
    whole argument when it names an existing file, else each part between commas, as in "-r"'s
    "PHOTO,OUT") become paths the framework reaches (platform::fileFromOutside, relative ones under
    `workingFolder`); the quotes and blanks around them stay. A part that cannot be reached becomes
    empty. */
juce::String argumentFromOutside(const std::string& argument, const std::string& workingFolder);

/** The program's arguments (argv[1] on) as the running program reads them: each through
    argumentFromOutside, then absoluteArguments under the working folder (as bytes, getcwd's). */
juce::StringArray launchArguments(int argc, const char* const* argv, const std::string& workingFolder);

/** The main component's size on a desktop `desktopWidth` wide (the union of the displays' user
    areas): w0 = int(0.3 x width); height max(601, int(0.65 x w0)); width w0 clamped to 1024..1920. */
juce::Point<int> mainComponentSizeForDesktop(int desktopWidth);
