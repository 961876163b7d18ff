#pragma once
// The modal paint editor: an 800 x 396 overlay over the application with a title, one drawing pad
// and the buttons Apply, Cancel and Clear. Apply hands the pad's strokes back to the owner.
#include "canvas/SxDrawOnCanvasComponent.h"
#include "widgets/SxCallbacks.h"

class SxDrawCanvasDialogComponent;
class SxInputCloseComponent;
class SxThreeImageButton;

/** Receives the strokes of the editor when the user applies them. */
class SxDrawCanvasDialogCallback
{
public:
    virtual ~SxDrawCanvasDialogCallback() = default;
    virtual void drawingApplied(SxDrawCanvasDialogComponent* dialog, PointListVector strokes) = 0;
};

/** The dialog object itself is never shown: buildDialog makes an overlay (added to the
    application component) that owns the pad and the buttons and deletes itself when it closes
    (Apply, Cancel or a click outside). The pad draws straight into the owner's image, so after
    Cancel that image still holds what was drawn; the owner redraws it from its own strokes.
    Message thread only. */
class SxDrawCanvasDialogComponent : public SxComponent,
                                    public juce::Button::Listener,
                                    public SxControlChangedCallback,
                                    public SxDrawOnCanvasComponentCallback
{
public:
    SxDrawCanvasDialogComponent(const juce::String& name, SxDrawCanvasDialogCallback* callback);
    /** Closes an editor that is still open. */
    ~SxDrawCanvasDialogComponent() override;

    /** The pad's pen size. */
    virtual void setBrushSize(float size);
    /** Opens the editor over the application showing these strokes and drawing into the image;
        `anchor` is not used. */
    virtual void buildDialog(juce::Component* anchor, PointListVector strokes, SxImageAlphaByte* image,
                             const juce::String& title);

    /** Valid from buildDialog until the overlay closes. */
    SxDrawOnCanvasComponent* getPad() const { return pad.getComponent(); }
    SxInputCloseComponent* getOverlay() const;
    SxThreeImageButton* getApplyButton() const { return applyButton.getComponent(); }
    SxThreeImageButton* getCancelButton() const { return cancelButton.getComponent(); }
    SxThreeImageButton* getClearButton() const { return clearButton.getComponent(); }

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override { controlChanged(button); }
    void controlChanged(juce::Component* control) override;
    void strokesChanged(SxDrawOnCanvasComponent*, PointListVector) override {}

private:
    void closeOverlay();

    SxDrawCanvasDialogCallback* callback;
    juce::Component::SafePointer<SxDrawOnCanvasComponent> pad;
    juce::Component::SafePointer<SxThreeImageButton> applyButton, cancelButton, clearButton;
    juce::Component::SafePointer<juce::Component> overlay;
};
