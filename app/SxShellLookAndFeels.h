#pragma once
// The application shell's looks: tooltips, pop-up menus, the menu bar and bubbles, the alert sound
// and alert boxes,
// and the splitter bar between the layer list and the effect controls. Message thread only.
#include "widgets/SxLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application component's look (and so of its whole tree unless a widget sets its own). */
class SxMainLookAndFeel : public SxMenusWithinWindow<juce::LookAndFeel_V2>
{
public:
    /** Beeps only while the application shows a modal overlay. */
    void playAlertSound() override;

    /** The tooltip text: left-justified 13-point bold in `colour`, lines balanced within 300. */
    static juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour);
    /** The text layout's size plus 8 each way. */
    static juce::Rectangle<int> getTooltipSize(const juce::String& text);

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow) override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         juce::MenuBarComponent& menuBar) override;

    /** Saturation x1.3 with focus (x0.9 without), then the contrasting colour by 0.2 when down or
        0.1 when over. */
    static juce::Colour createBaseColour(juce::Colour colour, bool hasFocus, bool isOver, bool isDown);

    /** A rounded box, square where a side is flat, filled with a glossy vertical gradient of
        `baseColour` and outlined half-black `strokeWidth` wide. Nothing for a box not wider and
        higher than 1.1 x the stroke. */
    static void drawShinyButtonShape(juce::Graphics& g, float x, float y, float w, float h, float maxCornerSize,
                                     juce::Colour baseColour, float strokeWidth, bool flatOnLeft, bool flatOnRight,
                                     bool flatOnTop, bool flatOnBottom);
};

/** The main window's look: its menu bar, the menus that drop from it, and bubbles. */
class SxMainWindowLookAndFeel : public SxMenusWithinWindow<juce::LookAndFeel_V2>
{
public:
    void drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         juce::MenuBarComponent& menuBar) override;
};

/** The application's default look: the framework's own, but with the alert boxes' icon inside the
    box beside the text instead of cut by its top and left edges. */
class SxAlertLookAndFeel : public SxMenusWithinWindow<juce::LookAndFeel_V4>
{
public:
    /** Where the icon of an alert of that size goes: within the space the box keeps for it. */
    static juce::Rectangle<int> alertIconArea(juce::Rectangle<int> bounds);

    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
};

/** The bar between the layer list and the effect controls; dragging it lays the column out again
    through `onMoved`. */
class GenericAppComponentStretchableLayoutResizerBar : public juce::StretchableLayoutResizerBar
{
public:
    GenericAppComponentStretchableLayoutResizerBar(juce::StretchableLayoutManager* layout, int itemIndex,
                                                   bool isBarVertical)
        : juce::StretchableLayoutResizerBar(layout, itemIndex, isBarVertical)
    {
    }

    /** Called after a drag moved the bar (the application component lays itself out). */
    std::function<void()> onMoved;

    /** The gradient art stretched over the bar and the grip dot centred near its top. */
    void paint(juce::Graphics& g) override;
    void hasBeenMoved() override;
};
