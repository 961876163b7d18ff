/*
 * Draws a text into a copy of a bubble picture and runs the editor that changes it. The control
 * callbacks store a new value in the item and call renderText, which replaces mTextImage and asks
 * the host to draw the item's region. updateEditorControls carries values the other way, from the
 * item's fields into the controls. The control pointers are null while no editor is built, so each
 * use of them is guarded, and loading or drawing works without an editor.
 */
#include "canvas/SxBubbleItem.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SystemRandom.h"
#include "widgets/SegmentController.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxButtons.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxComponent.h"
#include "widgets/SxFittedText.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

#include <cmath>

namespace
{
using SxKitColours::captionWhite;
// Fixed height for the text field, independent of the height that renderText finds for the bubble.
constexpr float editorFontHeight = 40.0f;

/** An icon over a control: stretched into the bounds, letting clicks through. Owned by `parent`. */
void addIcon(SxComponent& parent, const juce::String& artName, juce::Rectangle<int> bounds)
{
    auto* icon = new SxImageComponent({});
    icon->setImage(getInterfaceArt(artName), juce::RectanglePlacement::stretchToFit);
    icon->setInterceptsMouseClicks(false, false);
    parent.addAndMakeVisible(icon, -1);
    icon->setBounds(bounds);
}

/** A w x h rectangle centred at the relative point (rx, ry) of `area`. */
juce::Rectangle<int> centredIn(juce::Rectangle<int> area, float rx, float ry, int w, int h)
{
    // For the date button (134, 201, 59, 25) and a 25 x 20 icon at (0.5, 0.5), the centre is
    // (163.5, 213.5) and the result starts at (151, 204), as lround takes 203.5 up.
    const float cx = (float)area.getX() + rx * (float)area.getWidth();
    const float cy = (float)area.getY() + ry * (float)area.getHeight();
    return {(int)std::lround(cx - (float)w / 2), (int)std::lround(cy - (float)h / 2), w, h};
}

juce::Label* addCaption(SxComponent& parent, const juce::String& name, const juce::String& text,
                        juce::Rectangle<int> bounds)
{
    auto* label = new juce::Label(name, text);
    label->setFont(juce::Font(12.0f, juce::Font::plain));
    label->setColour(juce::Label::textColourId, captionWhite);
    label->setJustificationType(juce::Justification::centredLeft);
    label->setInterceptsMouseClicks(false, false);
    parent.addAndMakeVisible(label, -1);
    label->setBounds(bounds);
    return label;
}

// A missing key reads as 0. Clamping comes before the callers' cast to uint8_t, so 300 becomes 255
// instead of wrapping to 44.
int byteValue(const SxPropertySet& set, const char* key)
{
    return juce::jlimit(0, 255, set.getIntValue(key, 0));
}

/** All system fonts, made on first use and kept for the process. */
const juce::Array<juce::Font>& sharedSystemFonts()
{
    // The font search runs once, because fontNamed needs this list for each menu entry drawn.
    static const juce::Array<juce::Font> fonts = []
    {
        juce::Array<juce::Font> all;
        juce::Font::findFonts(all);
        return all;
    }();
    return fonts;
}
} // namespace

juce::String bubbleDateText(const juce::Time& when)
{
    // juce::Time counts months from 0, so March arrives as 2 and is printed as 3.
    return juce::String::formatted("%d-%d-%d", when.getMonth() + 1, when.getDayOfMonth(), when.getYear());
}

//==================================================================================================
// SxBubbleLookAndFeel

juce::Font SxBubbleLookAndFeel::fontNamed(const juce::String& name)
{
    for (const auto& font : sharedSystemFonts())
        if (font.getTypefaceName().equalsIgnoreCase(name))
            return font;
    return juce::Font();
}

void SxBubbleLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The base draws the item and shrinks any font taller than the item height / 1.3.
    itemFont = fontNamed(text);
    // The base asks getPopupMenuFont for its font while drawing, which is how itemFont reaches it.
    // The reset afterwards gives calls outside a draw the ordinary menu font again.
    LookAndFeel_V2::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                      shortcutKeyText, icon, textColour);
    itemFont.reset();
}

