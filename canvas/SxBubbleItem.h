#pragma once
// A speech bubble placed on the canvas: a fun item whose picture is a bubble shape with a short
// text drawn into a copy of it, in a chosen system font, colour and alignment, the font shrunk
// until the text fits the bubble's text area. Its editor holds a text field, a font list, a
// colour picker, a date button and an alignment switch. Message thread only.
#include "canvas/SxFunItem.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"
#include "widgets/SxCallbacks.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SegmentController;
class SxColorPicker;
class SxComboBox;
class SxThreeImageButton;

/** The date as the date button types it: month-day-year without leading zeros ("3-5-2016"). */
juce::String bubbleDateText(const juce::Time& when);

/** Draws a font list's pop-up menu with each entry in the system typeface of its name (matched
    without regard to case; the default font when none matches), no taller than the entry
    height / 1.3. Everything else as LookAndFeel_V2 draws it. */
class SxBubbleLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    /** The system font whose typeface name equals `name` ignoring case, else the default font. */
    static juce::Font fontNamed(const juce::String& name);

private:
    juce::Optional<juce::Font> itemFont;
};

class SxBubbleItem : public SxFunItem,
                     public juce::ComboBox::Listener,
                     public SxColorPickerCallback,
                     public juce::Button::Listener,
                     public SegmentControllerCallback,
                     public juce::TextEditor::Listener
{
public:
    /** The phrases a new bubble starts with, one chosen at random. */
    static const juce::StringArray& startPhrases();
    /** Component ID of the editor's close button. */
    static constexpr const char* closeButtonId = "sxQuorvelintFunCloseButton";
    /** The text's largest and smallest font heights; each step is 0.95 of the last. */
    static constexpr int largestFontHeight = 225;
    static constexpr int smallestFontHeight = 8;

    /** Default values, all system fonts, a random font and phrase, and the font list. */
    SxBubbleItem();
    ~SxBubbleItem() override;

    SxImageRgbaBytes* mTextImage = nullptr; ///< the bubble with its text drawn in; owned
    int mFontIndex = 0;                     ///< into mFonts; saved as "currentSelectedFont"
    int mAlignmentMode = 1;                 ///< 0 left, 1 centre, 2 right
    SxPixel mTextColor{255, 0, 0, 0};       ///< opaque black; its alpha is not drawn
    juce::String mText;
    /** Where the text goes, in the bubble picture's pixels; set by the owner. Unset: no room. */
    SxRect mTextArea;
    // The editor's controls, owned by the editor panel; null until fillEditor.
    juce::TextEditor* mTextEditor = nullptr;
    SxColorPicker* mColorPicker = nullptr;
    SxThreeImageButton* mDateButton = nullptr;
    SegmentController* mAlignmentControl = nullptr;
    juce::Button* mCloseButton = nullptr;
    /** The font list; owned by the item, shown in the editor. */
    std::unique_ptr<SxComboBox> mFontComboBox;
    juce::Array<juce::Font> mFonts;

    /** The fun item's copy and editor, then alignment, text area and a clone of the text picture.
        Text, font and colour stay the copy's own. */
    void copyFrom(const SxFunItem& other) override;
    std::unique_ptr<SxFunItem> createInstance() const override;
    juce::Point<int> getEditorSize() const override { return {340, 330}; }
    void fillEditor(SxComponent* content) override;
    /** 200 x the view's brush scale high; as wide as the picture's aspect ratio, or square. */
    SxPoint getDefaultSize() override;
    /** The date button types today's date; the close button closes the editor. */
    void editorButtonClicked(juce::Button* button) override;
    /** Opens the editor, drawing the text first when it has not been drawn. */
    void itemClicked(const juce::MouseEvent& e) override;
    void loadItem(const SxPropertySet& set, const LayerPersistOptions& options) override;
    void saveItem(SxPropertySet& set, const LayerPersistOptions& options) const override;
    juce::String getTypeName() const override { return "BubbleItem"; }
    /** The text picture when there is one, else the bubble picture. */
    SxImageRgbaBytes* getImage() const override { return mTextImage != nullptr ? mTextImage : mImage; }

    /** Extension point for subclasses; nothing here. */
    virtual void reservedHookC() {}
    /** Shows mAlignmentMode on the alignment switch. */
    virtual void updateAlignmentControl();
    /** Draws the text into a copy of the bubble picture (mTextImage) at the largest font height
        at which nothing is left out; no text when none fits. Asks the application to render the
        item's region. */
    virtual void renderText();
    /** Pushes the item's values into the editor's controls. */
    virtual void updateEditorControls();
    /** Updates the controls, tells editorDidClose and takes the editor off the screen. */
    virtual void closeEditor();

    // Notifications of the editor's controls.
    void comboBoxChanged(juce::ComboBox* box) override;
    void colourPicked(SxColorPicker* picker, std::uint32_t colour) override;
    void segmentChanged(int index, juce::Component* controller) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void buttonClicked(juce::Button* button) override;

    /** The font of mFontIndex, or the default font outside the list. */
    juce::Font currentFont() const;

protected:
    void releaseEditor() override;

private:
    void chooseRandomFontIndex();
    void applyEditorFont();
};
