#pragma once
// The application component for documents that are layer stacks: completion of start-up through
// its timer, the final tooltips, the timer steps of project saving, and the share panel with
// sending the picture to another of the maker's applications.
#include "app/GenericAppComponent.h"
#include "services/online/SxProShare.h"
#include "widgets/SxPopoverComboBox.h"

#include <atomic>

class SxCallOutBox;
namespace services
{
class SxProShareSendToAppController;
}

class GenericAppComponentLayers : public GenericAppComponent,
                                  public SxPopoverComboBoxCallback,
                                  public services::SxProShareDialogCallback
{
public:
    GenericAppComponentLayers();
    /** Closes the share panel and joins the scan for the maker's applications. */
    ~GenericAppComponentLayers() override;

    bool isLayerBased() const override { return true; }
    virtual bool asksToSaveBeforeOpen() const { return false; }

    /** Starts the completion timer (100 ms), whose step runs GenericAppComponent::initializeComplete;
        makes the send-to controller (its scan starts at once) and the share panel. */
    void initializeComplete() override;
    /** The top bar's final tooltips. */
    void setTooltipTexts() override;
    void timerCallback(int timerId) override;
    /** Selects every layer in the layer panel. */
    void selectAll() override;
    /** Stand-alone with projects: the open button offers "Open Image" and "Open Project". The save
        button of the stand-alone program opens the share panel, or with projects and no save menu
        offers "Save Image" and "Save Project". A dismissed share box closes it; everything else as
        the base. */
    void controlChanged(juce::Component* control) override;
    /** A choice of the open or save pop-over: opening at once, saving 100 ms later. */
    void itemChosen(SxPopoverComboBox* comboBox, int index) override;
    /** The open or save pop-over while it is open or after its choice; null before the first. */
    SxPopoverComboBox* getProjectImagePopover() const { return mProjectImagePopover.get(); }

    /** Timer ids of the project and save steps. */
    enum LayersTimerId
    {
        writePendingProjectTimer = 303,
        saveImageTimer = 1100,
        saveProjectTimer = 1101,
    };

    // ---- projects -------------------------------------------------------------------------------
    /** ".hhp". */
    juce::String getProjectFileSuffix() const { return "." + getProjectExtension(); }
    /** Replaces the document with the project. The file is read completely first: one that cannot
        be read, or comes from a newer version, leaves the document as it was and says so. Layers
        of effects this program does not have are left out, and the user is told. */
    void openProject(const juce::File& file) override;
    /** The "Open Project" dialog, then openProject. */
    void chooseProjectToOpen() override;
    /** A document opened from a project file is written back into it at once; otherwise the save
        dialog's choice (its extension made ".hhp") is written 75 ms later. */
    void saveProjectAs(bool openPendingAfterwards) override;
    using GenericAppComponent::saveProjectAs;
    /** Writes the document as a project file: the stack, the colours, the photo and its
        resolution, through a temporary file renamed over the target. Runs on a
        SaveProjectActivityWindow's worker while the overlay blocks the user; the result is kept
        for lastProjectWriteSucceeded. */
    virtual void writeProjectFile(juce::File file);
    /** Whether the last writeProjectFile wrote its file. */
    bool lastProjectWriteSucceeded() const { return mLastProjectWriteOk.load(); }
    /** The photo under "ORIG_IMAGE" and "doc_WidthDPI", "doc_HeightDPI". */
    void writeDocumentProperties(SxPropertySet& set);
    /** The open dialog's choice of a project (empty for Cancel). */
    virtual juce::File chooseProjectFileToOpen();
    /** The save dialog's choice (empty for Cancel), proposing `proposed`. */
    virtual juce::File chooseProjectSaveTarget(const juce::File& proposed);
    /** The file the next write-project step writes. */
    juce::File getPendingProjectFile() const { return mPendingProjectFile; }

    // ---- the share panel ------------------------------------------------------------------------
    /** Makes the (empty) share panel, 280 x 1640 at the origin. */
    virtual void createShareController();
    /** Fills the share panel ("Save", "Social" and, when the maker's other applications were
        found, "Send To..."), sizes it 280 x min(450, its content) and opens it in a call-out box
        pointing at `button`, as a modal child. Nothing without a share panel or while it is open. */
    void openSharePanel(juce::Component& button);
    /** Closes the panel, then runs the chosen action (sending for ids 100 to 199). */
    void shareItemChosen(int itemId) override;
    /** Empties the panel and dismisses its box. */
    void closeSharePanel() override;
    /** The send: the picture rendered at full size, "Saving...", the send-to controller as the
        invisible modal blocker, then the PNG written into "<pictures>/Halvane" and `application`
        started with its path on an activity window's worker. Without a picture nothing happens. */
    void sendToApp(const juce::File& application) override;
    /** Where sent pictures go: "<pictures>/Halvane". */
    virtual juce::File getSentPicturesFolder() const;
    /** The picture the last send wrote, or an empty file. */
    juce::File getLastSentPicture() const { return mLastSentPicture; }

    services::SxProShareController* getSharePanel() const { return mSharePanel.get(); }
    SxCallOutBox* getShareBox() const { return mShareBox.get(); }
    services::SxProShareSendToAppController* getSendToController() const { return mSendToController.get(); }

protected:
    /** Called first by setTooltipTexts; empty here. */
    virtual void beforeTooltipTexts() {}
    /** Sets the tooltip of the direct child button or tool called `name`, when there is one. */
    void setChildTooltip(const juce::String& name, const juce::String& tooltip);

private:
    std::unique_ptr<services::SxProShareSendToAppController> mSendToController;
    std::unique_ptr<services::SxProShareController> mSharePanel;
    std::unique_ptr<SxCallOutBox> mShareBox;
    /** Kept until the next one opens: its choice is reported from inside its own button. */
    std::unique_ptr<SxPopoverComboBox> mProjectImagePopover;
    juce::File mLastSentPicture;
    juce::File mPendingProjectFile;
    bool mOpenPendingAfterWrite = false;
    std::atomic<bool> mLastProjectWriteOk{false};

    /** Writes `file` behind "Saving Project..." and tells the user when it failed. */
    bool writeProjectModally(const juce::File& file);
    /** The path "NeedsToLoadImagePath" names, opened as a project or a picture. */
    void openPendingPath();
    /** Opens the pop-over `name` with the two choices under `button`. */
    void openProjectImagePopover(const juce::String& name, const juce::StringArray& choices, juce::Component& button);
};