juce::Font SxBubbleLookAndFeel::getPopupMenuFont()
{
    return itemFont.hasValue() ? *itemFont : LookAndFeel_V2::getPopupMenuFont();
}

//==================================================================================================
// SxBubbleItem

const juce::StringArray& SxBubbleItem::startPhrases()
{
    // The constructor picks an index from 0 to 7, so the number of phrases and that range must
    // change together.
    static const juce::StringArray phrases{"Aha!", "Yes!", "Huh?", "Hey", "Hi", "Whats Up?", "Cool Beans", "Sup?"};
    return phrases;
}

SxBubbleItem::SxBubbleItem()
{
    mImage = nullptr;
    juce::Font::findFonts(mFonts);
    chooseRandomFontIndex();
    // JUCE keeps item ID 0 for "nothing selected", so font index i gets ID i + 1 and
    // comboBoxChanged subtracts the 1 again.
    mFontComboBox = std::make_unique<SxComboBox>("textFontComboBox", 250, true);
    for (int i = 0; i < mFonts.size(); ++i)
        mFontComboBox->addItem(mFonts.getReference(i).getTypefaceName(), i + 1);
    mFontComboBox->setSelectedId(mFontIndex + 1, juce::dontSendNotification);
    // A draw of 0.5 gives index 4, "Hi". The clamp keeps a draw of 1.0, which would give 8, inside
    // the list.
    mText = startPhrases()[juce::jlimit(0, 7, (int)(systemRandomFloat() * 8))];
}

SxBubbleItem::~SxBubbleItem()
{
    // The font list must leave the panel before it is destroyed below, so the editor is let go
    // first.
    releaseEditor();
    if (mTextImage != nullptr)
        mTextImage->release();
    mFontComboBox.reset();
}

void SxBubbleItem::releaseEditor()
{
    // The panel deletes its children; the font list is the item's own.
    if (mFontComboBox != nullptr)
    {
        mFontComboBox->removeListener(this);
        if (auto* parent = mFontComboBox->getParentComponent())
            parent->removeChildComponent(mFontComboBox.get());
    }
    // These controls belong to the panel, so they are forgotten here rather than deleted. Null
    // pointers make later updates skip them.
    mTextEditor = nullptr;
    mColorPicker = nullptr;
    mDateButton = nullptr;
    mAlignmentControl = nullptr;
    mCloseButton = nullptr;
    SxFunItem::releaseEditor();
}

void SxBubbleItem::chooseRandomFontIndex()
{
    // Scaling by size - 1 keeps even a draw of 1.0 on a valid index. With no fonts the index is 0
    // and currentFont falls back to the default font.
    mFontIndex = mFonts.isEmpty() ? 0 : (int)(systemRandomFloat() * (float)(mFonts.size() - 1));
}

juce::Font SxBubbleItem::currentFont() const
{
    return juce::isPositiveAndBelow(mFontIndex, mFonts.size()) ? mFonts[mFontIndex] : juce::Font();
}

void SxBubbleItem::copyFrom(const SxFunItem& other)
{
    SxFunItem::copyFrom(other);
    const auto* bubble = dynamic_cast<const SxBubbleItem*>(&other);
    // Another kind of item shares only the base values. Copying onto itself must stop here too, or
    // the text picture would be released before it is cloned.
    if (bubble == nullptr || bubble == this)
        return;
    mAlignmentMode = bubble->mAlignmentMode;
    mTextArea = bubble->mTextArea;
    if (mTextImage != nullptr)
        mTextImage->release();
    // Each item releases its own text picture, so the copy needs a clone and not the same pointer.
    mTextImage = bubble->mTextImage != nullptr ? bubble->mTextImage->clone() : nullptr;
}

std::unique_ptr<SxFunItem> SxBubbleItem::createInstance() const
{
    return std::make_unique<SxBubbleItem>();
}

