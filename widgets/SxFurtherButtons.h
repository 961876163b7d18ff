#pragma once
// Small controls of the kit's catalogue: a press-and-hold image button that reports to the
// application, a caption button with a right-pointing arrow, a holder that shows one or two tool
// controls on a divider picture, and a captioned combo box row. Message thread only.
#include "widgets/SxButtons.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxLabel.h"

#include <memory>
#include <vector>

/** An image button that tells the application component (SxControlChangedCallback) when it is
    pressed, released, and left by the mouse while pressed; the application reads isPressed. The
    owner gives the pictures with setImages. A disabled button reports nothing. */
class SxOriginalButton : public SxImageButton
{
public:
    explicit SxOriginalButton(const juce::String& name);

    /** True from a press of the enabled button until its release. */
    bool isPressed() const { return mPressed; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    /** Dragging off the button while pressed counts as leaving it (told once per leaving). */
    void mouseDrag(const juce::MouseEvent& event) override;
    void update() override {}

private:
    void tellApplication();

    bool mLeftWhilePressed = false;
};

/** A caption button with a 12 x 14 arrow 5 pixels from its right edge; the caption is gold and
    ends clear of the arrow. Pressed or selected, the arrow is the down picture; disabled, it is
    drawn at half opacity. */
class SxRightArrowThreeImageButton : public SxThreeImageButton
{
public:
    SxRightArrowThreeImageButton(const juce::String& name, const juce::String& caption);

    /** Where the arrow is drawn in a button of that size. */
    static juce::Rectangle<int> arrowArea(int buttonWidth, int buttonHeight, const juce::Image& arrow);

    juce::Image mArrowImage;
    juce::Image mArrowDownImage;

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};

/** A 50-pixel row: a caption over a divider picture that carries one or two tool controls. */
class SxToolHoldingComponent : public SxComponent
{
public:
    /** Takes the controls over. Without a first control the row stays empty, without a layout
        (a second control given alone is dropped). */
    SxToolHoldingComponent(const juce::String& name, const juce::String& caption,
                           std::unique_ptr<juce::Component> firstTool, std::unique_ptr<juce::Component> secondTool);
    ~SxToolHoldingComponent() override;

    /** Does nothing; subclasses that change their tools re-place them here. */
    virtual void refreshTools() {}

    int getNumTools() const { return (int)mTools.size(); }
    juce::Component* getTool(int index) const;
    /** The divider picture that carries the tools, or null for an empty row. */
    SxImageComponent* getDivider() const { return mDivider.get(); }

private:
    std::unique_ptr<juce::Label> mCaption;
    std::unique_ptr<SxImageComponent> mDivider;
    std::vector<std::unique_ptr<juce::Component>> mTools;
};

/** A 20-pixel row: a caption and a combo box from just after the caption's text to the row's right
    edge. Every change of the box goes to the callback. */
class SxLabelComboBox : public SxComponent, public juce::ComboBox::Listener
{
public:
    /** `callback` is not owned; null tells nobody. maxPopupHeight: the pop-up list's height limit
        (-1: the framework's own). */
    SxLabelComboBox(const juce::String& name, const juce::String& caption, SxComboBoxCallback* callback,
                    int maxPopupHeight);
    ~SxLabelComboBox() override;

    virtual void addItem(const juce::String& text, int itemId);
    /** Selects the item and notifies (asynchronously) when the selection changes; `notification`
        is not used. */
    virtual void setSelectedId(int itemId, juce::NotificationType notification);
    /** -1 when the box's text matches no item. */
    virtual int getSelectedItemIndex();

    SxComboBox& getComboBox() { return *mComboBox; }
    SxLabel& getCaptionLabel() { return *mCaption; }

    void comboBoxChanged(juce::ComboBox* comboBox) override;

private:
    SxComboBoxCallback* mComboBoxCallback;
    std::unique_ptr<SxLabel> mCaption;
    std::unique_ptr<SxComboBox> mComboBox;
};
