// Project files of the layered component: opening, the save dialog, and the writer that runs
// behind "Saving Project...".
#include "app/GenericAppComponentLayers.h"
#include "foundation/FileProblems.h"

#include "app/FileDialogTypes.h"
#include "app/ProjectFiles.h"
#include "app/ThreadedActivityWindow.h"
#include "canvas/GenericAppDocument.h"
#include "layers/Layer.h"
#include "platform/RegularFile.h"
#include "widgets/SxAlerts.h"

namespace
{
/** The words for a project whose layers were not all taken as stored. */
juce::String describeLayerProblems(const StoredStackProblems& problems)
{
    // Both kinds of problem can be present at once, so each adds its own sentence and the two are
    // joined by a space. With no problems the result is an empty string.
    juce::StringArray sentences;
    if (!problems.unknownClasses.isEmpty())
        sentences.add("This project has layers this version cannot draw (" +
                      problems.unknownClasses.joinIntoString(", ") + "); they were left out.");
    const auto& unread = problems.unreadSettings;
    if (unread.size() == 1)
        sentences.add("The settings of " + unread[0].layer + " could not be read: " + unread[0].reason +
                      ". It opened with its starting settings.");
    else if (!unread.empty())
    {
        // Each layer is paired with its own reason: entries A with "too short" and B with "bad
        // value" become "A: too short; B: bad value".
        juce::StringArray each;
        for (const auto& entry : unread)
            each.add(entry.layer + ": " + entry.reason);
        sentences.add("The settings of these layers could not be read, and they opened with their starting "
                      "settings: " +
                      each.joinIntoString("; ") + ".");
    }
    return sentences.joinIntoString(" ");
}

constexpr const char* openFailedMessage = "This project could not be opened";
} // namespace

// ---- the document side (members of the base component) --------------------------------------------

StoredStackProblems GenericAppComponent::adoptProject(ProjectContents& contents)
{
    StoredStackProblems problems;
    // The picture is handed over here, so contents no longer holds it afterwards. Everything below
    // that works on mSourceImage needs this to have happened first.
    replaceSourceImage(contents.source.release());
    // The older form stores no resolution: the previous document's stays.
    if (contents.hasResolution)
        mResolutionX = contents.resolution.x, mResolutionY = contents.resolution.y;

    // The metadata belonged to the previous picture and must not carry over to this one.
    mImageMetadata.clear();
    // A component without a parent is its own top-level component; the second test keeps this
    // component from being renamed in that case.
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
        window->setName(mCurrentImageFile.getFileName());
    mRawCopyWriter.start(*mSourceImage, getRawCopyFile().getFileName());

    // The stack is built on the new picture before the stored layers are loaded, since those go
    // onto the working image.
    rebuildStackOnSourceImage();
    if (!mFirstOpenDone)
    {
        showInfoPage();
        mFirstOpenDone = true;
    }
    // A project without stored properties keeps the freshly rebuilt stack, and problems stays
    // empty.
    if (contents.set.getAllProperties().size() > 0)
    {
        problems = loadStackOntoWorkingImage(contents.set, true, true);
        refreshLayerPanel();
    }
    loadFromDocument(contents.set);
    // The undo store is reset only after the stack and the document values are in place, so
    // loading them leaves no undo steps behind. The preview is requested last, when there is a
    // complete stack to draw.
    resetUndoStore();
    invalidatePreview();
    return problems;
}

// ---- the layered component ----------------------------------------------------------------------

