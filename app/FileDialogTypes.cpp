/*
 * Builds the type lists of the open and save dialogs, runs those dialogs and settles the name that
 * comes back; two helpers work on path text. chooseFileDialogTypes makes a list, which
 * browseForFileToOpen and browseForFileToSave take to the system's dialog through browseForFile
 * or, where there is none, to the framework's browser with an SxFileTypeChooser beside it. After a
 * save the extension is completed first, and the overwrite question is put again only when that
 * changed the name. The dialogs share one piece of state, the test answer, which is looked at
 * before anything is shown.
 */
#include "app/FileDialogTypes.h"

#include "app/SavedPictureNames.h"

juce::String SxFileDialogTypes::allPatterns() const
{
    juce::StringArray patterns;
    // Duplicates are compared with case, so "*.jpg" and "*.JPG" both stay. In the image open list
    // the "All" entry comes first and already holds all nine patterns, so the entries after it add
    // none.
    for (const auto& type : types)
        for (const auto& pattern : juce::StringArray::fromTokens(type.patterns, ";", {}))
            patterns.addIfNotAlreadyThere(pattern);
    return patterns.joinIntoString(";");
}

juce::String SxFileDialogTypes::extensionOfType(int typeIndex) const
{
    // The combo box reports 0 while nothing is selected, so an index outside the list is an
    // expected input and gets the default.
    if (typeIndex < 1 || typeIndex > types.size())
        return defaultExtension;
    // "*.tiff;*.tif;*.TIFF" is cut to "*.tiff" and then to "tiff". "*.*" leaves "*", which is no
    // extension to write, so the default stands in.
    const auto first = types[typeIndex - 1].patterns.upToFirstOccurrenceOf(";", false, false);
    const auto extension = first.fromLastOccurrenceOf(".", false, false).toLowerCase();
    return extension.isEmpty() || extension == "*" ? defaultExtension : extension;
}

juce::Array<SxFileType> imageSaveFileTypes()
{
    // The order is a contract: chooseFileDialogTypes preselects these entries by the numbers 1, 2
    // and 3. The first pattern of each entry also counts, as extensionOfType takes the written
    // extension from it.
    juce::Array<SxFileType> types;
    types.add({"JPG", "*.jpg;*.JPG;*.JPEG;*.jpeg"});
    types.add({"PNG", "*.png;*.PNG"});
    types.add({"TIFF", "*.tiff;*.tif;*.TIFF"});
    return types;
}

juce::Array<SxFileType> imageOpenFileTypes()
{
    auto types = imageSaveFileTypes();
    // typeChanged also reads this entry, as the list of known picture endings, and looks for each
    // with a ';' behind it. The last pattern has none, and ".tiff" is found only because "*.tiff;"
    // stands earlier.
    types.insert(0, SxFileType{"All", "*.jpg;*.JPG;*.JPEG;*.jpeg;*.png;*.PNG;*.tiff;*.tif;*.TIFF"});
    return types;
}

