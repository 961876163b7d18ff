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
    /** The extension (no dot) of the 1-based entry's first pattern: "jpg", "png", "tiff". */
    juce::String extensionOfType(int typeIndex) const;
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

/** A save dialog for a picture, offering `types` by name with their preselected entry; a name that
    ends in no picture type (none at all, or "Mr. Smith portrait": withPictureEnding) gets the
    extension of the type chosen last, and one that asks for a type the program cannot write
    (".bmp") comes back as typed, for the save to refuse. The system's dialog where the desktop has
    one (it takes the preselected type's extension); else the framework's own, with the type choice
    beside its file list. The choice, or an empty file when cancelled. Message thread. */
juce::File browseForFileToSave(const juce::String& title, const juce::File& start, const SxFileDialogTypes& types);

/** The save dialog "Save Image Location" for pictures: JPG, PNG and TIFF by name, the type of
    `defaultFile` preselected, asking before it overwrites. An empty file when cancelled. */
juce::File browseForImageSaveFile(const juce::File& defaultFile);

/** Beside the framework's open or save dialog's file list: the file types by name. The choice
    filters the list; in a save dialog it also turns the extension of the name being typed into the
    type's. */
class SxFileTypeChooser : public juce::FilePreviewComponent
{
public:
    SxFileTypeChooser(const SxFileDialogTypes& types, bool saving);
    /** Filters the browser's list by the chosen type from now on. */
    void attachTo(juce::FileBrowserComponent& browser);
    /** 1-based, as SxFileDialogTypes::typeIndex. */
    int getChosenType() const { return mTypeBox.getSelectedId(); }
    void chooseType(int typeIndex);
    juce::String chosenExtension() const { return mTypes.extensionOfType(getChosenType()); }
    juce::ComboBox& getTypeBox() { return mTypeBox; }

    void selectedFileChanged(const juce::File&) override {}
    void resized() override;

private:
    void typeChanged();

    SxFileDialogTypes mTypes;
    bool mSaving;
    juce::Label mCaption;
    juce::ComboBox mTypeBox;
    std::unique_ptr<juce::WildcardFileFilter> mFilter;
    juce::FileBrowserComponent* mBrowser = nullptr;
};

/** An open dialog offering `types` by name with their preselected entry. The system's dialog where
    the desktop has one (filtered by all of the types' patterns); else the framework's own, with the
    type choice beside its file list. The choice, or an empty file when cancelled. Message thread. */
juce::File browseForFileToOpen(const juce::String& title, const juce::File& start, const SxFileDialogTypes& types);

/** The open dialog "Image Selection" for pictures: "All" (JPG, PNG and TIFF), then each by name. */
juce::File browseForImageToOpen();