void SxBubbleItem::fillEditor(SxComponent* content)
{
    if (content == nullptr)
        return;
    auto* text = new juce::TextEditor("SxBubbleItemTextEditor");
    text->setComponentID("SxBubbleItemTextEditor");
    text->setMultiLine(true, true);
    text->setReturnKeyStartsNewLine(true);
    text->setTextToShowWhenEmpty("Bubble Text....", juce::Colour(105, 105, 105));
    // Filled without a change message and before the listener is added, so building the editor
    // does not count as typing.
    text->setText(mText, false);
    text->addListener(this);
    content->addAndMakeVisible(text, -1);
    text->setBounds(8, 10, 304, 176);
    mTextEditor = text;

    auto* bar = new SxImageComponent({});
    bar->setImage(getInterfaceArt("ui_butn-bar"), juce::RectanglePlacement::stretchToFit);
    content->addAndMakeVisible(bar, -1);
    bar->setBounds(0, 194, 320, 44);

    addCaption(*content, "textFontLabel", "Text Font : ", {5, 245, 72, 17});
    // Only lent to the panel: the item still owns the list, and releaseEditor has to take it out
    // again.
    content->addAndMakeVisible(mFontComboBox.get(), -1);
    mFontComboBox->setBounds(74, 240, 240, 26);
    mFontComboBox->addListener(this);

    addCaption(*content, "SxLabelColorPickerLabel", "Text Color : ", {5, 205, 80, 17});
    auto* picker =
        new SxColorPicker("SxBubbleItemColorPicker", juce::Colours::white, juce::Colours::white, false, false);
    picker->setColourPickerCallback(this);
    content->addAndMakeVisible(picker, -1);
    picker->setBounds(74, 201, 26, 25);
    mColorPicker = picker;

    auto* date = new SxThreeImageButton("SxBubbleItemDateButton", {}, false);
    date->addListener(this);
    content->addAndMakeVisible(date, -1);
    date->setBounds(134, 201, 59, 25);
    mDateButton = date;
    addIcon(*content, "butn_calender", centredIn(date->getBounds(), 0.5f, 0.5f, 25, 20));

    // Three segments stand for alignment modes 0, 1 and 2 in that order, and segmentChanged stores
    // the index unchanged. Their titles are blank because the icons added below lie over them.
    auto* alignment = new SegmentController(true);
    alignment->setName("componentSegController");
    alignment->setComponentID("componentSegController");
    alignment->setBounds(223, 200, 95, 27);
    for (int i = 0; i < 3; ++i)
        alignment->addSegments(" ", 1);
    alignment->buildSegments();
    alignment->setSegmentCallback(this);
    content->addAndMakeVisible(alignment, -1);
    mAlignmentControl = alignment;
    const auto switchArea = alignment->getBounds();
    // The fractions put one icon near the middle of each third. The first centre is 223 + 0.16 *
    // 95 = 238.2, so that icon starts at x = 230.
    addIcon(*content, "align_left", centredIn(switchArea, 0.16f, 0.52f, 16, 16));
    addIcon(*content, "align_center", centredIn(switchArea, 0.48f, 0.52f, 16, 16));
    addIcon(*content, "align_right", centredIn(switchArea, 0.82f, 0.52f, 16, 16));

    // The close button sits in the frame's title bar, right of the (empty) title.
    if (mEditorPanel != nullptr)
    {
        auto* close = new SxImageButton(closeButtonId);
        close->setComponentID(closeButtonId);
        const juce::Image art = getInterfaceArt("butn_close");
        // One picture serves all three states, told apart by opacity: 1.0 normal, 0.8 under the
        // mouse, 0.6 pressed.
        close->setImages(false, true, true, art, 1.0f, {}, art, 0.8f, {}, art, 0.6f, {});
        close->addListener(this);
        mEditorPanel->addAndMakeVisible(close, -1);
        close->setBounds(getEditorSize().x - 30, 2, 23, 23);
        mCloseButton = close;
    }

    chooseRandomFontIndex();
    updateEditorControls();
    // The switch starts on its first segment; show the item's alignment from the start.
    updateAlignmentControl();
}