SxFileDialogTypes chooseFileDialogTypes(bool isSaveDialog, const juce::File& currentFile, const juce::String& pattern)
{
    SxFileDialogTypes result;
    result.types = isSaveDialog ? imageSaveFileTypes() : imageOpenFileTypes();
    result.typeIndex = 1;
    if (isSaveDialog)
    {
        const auto extension = currentFile.getFileExtension().toLowerCase();
        if (extension == ".jpg" || extension == ".jpeg")
            result.typeIndex = 1;
        else if (extension == ".tiff" || extension == ".tif")
            result.typeIndex = 3;
        else
            result.typeIndex = 2;
    }

    // Each key is looked for as plain text, with case, and the first hit in this order wins:
    // "*.hhp;*.*" gives the "hhp" list. "*.*" is not a wildcard here, so "*.jpg" does not match
    // it.
    const std::pair<const char*, SxFileType> overrides[] = {
        {"hhp", {"Project", "*.hhp"}},
        {"hrp", {"Project", "*.hrp"}},
        {"hpl", {"Color Palette", "*.hpl"}},
        {"hvpp", {"Project", "*.hvpp"}},
        {"binproj", {"Bin Project", "*.binproj"}},
        {"*.*", {"Anything", "*.*"}},
    };
    for (const auto& [needle, type] : overrides)
    {
        if (pattern.contains(needle))
        {
            // The list shrinks to one entry, so the index must go back to 1: a ".tiff" file being
            // saved had set it to 3.
            result.types.clearQuick();
            result.types.add(type);
            result.typeIndex = 1;
            break;
        }
    }

    result.defaultExtension = "png";
    if (isSaveDialog)
    {
        // Pieces split at ';' and ',', a quoted stretch kept whole.
        juce::StringArray pieces;
        pieces.addTokens(pattern, ";,", "\"'");
        pieces.trim();
        pieces.removeEmptyStrings();
        // "*.hpl" is one piece and gives "hpl". "*.*" has nothing left without its stars and dots,
        // and "*.jpg;*.png" is two pieces, so both keep "png".
        if (pieces.size() == 1 && pieces[0].removeCharacters("*.").isNotEmpty())
            result.defaultExtension = pieces[0].fromFirstOccurrenceOf(".", false, false);
    }
    return result;
}

std::string joinRelativePath(const std::string& path, std::string base)
{
    std::string normalised;
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '\\')
        {
            // A doubled backslash, as in escaped text, counts as one separator.
            if (i + 1 < path.size() && path[i + 1] == '\\')
                ++i;
            normalised += '/';
        }
        else
        {
            normalised += path[i];
        }
    }
    size_t start = 0;
    // Tested before the single dot, which would match ".." too. With base "/home/u/proj",
    // "..\img\a.png" becomes "../img/a.png", the base becomes "/home/u" and the rest "/img/a.png",
    // which join to "/home/u/img/a.png". Just one leading ".." is resolved; a second stays in the
    // text.
    if (normalised.rfind("..", 0) == 0)
    {
        base = removeLastPathComponent(base);
        start = 2;
    }
    else if (normalised.rfind(".", 0) == 0)
    {
        start = 1;
    }
    else if (!base.empty() && base.back() != '/')
    {
        base += '/';
    }
    std::string rest = normalised.substr(start);
    // Keeps the joint to one slash: "./a.png" on "/p/" leaves "/a.png", whose slash is dropped
    // because the base brings its own.
    if (!rest.empty() && rest.front() == '/' && !base.empty() && base.back() == '/')
        rest.erase(0, 1);
    return base + rest;
}

std::string removeLastPathComponent(const std::string& text)
{
    // Signed, because the scans run down to -1, where empty text starts. For "/home/u/" they pass
    // the trailing slash, then "u", then the slash before it, and stop at the "e" of "/home".
    long i = (long)text.size() - 1;
    while (i >= 0 && text[(size_t)i] == '/')
        --i;
    while (i >= 0 && text[(size_t)i] != '/')
        --i;
    while (i >= 0 && text[(size_t)i] == '/')
        --i;
    // For "proj" or "/proj" nothing is left in front, and the text comes back whole, not empty.
    if (i < 0)
        return text;
    return text.substr(0, (size_t)i + 1);
}

namespace
{
std::function<juce::File(const SxFileDialogRequest&)>& fileDialogTestAnswer()
{
    // Made at first use and kept for the whole run; the reference lets setFileDialogTestAnswer
    // replace the very object the dialogs read.
    static std::function<juce::File(const SxFileDialogRequest&)> answer;
    return answer;
}
/** The dialog asked about the name as typed; the name written is the one with the extension: asks
    again when that one exists. */
bool confirmOverwrite(const juce::File& named)
{
    return !named.exists() ||
           juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, "File already exists",
                                              "There's already a file called: " + named.getFullPathName() +
                                                  "\n\nAre you sure you want to overwrite it?",
                                              "Overwrite", "Cancel");
}
/** The framework's dialog box, which hands the keyboard focus to its file name field whenever it
    would take the focus itself. The framework gives the focus to the dialog window, where typing
    does nothing, each time the window gains it: when it shows, and again when the window manager's
    focus reaches it, often after the first keys were typed. Handed on at once, not later, so that
    no key typed meanwhile is lost. */
