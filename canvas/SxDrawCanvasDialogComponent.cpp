/*
 * Builds the stroke editor as an overlay on the application component and turns its button clicks
 * into clear, cancel or apply. buildDialog creates the box, the pad and the buttons, and
 * controlChanged then tells the buttons apart by component ID. The parts belong to the overlay,
 * and the dialog holds only safe pointers, which read null once the parts are deleted.
 * closeOverlay drops those pointers at once but leaves the deletion to a later message.
 */
#include "canvas/SxDrawCanvasDialogComponent.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxButtons.h"
#include "widgets/SxInputCloseComponent.h"
#include "widgets/SxRoundedComponent.h"

namespace
{
const char* const applyId = "SxDrawCanvasDialogComponentApplyButton";
const char* const cancelId = "SxDrawCanvasDialogComponentCancelButton";
const char* const clearId = "SxDrawCanvasDialogComponentClearButton";

/** A child of an overlay part: kit components delete their children. */
template <typename Part> Part* addOwned(juce::Component& parent, std::unique_ptr<Part> part)
{
    // Ownership passes to the parent here; the returned pointer is only for further set-up and
    // must not be deleted by the caller.
    Part* added = part.release();
    parent.addAndMakeVisible(added);
    return added;
}

SxThreeImageButton* makeButton(juce::Component& parent, const char* id, const juce::String& caption, bool emphasised,
                               int x, juce::Button::Listener* listener)
{
    auto* button = addOwned(parent, std::make_unique<SxThreeImageButton>(id, caption, emphasised));
    // controlChanged compares this ID, so each button needs its own.
    button->setComponentID(id);
    // The pad spans y 70 to 320 in the same parent, so the button row starts 10 pixels below it.
    button->setBounds(x, 330, 72, 26);
    button->addListener(listener);
    button->setTooltip("Updates the text on-document.");
    return button;
}
} // namespace

SxDrawCanvasDialogComponent::SxDrawCanvasDialogComponent(const juce::String& name, SxDrawCanvasDialogCallback* owner)
    : SxComponent(name), callback(owner)
{
}

SxDrawCanvasDialogComponent::~SxDrawCanvasDialogComponent()
{
    // An editor still open would report to a dialog that is gone.
    if (auto* box = getOverlay())
        box->inputAttemptOutsideModal();
}

SxInputCloseComponent* SxDrawCanvasDialogComponent::getOverlay() const
{
    // The overlay is held as a plain component, so the cast restores its type; a closed overlay
    // gives null.
    return dynamic_cast<SxInputCloseComponent*>(overlay.getComponent());
}

void SxDrawCanvasDialogComponent::setBrushSize(float size)
{
    // The size is not remembered: without an open pad the call does nothing, and a pad built later
    // starts with its own 15-pixel pen.
    if (auto* drawingPad = pad.getComponent())
        drawingPad->setBrushSize(size);
}

void SxDrawCanvasDialogComponent::buildDialog(juce::Component*, PointListVector strokes, SxImageAlphaByte* image,
                                              const juce::String& title)
{
    SxAppHost* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    auto* box = new SxInputCloseComponent("sxDrawCanvasDialogComponent"); // deletes itself on closing
    box->setComponentID("sxDrawCanvasDialogComponent");
    host->getAppComponent().addAndMakeVisible(box, -1);
    // Half the neighbour's edge minus half the box: with effectControlComponent.left at 1000, the
    // box runs from 100 to 900.
    sx::setBounds(*box, "((effectControlComponent.left) / 2) - (800 / 2), ((presetControlComponent.top) / 2) - "
                        "(396 / 2), left + 800, top + 396");
    overlay = box;

    SxRoundedComponentStyle style;
    style.name = "sxDrawCanvasDialogComponentBoxRounded";
    style.size = 4; // the kit's radius is whole pixels
    style.showHeader = true;
    style.shadow = true;
    auto* rounded = addOwned(*box, std::make_unique<SxRoundedComponent>(style));
    rounded->setComponentID(style.name);
    sx::setBounds(*rounded, "0, 0, left + parent.width, top + parent.height");

    auto* label = addOwned(*rounded, std::make_unique<juce::Label>("editorLabel", title));
    label->setComponentID("editorLabel");
    sx::setBounds(*label, "((parent.width) / 2) - (100 / 2), 30, left + 100, top + 25");
    label->setFont(juce::Font(16.0f));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setJustificationType(juce::Justification::centred);
    label->setInterceptsMouseClicks(false, false);

    auto* drawingPad = addOwned(*rounded, std::make_unique<SxDrawOnCanvasComponent>("signatureDrawnComponent", this));
    drawingPad->setComponentID("signatureDrawnComponent");
    sx::setBounds(*drawingPad, "50, 70, parent.width - 50, top + 250");
    // The bounds must be set before this, because setStrokes stretches the strokes to the pad's
    // current size.
    drawingPad->setStrokes(std::move(strokes));
    // Attaching stamps no strokes; the pad shows the image's pixels as they are, so the image
    // should already contain them.
    drawingPad->setImage(image);
    pad = drawingPad;

    applyButton = makeButton(*rounded, applyId, "Apply", true, 550, this);
    cancelButton = makeButton(*rounded, cancelId, "Cancel", false, 458, this);
    clearButton = makeButton(*rounded, clearId, "Clear", false, 258, this);
}

void SxDrawCanvasDialogComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void SxDrawCanvasDialogComponent::controlChanged(juce::Component* control)
{
    // closeOverlay nulls the pad, so a second click before the deferred deletion ends here.
    auto* drawingPad = pad.getComponent();
    if (control == nullptr || drawingPad == nullptr)
        return;
    const juce::String id = control->getComponentID();
    if (id == clearId)
    {
        drawingPad->clearDrawing();
    }
    else if (id == cancelId)
    {
        // Detached first, so that clearDrawing empties the strokes without whitening the owner's
        // image.
        drawingPad->setImage(nullptr);
        drawingPad->clearDrawing();
        closeOverlay();
    }
    else if (id == applyId)
    {
        // The pad lets go of the image before the owner reacts. The callback runs before
        // closeOverlay, so getPad still answers inside it.
        drawingPad->setImage(nullptr);
        if (callback != nullptr)
            callback->drawingApplied(this, drawingPad->strokes);
        closeOverlay();
    }
}

void SxDrawCanvasDialogComponent::closeOverlay()
{
    auto* box = getOverlay();
    if (box == nullptr)
        return;
    // The clicked button is inside the overlay: it goes once the framework's click has returned.
    box->setVisible(false);
    // The lambda captures no dialog, only a safe pointer: the dialog may be destroyed first, and
    // an overlay already deleted by then is skipped.
    juce::Component::SafePointer<juce::Component> doomed(box);
    juce::MessageManager::callAsync(
        [doomed]
        {
            if (auto* gone = dynamic_cast<SxInputCloseComponent*>(doomed.getComponent()))
                gone->inputAttemptOutsideModal();
        });
    overlay = nullptr;
    pad = nullptr;
    applyButton = cancelButton = clearButton = nullptr;
}