// At brush scale 0.5 the height is 100, and a 300 x 150 picture gives 200 x 100. The height check
// also prevents a division by zero.
SxPoint SxBubbleItem::getDefaultSize()
{
    const float h = 200.0f * (mDocument != nullptr ? mDocument->getBrushScale() : 1.0f);
    if (mImage == nullptr || mImage->height <= 0)
        return {h, h};
    return {h * (float)mImage->width / (float)mImage->height, h};
}

void SxBubbleItem::editorButtonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    if (button == mDateButton && mTextEditor != nullptr)
    {
        // The insertion is reported as a text change, so mText and the bubble follow through
        // textEditorTextChanged.
        mTextEditor->insertTextAtCaret(bubbleDateText(juce::Time::getCurrentTime()));
        mTextEditor->repaint();
    }
    else if (button->getComponentID() == closeButtonId)
        closeEditor();
}

void SxBubbleItem::itemClicked(const juce::MouseEvent&)
{
    updateAlignmentControl();
    // getImage would show the bubble without its text until a text picture exists, so one is made
    // before the editor opens.
    if (mTextImage == nullptr)
        renderText();
    runEditorBox();
}

void SxBubbleItem::loadItem(const SxPropertySet& set, const LayerPersistOptions& options)
{
    SxFunItem::loadItem(set, options);
    // Not checked against the font list here; currentFont handles an index outside it.
    mFontIndex = set.getIntValue("currentSelectedFont", 0);
    const int alignment = set.getIntValue("alignmentMode", 0);
    // A stored value outside 0 to 2, such as 7, becomes centred, while a missing key reads as 0,
    // left.
    mAlignmentMode = alignment >= 0 && alignment <= 2 ? alignment : 1;
    // Without a stored text the item keeps its present one, such as the random start phrase.
    mText = set.getValue("text", mText);
    mTextColor.r = (uint8_t)byteValue(set, "textColorRed");
    mTextColor.g = (uint8_t)byteValue(set, "textColorGreen");
    mTextColor.b = (uint8_t)byteValue(set, "textColorBlue");
    mTextColor.a = (uint8_t)byteValue(set, "textColorAlpha");
    updateEditorControls();
    refresh();
}

void SxBubbleItem::saveItem(SxPropertySet& set, const LayerPersistOptions& options) const
{
    SxFunItem::saveItem(set, options);
    // This is a position in the list of installed fonts, so it names the same font only where that
    // list is the same.
    set.setInt("currentSelectedFont", mFontIndex);
    set.setInt("alignmentMode", mAlignmentMode);
    set.setString("text", mText);
    set.setInt("textColorRed", mTextColor.r);
    set.setInt("textColorGreen", mTextColor.g);
    set.setInt("textColorBlue", mTextColor.b);
    set.setInt("textColorAlpha", mTextColor.a);
}

void SxBubbleItem::updateAlignmentControl()
{
    // The clamp comes before the unsigned cast, which would turn -1 into a huge index.
    if (mAlignmentControl != nullptr)
        mAlignmentControl->setSelectedIndex((unsigned int)juce::jlimit(0, 2, mAlignmentMode));
}

