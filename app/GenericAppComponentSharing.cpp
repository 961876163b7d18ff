// The share panel of the save button and sending the finished picture to another of the maker's
// applications.
#include "app/GenericAppComponentLayers.h"

#include "app/ThreadedActivityWindow.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/ShellFolders.h"
#include "services/online/SxShareSendTo.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxInterfaceArt.h"

namespace
{
// Answers the interface's open and save buttons and carries a picture through to another
// application. A button press arrives in controlChanged, which opens either a two-entry popover,
// answered in itemChosen, or the share panel. An item picked in the panel comes back through
// shareItemChosen, which closes the panel before running the item. The call-out box is made afresh
// for each opening, so a non-null mShareBox means the panel is open. sendToApp renders the
// picture, then writes it while the send-to controller is shown as a modal child.
constexpr int sharePanelWidth = 280;
constexpr int sharePanelMaxHeight = 450;
// Added to the application's index: the third one listed gets 102. The fixed items use ids up to
// 10, so the two ranges cannot meet.
constexpr int firstSendToId = 100;
/** Ids 100 to 199 send: the list offers no more applications than that. */
constexpr int maxSendToEntries = 100;
} // namespace

GenericAppComponentLayers::~GenericAppComponentLayers()
{
    // The box shows the panel: it goes first. The scan thread is joined with its controller.
    if (mShareBox != nullptr)
    {
        // Without an owner the box can no longer report to this object while it is taken down.
        mShareBox->setOwner(nullptr);
        removeModalChild(mShareBox.get());
    }
    mShareBox.reset();
    mSharePanel.reset();
    if (mSendToController != nullptr)
        removeModalChild(mSendToController.get());
    mSendToController.reset();
}

// The order of the tests matters: an application with both a save menu and projects gets the share
// panel, not the save popover. A null control yields an empty name, matches nothing and goes on to
// the base class.
void GenericAppComponentLayers::controlChanged(juce::Component* control)
{
    if (control != nullptr && control == mShareBox.get())
    {
        // Escape or a click outside: the box has left the modal slot and hidden itself.
        closeSharePanel();
        // The box that control points to has just been destroyed, so its name must not be read
        // below.
        return;
    }
    const juce::String name = control != nullptr ? control->getName() : juce::String();
    if (name == "getPhotoButton" && supportsProjects() && isHostType(hostNone))
    {
        openProjectImagePopover("openProjectImageComboBox", {"Open Image", "Open Project"}, *control);
        return;
    }
    if (name == "savePhotoButton" && isHostType(hostNone) && hasSaveMenu())
    {
        openSharePanel(*control);
        return;
    }
    if (name == "savePhotoButton" && isHostType(hostNone) && supportsProjects())
    {
        openProjectImagePopover("saveProjectImageComboBox", {"Save Image", "Save Project"}, *control);
        return;
    }
    GenericAppComponent::controlChanged(control);
}

// Replaces any earlier popover. The order of the choices is significant, since itemChosen tells
// them apart by index alone.
void GenericAppComponentLayers::openProjectImagePopover(const juce::String& name, const juce::StringArray& choices,
                                                        juce::Component& button)
{
    mProjectImagePopover = std::make_unique<SxPopoverComboBox>(name, 100, 150, true);
    mProjectImagePopover->setOwner(this);
    for (const auto& choice : choices)
        mProjectImagePopover->addItem(choice);
    mProjectImagePopover->show(&button);
}

void GenericAppComponentLayers::itemChosen(SxPopoverComboBox* comboBox, int index)
{
    if (comboBox == nullptr)
        return;
    if (comboBox->getName() == "openProjectImageComboBox")
    {
        if (index == 0)
            getPhoto();
        else if (index == 1)
            chooseProjectToOpen();
    }
    else if (comboBox->getName() == "saveProjectImageComboBox" && (index == 0 || index == 1))
    {
        // The save starts from a timer, so this callback returns to the popover first.
        startTimer(index == 0 ? saveImageTimer : saveProjectTimer, 100);
    }
}

// Until this has run, openSharePanel does nothing. The height is provisional: each opening fits it
// to the content.
void GenericAppComponentLayers::createShareController()
{
    mSharePanel = std::make_unique<services::SxProShareController>(*this);
    mSharePanel->setBounds(0, 0, sharePanelWidth, 1640);
}

