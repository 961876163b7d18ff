/*
 * Runs the layer application's timed steps and sets its final tooltips. initializeComplete starts
 * the completion timer and then makes the send-to controller and the share panel. timerCallback
 * handles the project write, image save and project save itself and passes other ids, the
 * completion timer's among them, to the base class. The pending file and the open-afterwards flag
 * carry a postponed project write from the request to its timer step.
 */
#include "app/GenericAppComponentLayers.h"

#include "app/layerpanel/LayerController.h"
#include "services/online/SxShareSendTo.h"
#include "widgets/SxCallOutBox.h"

GenericAppComponentLayers::GenericAppComponentLayers() = default;

void GenericAppComponentLayers::initializeComplete()
{
    startTimer(completeStartUpTimer, 100);
    mSendToController = std::make_unique<services::SxProShareSendToAppController>();
    // The invisible blocker of a send: a child, so that it can take the modal slot.
    addChildComponent(*mSendToController);
    createShareController();
}

void GenericAppComponentLayers::timerCallback(int timerId)
{
    // A save or a project write asked for from a panel never starts inside another one's loop.
    if ((timerId == writePendingProjectTimer || timerId == saveImageTimer || timerId == saveProjectTimer) &&
        waitsWhileBusy(timerId))
        return;
    switch (timerId)
    {
    case writePendingProjectTimer:
        // JUCE timers repeat, so each step stops its own before it starts work that could outlast
        // the interval.
        stopTimer(timerId);
        // The exchange clears the flag before the pending path is opened, and a failed write opens
        // nothing.
        if (writeProjectModally(mPendingProjectFile) && std::exchange(mOpenPendingAfterWrite, false))
            openPendingPath();
        // After a failed write the flag would still be set and a later, unrelated save would open
        // the old path.
        mOpenPendingAfterWrite = false;
        break;
    case saveImageTimer:
        stopTimer(timerId);
        saveImage();
        break;
    case saveProjectTimer:
        stopTimer(timerId);
        saveProjectAs(false);
        break;
    default:
        GenericAppComponent::timerCallback(timerId);
        break;
    }
}

void GenericAppComponentLayers::selectAll()
{
    if (auto* panel = getLayerPanel())
        panel->selectAll();
}

void GenericAppComponentLayers::setChildTooltip(const juce::String& name, const juce::String& tooltip)
{
    // The search covers nested components too. Every match that can hold a tooltip gets the text;
    // no match is not an error.
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(*this, all);
    for (auto* component : all)
        if (component->getName() == name)
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(component))
                client->setTooltip(tooltip);
}

void GenericAppComponentLayers::setTooltipTexts()
{
    // Runs first, so a text set there for one of the names below is overwritten.
    beforeTooltipTexts();
    setChildTooltip("getPhotoButton", "Load a photo or project");
    setChildTooltip("savePhotoButton", "Save your image or project");
    setChildTooltip("cropButton", "Cut out an area of your image hiding the rest");
    setChildTooltip("zoomInButton", "Zoom in to examine small details : keyboard (+)");
    setChildTooltip("panTool", "Move your image within the app (spacebar)");
    setChildTooltip("zoomOutButton", "Zoom Out to view a larger proportion of your image : keyboard (-)");
    setChildTooltip("redoButton", "Redo the last edit that was undone");
    setChildTooltip("originalButton", "Hold down to view the original image for a quick comparison");
    setChildTooltip("infoButton", "Opens up the Product Tips dialog");
    setChildTooltip("productsButton", "Takes you to our website");
    setChildTooltip("leftArrowButton", "Click to hide/show layers and settings");
}