class FileDialogBox : public juce::FileChooserDialogBox
{
public:
    using juce::FileChooserDialogBox::FileChooserDialogBox;
    juce::TextEditor* fileNameField = nullptr;

private:
    void focusGained(FocusChangeType) override
    {
        if (fileNameField != nullptr && fileNameField->isShowing())
            fileNameField->grabKeyboardFocus();
    }
};

/** Shows the framework's dialog around the browser, modal, with the keyboard focus in its file
    name field; true when the user chose. */
bool runFrameworkFileDialog(FileDialogBox& box, juce::FileBrowserComponent& browser)
{
    juce::TextEditor* field = nullptr;
    // The browser does not hand out its name field, so its child components are searched
    // breadth-first, which finds the text editor nearest the top.
    juce::Array<juce::Component*> pending{&browser};
    while (field == nullptr && !pending.isEmpty())
    {
        auto* next = pending.removeAndReturn(0);
        field = dynamic_cast<juce::TextEditor*>(next);
        for (auto* child : next->getChildren())
            pending.add(child);
    }
    if (field != nullptr)
    {
        // Must be set before show(), or the first focus gain would find no field to pass the
        // keyboard to.
        box.fileNameField = field;
        // The field keeps Escape from the dialog's Cancel button.
        field->onEscapeKey = [&box] { box.exitModalState(0); };
        // The framework takes a typed path to a file by entering its folder and waiting for a
        // second Return; one Return chooses the file, as for a name alone.
        field->onReturnKey = [&browser, field, chooseTyped = field->onReturnKey]
        {
            // Read before the framework's handler runs, because that handler rewrites the field.
            // For "/home/u/a.png" the first call enters "/home/u" and leaves "a.png", and the
            // second call chooses it. A path to a folder is only entered.
            const auto text = field->getText();
            const bool pathToFile = text.containsChar(juce::File::getSeparatorChar()) &&
                                    !browser.getRoot().getChildFile(text).isDirectory();
            chooseTyped();
            if (pathToFile && !field->getText().containsChar(juce::File::getSeparatorChar()))
                chooseTyped();
        };
    }
    // Blocks until the dialog closes. The Escape handler's exit value of 0 comes out as false, the
    // same as Cancel.
    return box.show();
}
} // namespace

void setFileDialogTestAnswer(std::function<juce::File(const SxFileDialogRequest&)> answer)
{
    fileDialogTestAnswer() = std::move(answer);
}

juce::File withDefaultExtension(const juce::File& file, const juce::String& extension)
{
    // Whatever follows the last dot counts as an extension, so "Mr. Smith" stays as it is here;
    // the picture dialogs use withPictureEnding for such names.
    if (file == juce::File() || extension.isEmpty() || file.getFileExtension().isNotEmpty())
        return file;
    return file.getSiblingFile(file.getFileName() + "." + extension);
}

