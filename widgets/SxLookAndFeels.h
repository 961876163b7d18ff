#pragma once
// The kit's own drawing of sliders, combo boxes with their pop-up menus and value bubbles, and
// scroll bars. Each class overrides a few drawing operations of the framework's V2 look and leaves
// the rest to it. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

/** Sliders: a thin teal-and-grey track with a round grey thumb; no text box. */
/** The kit's caption text: 12-point plain, near white. Button captions, slider and segment-row
    captions and the tab-name bubble all use it. */
juce::Font sxCaptionFont();
juce::Colour sxCaptionColour();

/** Gives the label the caption font and colour. */
void sxStyleCaption(juce::Label& label);

/** A row's caption: a label in the caption font and colour, left-justified, letting clicks through
    to the control beneath. */
std::unique_ptr<juce::Label> sxMakeCaptionLabel(const juce::String& name, const juce::String& text);

/** Where a pop-up menu opens: inside the window of the component it drops from, as a child of it,
    rather than in a window of its own. The framework closes a menu in a window of its own whenever
    the main window hears of a move or restack, and the window manager's late answer to the click
    that opened the menu is one; a menu inside the window is left open. The options' own parent
    when they name one; none (a window of its own) for a menu that drops from nothing. */
juce::Component* sxMenuParentWithinWindow(const juce::PopupMenu::Options& options);

/** A look whose pop-up menus open within their window (sxMenuParentWithinWindow): every look that
    draws menus derives from it, so none can drift back to a window of its own. */
template <typename Look> class SxMenusWithinWindow : public Look
{
public:
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options& options) override
    {
        return sxMenuParentWithinWindow(options);
    }
};

class SxSliderLookAndFeel : public juce::LookAndFeel_V2
{
public:
    SxSliderLookAndFeel();

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
    void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    /** Rotary sliders in the kit's colours: a grey ring with the value arc in teal and a grey knob
        with a light pointer. */
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    /** Above, below, left or right of the thumb. */
    int getSliderPopupPlacement(juce::Slider&) override;

    // Further drawings for sliders that want them; this look does not use them itself.

    /** The thumb picture at a third of its size, centred on the slider position (horizontal: at the
        slider's vertical centre; vertical: at its horizontal centre). */
    void drawSmallLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    juce::Slider::SliderStyle);
    /** The pointer thumb picture at half its size, its corner at (position - r - 4, centre - r - 6)
        with r the framework's thumb radius - 2 (horizontal sliders; vertical ones mirror it). */
    void drawPointerLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                      juce::Slider&);
    /** A dark track r high with corners of radius 5, its value part shaded from 0xFF2C2C2C to
        0xFF343434 and the rest from 0xFFC8C8C8 to 0xFF646464 (top to bottom), outlined 0.5 pixel
        wide in 0x4C000000. Horizontal sliders only. */
    void drawDarkLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                        juce::Slider&);
};

/** A hue strip with two triangles pointing at the chosen hue. */
class SxHueSelectSliderLookAndFeel : public SxSliderLookAndFeel
{
public:
    SxHueSelectSliderLookAndFeel();

    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
    void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
};

/** Flat combo boxes, their pop-up menus (optionally each item in the font it names) and the value
    bubble. */
class SxComboBoxLookAndFeel : public SxMenusWithinWindow<juce::LookAndFeel_V2>
{
public:
    SxComboBoxLookAndFeel() = default;

    /** Set by the owning combo box: draw each menu item in the installed font it names. */
    bool mShowFontPreview = false;

    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow(juce::Graphics&, int width, int height, bool isScrollUpArrow) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isMouseButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    /** The font a menu item is drawn in: with the preview on, the installed font whose name equals
        `text` (ignoring case) at 15 points; otherwise, or when no font has that name, the menu
        font. Either is limited to `itemHeight` / 1.3. */
    juce::Font fontForItem(const juce::String& text, int itemHeight);
};

/** Scroll bars of the kit's scroller: no buttons drawn, a rounded thumb with a faint shade, and no
    bar at all unless the owner sets a thickness. */
class SxScrollerLookAndFeel : public juce::LookAndFeel_V2
{
public:
    SxScrollerLookAndFeel() = default;

    void drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                             bool isScrollbarVertical, bool isHighlighted, bool isDown) override;
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize(juce::ScrollBar&) override;
};

/** The one process-wide slider look, created on the first call; it lives until the framework
    shuts down (after every slider has gone). Message thread only. */
SxSliderLookAndFeel* getSharedSliderLookAndFeel();