void GenericAppComponentLayers::openSharePanel(juce::Component& button)
{
    if (mSharePanel == nullptr || mShareBox != nullptr)
        return;
    auto& panel = *mSharePanel;
    if (!panel.isBuilt())
    {
        panel.buildScroller();
        panel.addSection("Save");
        panel.addItem("Save", getInterfaceArt("share_save"), 0);
        if (supportsProjects())
            panel.addItem("Save Project", getInterfaceArt("share_save"), 1);
        panel.addItem("Save Preset", getInterfaceArt("share_preset"), 2);
        panel.addSection("Social");
        panel.addItem("Follow Us", getInterfaceArt("share_fb"), 8);
        panel.addItem("Newsletter Signup", getInterfaceArt("share_newsletter"), 9);
        panel.addItem("Email Support", getInterfaceArt("share_contact"), 10);
        // Without a controller the list stays empty, which also keeps the loop below from reaching
        // through a null pointer.
        const auto applications =
            mSendToController != nullptr ? mSendToController->getApplications() : juce::Array<juce::File>();
        if (!applications.isEmpty())
        {
            panel.addSection("Send To...");
            for (int i = 0; i < std::min(applications.size(), maxSendToEntries); ++i)
                panel.addItem(applications[i].getFileNameWithoutExtension(),
                              mSendToController->getAppIcon(applications[i]), firstSendToId + i);
        }
    }
    const int contentHeight = panel.getContent() != nullptr ? panel.getContent()->getHeight() : 0;
    // Content 300 high gives a panel of 300; content 900 high gives 450.
    panel.setSize(sharePanelWidth, std::min(sharePanelMaxHeight, contentHeight));

    // A component's bounds are relative to its parent, so the conversion starts from the parent,
    // not from the button.
    const auto target = getLocalArea(button.getParentComponent(), button.getBounds());
    mShareBox = std::make_unique<SxCallOutBox>(panel, target, this, false);
    mShareBox->setOwner(this);
    showModalChild(*mShareBox, 0);
    // Escape reaches the panel.
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}

// Serves both a box that dismissed itself and one still open when an item is chosen; with nothing
// open it does no harm.
void GenericAppComponentLayers::closeSharePanel()
{
    if (mSharePanel != nullptr)
        mSharePanel->clear();
    if (mShareBox != nullptr)
    {
        // Cleared before dismissing, so that the dismissal cannot lead back here through
        // controlChanged.
        mShareBox->setOwner(nullptr);
        if (!mShareBox->isDismissed())
            mShareBox->dismiss();
        mShareBox.reset();
    }
    else if (mSharePanel != nullptr && mSharePanel->getParentComponent() == this)
    {
        // Only detaches the panel; mSharePanel still owns it.
        removeChildComponent(mSharePanel.get());
    }
}

void GenericAppComponentLayers::shareItemChosen(int itemId)
{
    closeSharePanel();
    // The controller may be null here, when none was made.
    services::runShareItem(itemId, *this, mSendToController.get());
}

// Only names the folder; nothing is created here.
juce::File GenericAppComponentLayers::getSentPicturesFolder() const
{
    return platform::picturesFolder().getChildFile("Halvane");
}

void GenericAppComponentLayers::sendToApp(const juce::File& application)
{
    if (mSendToController == nullptr)
        return;
    // Reset before rendering, so a send that fails does not leave the previous picture's path
    // behind.
    mLastSentPicture = juce::File();
    auto name = getCurrentImageFile().getFileNameWithoutExtension();
    if (name.isEmpty())
        name = getAppName();
    // Without a picture there is nothing to send: the interface was never blocked.
    SxImageRgbaBytes* picture = renderFullResolution(true);
    if (picture == nullptr)
    {
        if (getLastRenderProblem().isNotEmpty())
            SxAlertComponent::show("sendFailedAlert", "Cannot Save Image",
                                   "The drawing could not be made, so nothing was sent. " + getLastRenderProblem(),
                                   this);
        return;
    }
    showActivityIndicator("Saving...", true, true);
    showModalChild(*mSendToController, 1);
    {
        // The window works on the picture by reference, so this scope ends before the release
        // below. The written file is read out while the window still exists.
        SaveFileActivityWindow window(mSendToController.get(), name, application, *picture, getSentPicturesFolder());
        window.runActivity(5);
        mLastSentPicture = window.written;
    }
    hideActivityIndicator();
    removeModalChild(mSendToController.get());
    picture->release();
}
