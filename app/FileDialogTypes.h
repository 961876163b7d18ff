#pragma once
// What the open and save dialogs offer: fixed lists of named file types chosen by the dialog's
// purpose, the type preselected for the file being saved, the default extension; and two small
// path-text helpers.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

/** One entry of a dialog's type list: "PNG" = "*.png;*.PNG". */
struct SxFileType
{
    juce::String description;
    juce::String patterns; ///< semicolon-separated
};

/** The list a dialog offers, the 1-based entry preselected and the extension added to a typed name
    without one. */
struct SxFileDialogTypes
{
    juce::Array<SxFileType> types;
    int typeIndex = 1;
    juce::String defaultExtension = "png";

    /** Every pattern of the list, joined with ';' (what the framework's own dialog filters by). */
    juce::String allPatterns() const;
};

/** "JPG", "PNG", "TIFF". */
juce::Array<SxFileType> imageSaveFileTypes();
/** "All", then the three save types. */
juce::Array<SxFileType> imageOpenFileTypes();

/** The types for a dialog: the image save or open list, preselected by the current file's extension
    for a save (".jpg"/".jpeg" 1, ".png" 2, ".tiff"/".tif" 3, else 2; any case), then overridden by a
    caller's pattern naming a project, palette or "*.*" list. A save whose pattern holds exactly one
    piece with a real extension defaults to that extension; otherwise "png". */
SxFileDialogTypes chooseFileDialogTypes(bool isSaveDialog, const juce::File& currentFile, const juce::String& pattern);

/** Joins a relative path onto base, "/"-separated: backslashes become "/", a leading ".." drops
    base's last component, a leading "." is skipped. */
std::string joinRelativePath(const std::string& path, std::string base);

/** The text without its last component and the separators around it; unchanged when nothing
    comes before that component. */
std::string removeLastPathComponent(const std::string& text);

/** The one file dialog of the program: the framework's chooser titled `title`, filtered by the
    ';'-separated patterns, starting at `start`; a save asks before it overwrites. A name saved
    without an extension gets `defaultExtension` (when given), and the overwrite question is asked
    again for that name. The choice, or an empty file when cancelled. Message thread. */
juce::File browseForFile(const juce::String& title, const juce::File& start, const juce::String& patterns, bool saving,
                         bool native, const juce::String& defaultExtension = {});

/** The file with `extension` ("png", no dot) added when its name has none; unchanged otherwise or
    when the file or extension is empty. */
juce::File withDefaultExtension(const juce::File& file, const juce::String& extension);

/** What a dialog is asked, for a test that answers in place of the user. */
struct SxFileDialogRequest
{
    juce::String title;
    juce::File start;
    juce::String patterns;
    bool saving = false;
};

/** While set, browseForFile shows nothing and returns the answer's choice (empty for Cancel).
    Tests only; an empty function ends it. */
void setFileDialogTestAnswer(std::function<juce::File(const SxFileDialogRequest&)> answer);

/** The framework's own (non-native) save dialog "Save Image Location" for pictures, starting at
    `defaultFile`, asking before it overwrites. An empty file when cancelled. Message thread. */
juce::File browseForImageSaveFile(const juce::File& defaultFile);

/** The open dialog "Image Selection" for JPEG, PNG and TIFF pictures. */
juce::File browseForImageToOpen();
