#pragma once
// The kit's colour control: a swatch button that opens a colour selector in a pop-over, writes the
// chosen colour into a bound 4-byte colour of its owner and then tells the owner. Colours are
// packed as SxPixel values: alpha bits 0-7, red 8-15, green 16-23, blue 24-31. Message thread only.
#include "widgets/SxCallOutBox.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxPanelComponent.h"

#include <cstdint>
#include <functional>

/** The swatch and its pop-over. Plain mode: the bare selector in a call-out box pointing at the
    swatch, run modally (the click returns once the box has closed; changes reach the owner from
    inside that loop). Dialog mode: the selector in a "Select Color" panel with a "Done" button,
    inside a call-out box when the application is wider than 320 pixels, else covering it. */
class SxColorPicker : public juce::Button,
                      public SxUpdateComponent,
                      public juce::ChangeListener,
                      public juce::Button::Listener,
                      public SxControlChangedCallback,
                      public juce::KeyListener
{
public:
    /** `colour` is the colour shown; `frameColour` opaque black draws a single frame. `unused` is
        stored only. */
    SxColorPicker(const juce::String& name, juce::Colour colour, juce::Colour frameColour, bool unused,
                  bool dialogMode);
    ~SxColorPicker() override;

    /** Told of picked colours; not owned, may be null. */
    void setColourPickerCallback(SxColorPickerCallback* callback) { mColourPickerCallback = callback; }
    /** The owner's colour, written on every change made in the selector; not owned, may be null. */
    void setColourValue(std::uint32_t* value) { mColourValue = value; }
    std::uint32_t* getColourValue() const { return mColourValue; }

    /** Shows `packedColour` (ignored while inactive) without telling anybody. */
    void setColour(std::uint32_t packedColour);
    /** The selector's colour with its real alpha. */
    std::uint32_t getColour() const;
    /** While inactive the picker ignores clicks, changes and setColour, and is drawn dim grey. */
    void setActive(bool active);
    bool isActive() const { return mActive; }
    /** Whether the alpha channel is edited and reported (the selector shows its alpha slider). */
    virtual void setAlphaAllowed(bool allowed);
    bool isAlphaAllowed() const { return mAlphaAllowed; }
    void setNotifyOnChange(bool notify) { mNotifyOnChange = notify; }
    void setNotifyOnClose(bool notify) { mNotifyOnClose = notify; }
    bool mNotifyOnOpen = false;

    juce::Colour getShownColour() const { return mColour; }
    SxColorSelector& getColourSelector() { return *mColourSelector; }
    /** The open pop-over, or null. */
    SxCallOutBox* getCallOutBox() const { return mCallOutBox.get(); }
    /** The open "Select Color" panel, or null. */
    SxDialogPanelComponent* getDialogPanel() const { return mDialogPanel.get(); }
    juce::ImageButton* getDoneButton() const { return mDoneButton.get(); }
    bool isPanelInCallOut() const { return mPanelInCallOut; }

    /** Bound colour as an SxPixel value from a framework colour (exact bytes). */
    static std::uint32_t packColour(juce::Colour colour);
    static juce::Colour unpackColour(std::uint32_t packed);

    void update() override;
    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buttonClicked(juce::Button* button) override;
    void controlChanged(juce::Component* control) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Button::keyPressed;

protected:
    // The transparent picker reuses these with its own opening and reporting.
    void open();
    void openDialogPanel();
    void closeDialog();
    void report(juce::Colour colour);
    juce::Rectangle<int> targetAreaIn(juce::Component& space) const;
    /** Replaces the selector with one made with these framework flags, keeping its colour. */
    void makeSelector(int flags);
    /** Takes the selector out of whatever pop-over holds it (the selector outlives them). */
    void detachSelector();
    /** Runs `tellOwner` for a change that came from the selector. The owner may delete this picker
        there: the selector is then still broadcasting, so its deletion waits for the message loop. */
    void tellOwnerOfSelectorChange(const std::function<void()>& tellOwner);

    SxColorPickerCallback* mColourPickerCallback = nullptr;
    std::uint32_t* mColourValue = nullptr;
    bool mActive = true;
    bool mDialogMode;
    bool mNotifyOnChange = true;
    bool mNotifyOnClose = false;
    bool mPanelInCallOut = false;
    bool mUnusedFlag;
    bool mAlphaAllowed = false;
    bool mInSelectorChange = false;
    juce::Colour mColour;
    juce::Colour mFrameColour;
    // Lives as long as the picker; each opening moves it into the new pop-over. Declared first
    // so that it outlives the pop-overs that hold it.
    std::unique_ptr<SxColorSelector> mColourSelector;
    std::unique_ptr<SxDialogPanelComponent> mDialogPanel;
    std::unique_ptr<juce::ImageButton> mDoneButton;
    std::unique_ptr<juce::Label> mDoneLabel;
    std::unique_ptr<SxCallOutBox> mCallOutBox;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SxColorPicker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxColorPicker)
};

/** A caption and a picker in one row, bound to an owner's colour. */
class SxLabelColorPicker : public SxComponent, public juce::Button::Listener, public SxColorPickerCallback
{
public:
    /** Row height 35 (60 when large: a 50 x 50 chooser). `colourValue` is not owned; null binds
        nothing. */
    SxLabelColorPicker(const juce::String& name, const juce::String& caption, std::uint32_t* colourValue, bool large,
                       bool dialogMode);
    ~SxLabelColorPicker() override;

    /** Told after a colour different from the bound one was written; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }

    SxColorPicker& getColourPicker() { return *mColourPicker; }
    juce::Label& getLabel() { return *mLabel; }

    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;
    void update() override;
    void buttonClicked(juce::Button* button) override;

private:
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::uint32_t* mColourValue;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<SxColorPicker> mColourPicker;
};

/** A picker filling the component, bound to an owner's colour, without a caption. */
class SxColorPickerStandAlone : public SxComponent, public juce::Button::Listener, public SxColorPickerCallback
{
public:
    SxColorPickerStandAlone(const juce::String& name, const juce::String& unusedCaption, std::uint32_t* colourValue,
                            bool dialogMode);
    ~SxColorPickerStandAlone() override;

    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    void setColourPointer(std::uint32_t* colourValue) { mColourValue = colourValue; }
    SxColorPicker& getColourPicker() { return *mColourPicker; }

    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;
    void update() override;
    void buttonClicked(juce::Button* button) override;

private:
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    std::uint32_t* mColourValue;
    std::unique_ptr<SxColorPicker> mColourPicker;
};
