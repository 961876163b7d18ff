#pragma once
// The kit's dark drop-down list (a font chooser that shows the chosen name in its own typeface)
// and the colour selector placed in the colour pickers' pop-overs. Message thread only.
#include "widgets/SxComponent.h"
#include "widgets/SxLookAndFeels.h"

#include <memory>

/** A framework combo box with the kit's combo look, dark colours, a pop-up list no higher than a
    given height, and the selected item's text shown in the typeface of the same name. */
class SxComboBox : public juce::ComboBox, public SxUpdateComponent
{
public:
    /** maxPopupHeight: the pop-up list's height limit in pixels (-1: the screen's height minus
        24). fontPreview: draw each pop-up item in the typeface it names. */
    SxComboBox(const juce::String& name, int maxPopupHeight, bool fontPreview);
    ~SxComboBox() override;

    /** Shows item `itemId` with its text in the typeface (name and style) of that text at height
        17, and tells the listeners by `notification`. Selecting the shown item again does
        nothing. An unknown ID shows an empty text. Menu choices come through here too. */
    virtual void setSelectedId(int itemId, juce::NotificationType notification = juce::sendNotificationAsync);

    /** Opens the pop-up list under the box, limited to the maximum height. */
    void showPopup() override;

    void update() override {}

    int getMaxPopupHeight() const { return mMaxPopupHeight; }
    bool mFontPreview;
    SxComboBoxLookAndFeel& getComboLookAndFeel() { return *mLookAndFeel; }

    bool isPopupOpen() const { return mPopupOpen; }
    /** The open pop-up's window, or null. */
    juce::Component* getPopupWindow() const;

private:
    juce::Label* findTextLabel() const;

    int mMaxPopupHeight;
    int mLastSelectedId = 0;
    bool mPopupOpen = false;
    std::unique_ptr<SxComboBoxLookAndFeel> mLookAndFeel;
    // Bounds the pop-up's height: the menu is opened inside this transparent area.
    std::unique_ptr<juce::Component> mPopupArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SxComboBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxComboBox)
};

/** A framework colour selector whose red, green, blue and alpha sliders carry a 40 x 20 editable
    value box on the left and are named "Red", "Green", "Blue" and "Alpha". While the mouse is down
    in it (the colour field, the hue strip, a value slider) it holds the application's
    gatherUndoSnapshots token: a drag or a click is one undo step, ended once its last change has
    reached the listeners and passed the settings gate. */
class SxColorSelector : public juce::ColourSelector
{
public:
    SxColorSelector(int flags, int edgeGap, int gapAroundColourSpace);

    /** The four value sliders in the order red, green, blue, alpha (empty without sliders). */
    juce::Array<juce::Slider*> getValueSliders() const;

    ~SxColorSelector() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    /** Taken off the screen mid-gesture (its pop-over closed), the gesture ends: its release may
        never come. */
    void parentHierarchyChanged() override;

private:
    /** Lets the token go once the changes the settings gate holds have run. */
    void endGesture();

    std::shared_ptr<void> mGesture;
};