void GenericAppComponentLayers::openProject(const juce::File& file)
{
    // The retry goes through openProject from the top, so a file that had to be waited for is
    // tested again and the question about unsaved changes is still asked.
    const auto openOnceLetGo = [this, file] { openProject(file); };
    // Asked about unsaved changes only once the project can be read.
    if (readWaitsForLease(
            file, [&] { const platform::RegularFileInputStream tried(file); }, openOnceLetGo))
        return;
    // The question below and the write it may ask for run loops of their own.
    const BusyGate::Scope busy(getBusyGate());
    auto* settings = getSettings();
    // A missing "freshProject" value reads as true, so without a record of changes no question is
    // asked.
    if (settings != nullptr && !settings->getBoolValue("freshProject", true))
    {
        const int answer = juce::AlertWindow::showYesNoCancelBox(juce::MessageBoxIconType::NoIcon, "Save Image?",
                                                                 "You have unsaved changes. Would you like to save?",
                                                                 "Yes", "No", "Cancel", this, nullptr);
        // With no callback the box blocks and returns the answer: 0 for Cancel, 1 for Yes, 2 for
        // No. No falls through to the opening below.
        if (answer == 0)
            return;
        if (answer == 1)
        {
            if (juce::File(settings->getValue("ImagePath")).getFileExtension() == getProjectFileSuffix())
            {
                // The current file is already a project, so this writes in place and returns only
                // when the writing has ended; opening can then go on here.
                saveProjectAs(false);
            }
            else
            {
                // A document without a project file needs the save dialog, and its write starts
                // later from a timer. The path is kept in the settings so that openPendingPath can
                // open it afterwards, and this call ends without opening anything.
                settings->setValue("NeedsToLoadImagePath", file.getFullPathName());
                saveProjectAs(true);
                return;
            }
        }
    }

    // Everything is read before the document changes: a bad file leaves it as it was.
    ProjectContents contents;
    // Starts as a failure, so only a read that reports opened gets past the check below.
    auto status = ProjectReadStatus::unreadable;
    if (readWaitsForLease(
            file, [&] { status = readProjectFile(file, contents); }, openOnceLetGo))
        return;
    if (status != ProjectReadStatus::opened)
    {
        const juce::String message =
            status == ProjectReadStatus::newerVersion
                ? "This project was saved by a newer version of " + getAppName() + " and cannot be opened here."
                : juce::String(openFailedMessage) + " (" + contents.problem + ").";
        new SxAlertComponent("projectOpenFailedAlert", "Cannot Open Project", message, this);
        return;
    }

    if (settings != nullptr)
    {
        // From here on saveProjectAs finds this path and, when it has the project suffix, writes
        // to it without a dialog.
        settings->setValue("ImagePath", file.getFullPathName());
        settings->setValue("freshProject", true);
        settings->removeValue("freshProjectUndoCount");
        saveSettingsIfNeeded(settings);
    }
    const auto problems = adoptProject(contents);
    // Only one alert is shown. Unread settings decide its title, but the text also names any
    // layers left out, as describeLayerProblems covers both.
    if (!problems.unreadSettings.empty())
        new SxAlertComponent("projectLayerSettingsUnreadAlert", "Layer Settings Not Read",
                             describeLayerProblems(problems), this);
    else if (!problems.none())
        new SxAlertComponent("projectLayersSkippedAlert", "Layers Left Out", describeLayerProblems(problems), this);
}

juce::File GenericAppComponentLayers::chooseProjectFileToOpen()
{
    return browseForFile("Image Selection", juce::File(), "*" + getProjectExtension() + ";", false, true);
}

void GenericAppComponentLayers::chooseProjectToOpen()
{
    forgetKeptGetPhotoKey();
    const auto chosen = chooseProjectFileToOpen();
    // An empty File does not exist as a file, so a dialog that yields no choice opens nothing.
    if (chosen.existsAsFile())
        openProject(chosen);
}

juce::File GenericAppComponentLayers::chooseProjectSaveTarget(const juce::File& proposed)
{
    const juce::String pattern = "*." + getProjectExtension() + ";";
    return browseForFile("Save Project Location", proposed, pattern, true, true,
                         chooseFileDialogTypes(true, proposed, pattern).defaultExtension);
}