juce::File browseForFile(const juce::String& title, const juce::File& start, const juce::String& patterns, bool saving,
                         bool native, const juce::String& defaultExtension)
{
    // A test's save answer gets its extension like a typed name, but the overwrite question is
    // skipped, so no box waits for a user.
    if (const auto& answer = fileDialogTestAnswer())
    {
        const juce::File chosen = answer({title, start, patterns, saving});
        return saving ? withDefaultExtension(chosen, defaultExtension) : chosen;
    }
    juce::File typed;
    if (native && juce::FileChooser::isPlatformDialogAvailable())
    {
        juce::FileChooser chooser(title, start, patterns, true);
        if (!(saving ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen()))
            return {};
        typed = chooser.getResult();
    }
    else
    {
        // The framework's own dialog, built as its chooser builds it.
        const int mode = saving
                             ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                             : juce::FileBrowserComponent::openMode;
        // The browser keeps a plain pointer to the filter, so the filter is declared first and is
        // destroyed last.
        juce::WildcardFileFilter filter(patterns, {}, {});
        juce::FileBrowserComponent browser(mode | juce::FileBrowserComponent::canSelectFiles, start, &filter, nullptr);
        FileDialogBox box(title, {}, browser, saving, browser.findColour(juce::AlertWindow::backgroundColourId));
        if (!runFrameworkFileDialog(box, browser))
            return {};
        typed = browser.getSelectedFile(0);
    }
    if (!saving)
        return typed;
    // Typing "plan" with "hhp" as the default gives "plan.hhp", a file the dialog never asked
    // about. An unchanged name was already confirmed there and is not asked about twice.
    const juce::File named = withDefaultExtension(typed, defaultExtension);
    if (named != typed && !confirmOverwrite(named))
        return {};
    return named;
}

SxFileTypeChooser::SxFileTypeChooser(const SxFileDialogTypes& types, bool saving) : mTypes(types), mSaving(saving)
{
    setComponentID("fileTypeChooser");
    mCaption.setText(saving ? "Save as type:" : "Files of type:", juce::dontSendNotification);
    addAndMakeVisible(mCaption);
    mTypeBox.setComponentID("fileTypeBox");
    // Item ids start at 1 because 0 means no selection in a combo box, which makes them equal to
    // typeIndex.
    for (int i = 0; i < mTypes.types.size(); ++i)
        mTypeBox.addItem(mTypes.types[i].description, i + 1);
    // An index outside the list goes to the nearest entry: 5 of three becomes 3. The inner maximum
    // keeps the upper limit from falling below 1 when the list is empty.
    mTypeBox.setSelectedId(juce::jlimit(1, juce::jmax(1, mTypes.types.size()), mTypes.typeIndex),
                           juce::dontSendNotification);
    mTypeBox.onChange = [this] { typeChanged(); };
    addAndMakeVisible(mTypeBox);
}

void SxFileTypeChooser::attachTo(juce::FileBrowserComponent& browser)
{
    // The browser is not owned. Calling typeChanged here installs the first filter, as the
    // constructor's selection sent no notification. In a save dialog it also adjusts the starting
    // name: "photo.jpeg" under JPG becomes "photo.jpg".
    mBrowser = &browser;
    typeChanged();
}

void SxFileTypeChooser::chooseType(int typeIndex)
{
    // Notified synchronously, so the filter and the name have changed by the time this returns.
    mTypeBox.setSelectedId(typeIndex, juce::sendNotificationSync);
}

void SxFileTypeChooser::resized()
{
    const auto area = getLocalBounds().reduced(8, 0);
    mCaption.setBounds(area.withHeight(24));
    mTypeBox.setBounds(area.withY(26).withHeight(26));
}

void SxFileTypeChooser::typeChanged()
{
    const int index = getChosenType();
    if (index < 1 || index > mTypes.types.size())
        return;
    mFilter = std::make_unique<juce::WildcardFileFilter>(mTypes.types[index - 1].patterns, "*",
                                                         mTypes.types[index - 1].description);
    if (mBrowser == nullptr)
        return;
    mBrowser->setFileFilter(mFilter.get());
    if (!mSaving)
        return;
    // A name typed with another type's extension takes the chosen one's, as the system dialogs do.
    const auto name = mBrowser->getSelectedFile(0).getFileName();
    const auto extension = juce::File(name).getFileExtension().toLowerCase();
    // The ';' makes the whole ending match, so ".jp" is not found inside "*.jpg". With JPG chosen,
    // "photo.PNG" becomes "photo.jpg"; "photo.bmp" and a name without an extension stay as typed.
    if (name.isNotEmpty() && extension.isNotEmpty() &&
        imageOpenFileTypes()[0].patterns.containsIgnoreCase("*" + extension + ";"))
        mBrowser->setFileName(juce::File(name).getFileNameWithoutExtension() + "." + chosenExtension());
}