void SxBubbleItem::renderText()
{
    // The old picture goes first, so without a bubble picture no outdated text stays on show.
    if (mTextImage != nullptr)
        mTextImage->release();
    mTextImage = nullptr;
    if (mImage == nullptr)
        return;

    juce::Image picture = mImage->createJuceImage();
    {
        // The inner block ends the Graphics object before the finished picture is read into
        // mTextImage.
        juce::Graphics g(picture);
        const juce::Justification justification = mAlignmentMode == 0   ? juce::Justification::topLeft
                                                  : mAlignmentMode == 2 ? juce::Justification::topRight
                                                                        : juce::Justification::centredTop;
        juce::Font font = currentFont();
        g.setOpacity(1.0f);
        g.setColour(juce::Colour(mTextColor.r, mTextColor.g, mTextColor.b));

        // Both edges count as inside: left 10 and right 109 give a width of 100. The 5% margin
        // then leaves a box 90 wide starting at 15.
        const float w = (float)(int)(mTextArea.right - mTextArea.left + 1);
        const float h = (float)(int)(mTextArea.bottom - mTextArea.top + 1);
        if (!mTextArea.isUnset() && w > 0 && h > 0)
        {
            const juce::Rectangle<float> box(mTextArea.left + 0.05f * w, mTextArea.top + 0.05f * h, 0.9f * w, 0.9f * h);
            // Heights run 225, 213, 202, 191 and so on. Truncation lowers each by at least 1, so
            // the loop ends.
            for (int height = largestFontHeight; height >= smallestFontHeight; height = (int)(height * 0.95f))
            {
                font.setHeight((float)height);
                juce::GlyphArrangement glyphs;
                // Zero means that the whole text found room; only then is it drawn, and the search
                // stops at this largest height.
                if (layOutFittedText(glyphs, mText, font, box, justification, 8, 1.0f, 0.85f * (float)height) == 0)
                {
                    glyphs.draw(g);
                    break;
                }
            }
        }
    }
    mTextImage = new SxImageRgbaBytes(picture);
    if (auto* host = SxAppHost::getInstance())
        host->renderRegionNow(getBoundingBox(), false);
}

void SxBubbleItem::applyEditorFont()
{
    if (mTextEditor == nullptr)
        return;
    const juce::Font font = currentFont().withHeight(editorFontHeight);
    // The second argument also makes this the font for text typed later.
    mTextEditor->applyFontToAllText(font, true);
}

void SxBubbleItem::updateEditorControls()
{
    if (mColorPicker != nullptr)
    {
        mColorPicker->setColour(mTextColor.toPacked());
        mColorPicker->repaint();
    }
    // The asynchronous message reaches comboBoxChanged after this method has returned, not in the
    // middle of it.
    if (mFontComboBox != nullptr)
        mFontComboBox->setSelectedId(mFontIndex + 1, juce::sendNotificationAsync);
    if (mTextEditor != nullptr)
    {
        // JUCE ignores a setText that changes nothing, which ends the round trip between this call
        // and textEditorTextChanged.
        mTextEditor->setText(mText, true);
        applyEditorFont();
    }
}

void SxBubbleItem::closeEditor()
{
    refresh();
    updateEditorControls();
    if (mCallOutBox != nullptr)
    {
        // Ends the modal loop of runEditorBox, which then tells editorDidClose.
        mCallOutBox->dismiss();
        return;
    }
    // Without a call-out box there is no modal loop to report the closing, so it is reported here.
    // The return above keeps it from being reported twice.
    editorDidClose();
    if (mEditorPanel != nullptr)
        if (auto* parent = mEditorPanel->getParentComponent())
            parent->removeChildComponent(mEditorPanel.get());
}

void SxBubbleItem::comboBoxChanged(juce::ComboBox* box)
{
    if (box != mFontComboBox.get())
        return;
    // With nothing selected the ID is 0 and the index -1, for which currentFont gives the default
    // font.
    mFontIndex = box->getSelectedId() - 1;
    applyEditorFont();
    renderText();
}

void SxBubbleItem::colourPicked(SxColorPicker*, std::uint32_t colour)
{
    const SxPixel picked = SxPixel::fromPacked(colour);
    // An unchanged colour stops here, so a picker that reports the colour set by
    // updateEditorControls cannot start another round.
    if (picked.a == mTextColor.a && picked.r == mTextColor.r && picked.g == mTextColor.g && picked.b == mTextColor.b)
        return;
    mTextColor = picked;
    updateEditorControls();
    renderText();
}

void SxBubbleItem::segmentChanged(int index, juce::Component* controller)
{
    if (controller == mAlignmentControl)
        mAlignmentMode = index;
    renderText();
}

void SxBubbleItem::textEditorTextChanged(juce::TextEditor& editor)
{
    // Line breaks are dropped, so "ab", Return, "cd" is stored as "abcd". updateEditorControls
    // then writes the joined text back into the field.
    mText = editor.getText().removeCharacters("\r\n");
    renderText();
    refresh();
    updateEditorControls();
}

void SxBubbleItem::buttonClicked(juce::Button* button)
{
    editorButtonClicked(button);
}
