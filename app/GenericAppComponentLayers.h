#pragma once
// The application component for documents that are layer stacks: completion of start-up through
// its timer, the final tooltips, the timer steps of project saving, and the share panel with
// sending the picture to another of the maker's applications.
#include "app/GenericAppComponent.h"
#include "services/online/SxProShare.h"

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
    /** The save button of the stand-alone program opens the share panel; a dismissed share box
        closes it; everything else as the base. */
    void controlChanged(juce::Component* control) override;

    /** Writes the document as a project file. Runs on a SaveProjectActivityWindow's worker while
        the overlay blocks the user. Projects come with the project files; nothing is written here
        yet. */
    virtual void writeProjectFile(juce::File file) {}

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
    juce::File mLastSentPicture;
};