juce::File browseForFileToSave(const juce::String& title, const juce::File& start, const SxFileDialogTypes& types)
{
    if (const auto& answer = fileDialogTestAnswer())
        return withPictureEnding(answer({title, start, types.allPatterns(), true}),
                                 types.extensionOfType(types.typeIndex));
    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        // No default extension is passed, so the name comes back as typed and the picture rule on
        // the next line decides its ending.
        const juce::File typed = browseForFile(title, start, types.allPatterns(), true, true);
        const juce::File named = withPictureEnding(typed, types.extensionOfType(types.typeIndex));
        return named == typed || confirmOverwrite(named) ? named : juce::File();
    }

    // The framework's own dialog: as its file chooser builds it, with the type choice beside the list.
    SxFileTypeChooser typeChooser(types, true);
    juce::FileBrowserComponent browser(juce::FileBrowserComponent::saveMode |
                                           juce::FileBrowserComponent::canSelectFiles,
                                       start, nullptr, &typeChooser);
    // The browser was built without a filter; this supplies it before the dialog shows. The
    // chooser owns that filter and is declared before the browser, so it outlives the browser's
    // pointers to both.
    typeChooser.attachTo(browser);
    FileDialogBox box(title, {}, browser, true, browser.findColour(juce::AlertWindow::backgroundColourId));
    if (!runFrameworkFileDialog(box, browser))
        return {};
    const juce::File typed = browser.getSelectedFile(0);
    // Read after the dialog has closed, so the type chosen last counts, not the preselected one.
    const juce::File named = withPictureEnding(typed, typeChooser.chosenExtension());
    if (named != typed && !confirmOverwrite(named))
        return {};
    return named;
}

juce::File browseForImageSaveFile(const juce::File& defaultFile)
{
    // Matches none of the special lists, so the picture types stay. A bare name takes its
    // extension from the preselected entry: with "a.tif" as the default file, "b" is saved as
    // "b.tiff".
    const juce::String pattern = "*.jpg;*.jpeg;*.png;*.tif";
    return browseForFileToSave("Save Image Location", defaultFile, chooseFileDialogTypes(true, defaultFile, pattern));
}

juce::File browseForFileToOpen(const juce::String& title, const juce::File& start, const SxFileDialogTypes& types)
{
    if (const auto& answer = fileDialogTestAnswer())
        return answer({title, start, types.allPatterns(), false});
    // The system's dialog gets one combined filter, so the preselected entry has no effect there.
    if (juce::FileChooser::isPlatformDialogAvailable())
        return browseForFile(title, start, types.allPatterns(), false, true);

    // The framework's own dialog: as its file chooser builds it, with the type choice beside the list.
    SxFileTypeChooser typeChooser(types, false);
    juce::FileBrowserComponent browser(juce::FileBrowserComponent::openMode |
                                           juce::FileBrowserComponent::canSelectFiles,
                                       start, nullptr, &typeChooser);
    typeChooser.attachTo(browser);
    FileDialogBox box(title, {}, browser, false, browser.findColour(juce::AlertWindow::backgroundColourId));
    if (!runFrameworkFileDialog(box, browser))
        return {};
    return browser.getSelectedFile(0);
}

juce::File browseForImageToOpen()
{
    return browseForFileToOpen("Image Selection", juce::File(),
                               chooseFileDialogTypes(false, {}, "*.jpg;*.jpeg;*.png;*.tiff;*.tif"));
}