// Saves in one of two ways: a current project file is overwritten at once, behind the modal
// window; anything else goes through the dialog and is written by a timer after this method has
// returned. The flag matters only for the second way.
void GenericAppComponentLayers::saveProjectAs(bool openPendingAfterwards)
{
    auto* settings = getSettings();
    const auto markSaved = [settings]
    {
        if (settings == nullptr)
            return;
        settings->removeValue("freshProjectUndoCount");
        settings->setValue("freshProject", true);
        saveSettingsIfNeeded(settings);
    };

    // Without settings the path is empty, which leads to the dialog.
    const juce::File current(settings != nullptr ? settings->getValue("ImagePath") : juce::String());
    if (current.getFullPathName().isNotEmpty() && current.getFileExtension() == getProjectFileSuffix())
    {
        writeProjectModally(current);
        markSaved();
        return;
    }

    const auto proposed = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                              .getChildFile("project" + getProjectFileSuffix());
    const auto chosen = chooseProjectSaveTarget(proposed);
    // Cleared first, so that a request left from an earlier save cannot open a file after this
    // write.
    mOpenPendingAfterWrite = false;
    if (chosen.getFullPathName().isNotEmpty())
    {
        mPendingProjectFile = projectFileForChoice(chosen, getProjectExtension());
        startTimer(writePendingProjectTimer, 75);
    }
    markSaved();

    if (!openPendingAfterwards || settings == nullptr)
        return;
    // The value is either a path or the word "newProject", which asks for an empty project instead
    // of a file. A path is not opened here, because the current document must still be intact when
    // the timer writes it.
    const auto pending = settings->getValue("NeedsToLoadImagePath");
    if (pending.isEmpty())
        return;
    if (pending == "newProject")
        newProject(1);
    else if (chosen.getFullPathName().isNotEmpty())
        mOpenPendingAfterWrite = true; // once the project has been written
}

void GenericAppComponentLayers::openPendingPath()
{
    auto* settings = getSettings();
    if (settings == nullptr)
        return;
    const juce::File pending(settings->getValue("NeedsToLoadImagePath"));
    // Cleared before anything is opened, so the same request is not carried out twice, even when
    // the file no longer exists.
    settings->setValue("NeedsToLoadImagePath", juce::String());
    if (!pending.existsAsFile())
        return;
    if (pending.getFullPathName().endsWith(getProjectExtension()))
        openProject(pending);
    else
        openImage(pending, false);
}

bool GenericAppComponentLayers::writeProjectModally(const juce::File& file)
{
    // Set to false before the run, so a run that ends without reaching the write counts as failed.
    // writeProjectFile stores the real outcome.
    mLastProjectWriteOk = false;
    {
        // The inner scope destroys the activity window before the failure alert is created.
        SaveProjectActivityWindow window(this);
        window.projectFile = file;
        window.runActivity(5);
    }
    if (!mLastProjectWriteOk.load())
        new SxAlertComponent("projectSaveFailedAlert", "Cannot Save Project",
                             "The project could not be saved to \"" + file.getFullPathName() + "\".", this);
    return mLastProjectWriteOk.load();
}

void GenericAppComponentLayers::writeDocumentProperties(SxPropertySet& set)
{
    if (auto* source = getSourceImage())
        writeProjectDocumentProperties(set, *source, getResolution());
}

// Gathers the layer stack, the document's values and the picture's properties into one set, then
// writes that set to the file. The outcome is left in mLastProjectWriteOk, which
// writeProjectModally reads after its window has ended.
void GenericAppComponentLayers::writeProjectFile(juce::File file)
{
    // The overlay keeps the user from changing the stack, the colours and the photo meanwhile.
    SxPropertySet set;
    if (auto* layers = getLayerManager())
        layers->saveLayerStack(set, LayerPersistOptions{});
    saveToDocument(set);
    // Without a source picture no file is touched, and the save is reported as failed.
    if (getSourceImage() == nullptr)
    {
        mLastProjectWriteOk = false;
        return;
    }
    writeDocumentProperties(set);
    // The leading :: selects the free function; unqualified, the name would find this one-argument
    // member instead.
    mLastProjectWriteOk = ::writeProjectFile(file, set);
}
