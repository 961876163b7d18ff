/*
 * Paints menus, menu bars, tooltips, bubbles, alert boxes and a divider bar in place of the
 * framework's own drawing. The framework calls the overrides with a graphics context and the sizes
 * to fill. Menu items of both menu looks go through one shared function, and null or set pointers
 * choose where they differ: SxMainLookAndFeel takes its highlight and text from colour IDs,
 * SxMainWindowLookAndFeel passes fixed greys. Tooltips are measured and painted from one text
 * layout, so the box and its text stay in step.
 */
#include "app/SxShellLookAndFeels.h"

#include "app/GenericAppComponent.h"
#include "widgets/SxInterfaceArt.h"

namespace
{
// With a component, colours set on it win over the look-and-feel's; without one only the
// look-and-feel is asked.
const juce::Colour menuTextColour(juce::LookAndFeel& lookAndFeel, const juce::Component* component = nullptr)
{
    return component != nullptr ? component->findColour(juce::PopupMenu::textColourId)
                                : lookAndFeel.findColour(juce::PopupMenu::textColourId);
}

/** The item drawing both looks share. `highlightFill`: null fills the colour ID inset by one
    pixel, else the whole item in that colour. `fixedText`: when not null, the text colour always. */
void drawShellMenuItem(juce::LookAndFeel_V2& lookAndFeel, juce::Graphics& g, const juce::Rectangle<int>& area,
                       bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                       const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon,
                       const juce::Colour* textColour, const juce::Colour* highlightFill, const juce::Colour* fixedText)
{
    // Only the area's size is read. Drawing starts at 0, 0, so the graphics origin must already be
    // the item's top left corner.
    const int width = area.getWidth();
    const int height = area.getHeight();
    const float halfH = (float)height * 0.5f;

    if (isSeparator)
    {
        // A faint dark line with a lighter one a pixel below reads as a groove. Both are
        // translucent, so they suit any background; an item 10 high gets them at y 5 and 6.
        const float left = 5.5f, right = (float)width - 5.5f;
        g.setColour(juce::Colour(0x33000000));
        g.drawLine(left, halfH, right, halfH);
        g.setColour(juce::Colour(0x66ffffff));
        g.drawLine(left, halfH + 1.0f, right, halfH + 1.0f);
        return;
    }

    // The later choice wins: the colour ID, then the item's own colour, then fixedText. A
    // highlight without highlightFill replaces even these with the highlighted text colour.
    juce::Colour colour = textColour != nullptr ? *textColour : lookAndFeel.findColour(juce::PopupMenu::textColourId);
    if (fixedText != nullptr)
        colour = *fixedText;
    if (isHighlighted)
    {
        if (highlightFill != nullptr)
        {
            g.setColour(*highlightFill);
            g.fillRect(0, 0, width, height);
        }
        else
        {
            g.setColour(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect(1, 1, width - 2, height - 2);
            colour = lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId);
        }
    }
    // The opacity has to follow setColour, which would reset it. No colour is set after this, so
    // the 0.3 of an inactive item also dims its tick, text, shortcut and arrow, but not the
    // highlight already filled.
    g.setColour(colour);
    if (!isActive)
        g.setOpacity(0.3f);

    auto font = lookAndFeel.getPopupMenuFont();
    // Caps the font so that it fits the row: an item 26 high allows at most 20. A smaller font
    // stays as it is.
    if (font.getHeight() > (float)height / 1.3f)
        font.setHeight((float)height / 1.3f);
    g.setFont(font);

    // The left column is kept even with no icon or tick, so the texts of equally high items line
    // up. A height of 24 gives a column of 30 and an icon area of 24 by 18.
    const int leftBorder = (height * 5) / 4;
    const auto iconArea = juce::Rectangle<float>(0.0f, 0.0f, (float)leftBorder, (float)height).reduced(3.0f);
    if (icon != nullptr)
    {
        // An icon takes the place of the tick, so a ticked item with an icon shows only the icon.
        // Small icons keep their size; larger ones shrink to fit.
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const auto tick = lookAndFeel.getTickShape(1.0f);
        const float fontHeight = font.getHeight();
        // The tick keeps its proportions inside a box as high as the font and centred on the row;
        // with a column of 30 the box runs from x 2 to 28.
        g.fillPath(tick, tick.getTransformToScaleToFit(2.0f, halfH - fontHeight * 0.5f, (float)leftBorder - 4.0f,
                                                       fontHeight, true));
    }

    // One line only: a long text is first squeezed to as little as 0.7 of its width, then
    // shortened.
    g.drawFittedText(text, leftBorder, 0, width - leftBorder - 4, height, juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        // Derived from the capped font, so the shortcut shrinks with the row: a font of 16 gives
        // 12. It shares the text's strip but is set against the right, ending 8 pixels from the
        // edge.
        auto shortcutFont = font.withHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, leftBorder, 0, width - leftBorder - 8, height, juce::Justification::centredRight,
                   true);
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the menu font before the cap above, so a low row does not shrink
        // it. With an ascent of 15 it is 9 high and 5.4 wide; in an item 200 by 24 it starts at x
        // 185.6.
        const float arrowH = 0.6f * lookAndFeel.getPopupMenuFont().getAscent();
        const float x = (float)width - (float)height * 0.6f;
        juce::Path arrow;
        arrow.addTriangle(x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath(arrow);
    }
}
} // namespace

// Silent unless the application component exists and is showing its modal overlay.
void SxMainLookAndFeel::playAlertSound()
{
    auto* app = GenericAppComponent::getInstance();
    if (app != nullptr && app->isModalOverlayShown())
        juce::LookAndFeel_V2::playAlertSound();
}

// Shared by getTooltipSize and drawTooltip, so a change of font or wrapping reaches both. Lines
// are broken to similar lengths, none wider than 300; the colour has no effect on the size.
juce::TextLayout SxMainLookAndFeel::layoutTooltipText(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::left);
    attributed.append(text, juce::Font(13.0f, juce::Font::bold), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(attributed, 300.0f);
    return layout;
}

juce::Rectangle<int> SxMainLookAndFeel::getTooltipSize(const juce::String& text)
{
    // Any colour does for measuring. The 8 extra pixels are the margins around the text, which
    // drawTooltip starts at 4, 3; the fraction is cut off, so a layout 100.6 wide gives 108.
    const auto layout = layoutTooltipText(text, juce::Colours::black);
    return {(int)(layout.getWidth() + 8.0f), (int)(layout.getHeight() + 8.0f)};
}

// The half of the parent area that holds the pointer decides the side. In an area from 0 to 1000,
// a tip 100 wide starts at 424 for a pointer at 400, but at 488 for one at 600, ending 12 pixels
// left of it. The last step moves a tip that still sticks out back inside.
juce::Rectangle<int> SxMainLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto size = getTooltipSize(tipText);
    const int w = size.getWidth(), h = size.getHeight();
    // Below and to the right of the pointer, flipped to stay inside the parent area.
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin(parentArea);
}

void SxMainLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setOpacity(1.0f);
    g.fillAll(juce::Colour(66, 66, 66));
    g.setColour(juce::Colours::white);
    g.drawRect(0, 0, width, height, 1);
    layoutTooltipText(text, juce::Colours::white).draw(g, {4.0f, 3.0f, (float)width, (float)height});
}

void SxMainLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto background = findColour(juce::PopupMenu::backgroundColourId);
    g.fillAll(background);
    // Every third row (0, 3, 6 ...) gets a pale blue tint. It is blended into the background
    // colour first, so the stripes follow whatever colour the menu is given.
    g.setColour(background.overlaidWith(juce::Colour(0x2badd8e6)));
    for (int y = 0; y < height; y += 3)
        g.fillRect(0, y, width, 1);
    g.setColour(menuTextColour(*this).withAlpha(0.6f));
    g.drawRect(0, 0, width, height);
}

void SxMainLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The two nulls select the inset highlight from the colour IDs and let an item's own text
    // colour count.
    drawShellMenuItem(*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                      icon, textColour, nullptr, nullptr);
}

void SxMainLookAndFeel::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    juce::LookAndFeel_V2::drawPopupMenuUpDownArrow(g, width, height, isScrollUpArrow);
}

void SxMainLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                              juce::MenuBarComponent& menuBar)
{
    const auto baseColour =
        createBaseColour(menuBar.findColour(juce::PopupMenu::backgroundColourId), false, false, false);
    // The shape starts 4 pixels left of the bar and ends 4 beyond it, so its side outlines fall
    // outside: a bar 800 wide is drawn from -4 to 804. A disabled bar gets the plain colour
    // without gloss.
    if (menuBar.isEnabled())
        drawShinyButtonShape(g, -4.0f, 0.0f, (float)width + 8.0f, (float)height, 0.0f, baseColour, 0.4f, true, true,
                             true, true);
    else
        g.fillAll(baseColour);
}

void SxMainLookAndFeel::drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex,
                                        const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                        bool isMouseOverBar, juce::MenuBarComponent& menuBar)
{
    // Tested first, so a disabled bar shows no highlight even under the mouse or with a menu open.
    // Colours are asked of the bar, so those set on it take effect.
    if (!menuBar.isEnabled())
    {
        g.setColour(menuBar.findColour(juce::PopupMenu::textColourId).withMultipliedAlpha(0.5f));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        g.fillAll(menuBar.findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.setColour(menuBar.findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(menuBar.findColour(juce::PopupMenu::textColourId));
    }
    g.setFont(getMenuBarFont(menuBar, itemIndex, itemText));
    g.drawFittedText(itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}

// Pressed wins over hovered when both are set. The contrast step darkens a light colour and
// lightens a dark one, so the change shows on either; focus raises the saturation, its absence
// lowers it slightly.
juce::Colour SxMainLookAndFeel::createBaseColour(juce::Colour colour, bool hasFocus, bool isOver, bool isDown)
{
    const auto base = colour.withMultipliedSaturation(hasFocus ? 1.3f : 0.9f);
    if (isDown)
        return base.contrasting(0.2f);
    if (isOver)
        return base.contrasting(0.1f);
    return base;
}

void SxMainLookAndFeel::drawShinyButtonShape(juce::Graphics& g, float x, float y, float w, float h, float maxCornerSize,
                                             juce::Colour baseColour, float strokeWidth, bool flatOnLeft,
                                             bool flatOnRight, bool flatOnTop, bool flatOnBottom)
{
    // A shape hardly larger than its own outline is skipped; with a stroke of 0.4 the limit is
    // 0.44 in either direction.
    if (w <= strokeWidth * 1.1f || h <= strokeWidth * 1.1f)
        return;
    // The radius never passes half a side: 10 asked for on a height of 12 becomes 6. A corner is
    // rounded only when neither side meeting there is flat, so flatOnLeft alone squares both left
    // corners.
    const float corner = juce::jmin(maxCornerSize, w * 0.5f, h * 0.5f);
    juce::Path outline;
    outline.addRoundedRectangle(x, y, w, h, corner, corner, !(flatOnLeft || flatOnTop), !(flatOnRight || flatOnTop),
                                !(flatOnLeft || flatOnBottom), !(flatOnRight || flatOnBottom));

    juce::ColourGradient gradient(baseColour, 0.0f, y, baseColour.overlaidWith(juce::Colour(0x070000ff)), 0.0f, y + h,
                                  false);
    // Two stops almost at one place make a sharp edge halfway down, from a whitened upper half to
    // a faintly blue lower one. That edge gives the gloss; moving the stops apart would blur it.
    gradient.addColour(0.5, baseColour.overlaidWith(juce::Colour(0x33ffffff)));
    gradient.addColour(0.51, baseColour.overlaidWith(juce::Colour(0x110000ff)));
    g.setGradientFill(gradient);
    g.fillPath(outline);
    g.setColour(juce::Colour(0x80000000));
    g.strokePath(outline, juce::PathStrokeType(strokeWidth));
}

void SxMainWindowLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble,
                                         const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    // The arrow's base is at most 15 and at most a fifth of either side, so small bubbles keep a
    // slim one: a body of 200 by 40 gives 8.
    const float arrowBase = juce::jmin(15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);
    juce::Path path;
    // The second rectangle is the limit the arrow may reach into. Joining the body with one pixel
    // at the tip makes it just large enough to hold the tip, wherever that lies.
    path.addBubble(body.reduced(0.5f), body.getUnion(juce::Rectangle<float>(tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                   arrowBase);
    g.setColour(juce::Colour::greyLevel(0.23f));
    g.fillPath(path);
    // Stroked after the fill, which would otherwise cover the inner half of the outline.
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.strokePath(path, juce::PathStrokeType(2.0f));
}

void SxMainWindowLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setOpacity(1.0f);
    g.fillAll(juce::Colour(64, 64, 64));
}

void SxMainWindowLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    const juce::Colour highlight(94, 94, 94);
    const juce::Colour text245(245, 245, 245);
    // The fixed text colour overrides both an item's own colour and the highlighted one. The
    // pointers lead to locals, which is enough because the shared function uses them only during
    // the call.
    drawShellMenuItem(*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                      icon, textColour, &highlight, &text245);
}

void SxMainWindowLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                                    juce::MenuBarComponent& menuBar)
{
    // The bar looks the same enabled or not; only the item text shows the difference.
    g.setOpacity(1.0f);
    g.fillAll(juce::Colour(40, 40, 40));
}

void SxMainWindowLookAndFeel::drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex,
                                              const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                              bool isMouseOverBar, juce::MenuBarComponent& menuBar)
{
    if (!menuBar.isEnabled())
    {
        // The window is not the active one: dimmer, yet as easy to read on the dark bar.
        g.setColour(juce::Colour(180, 180, 180));
    }
    else
    {
        if (isMenuOpen || isMouseOverItem)
        {
            // The same grey as this look's menu background, so an open title matches the menu
            // below it.
            g.setColour(juce::Colour(64, 64, 64));
            g.fillRect(0, 0, width, height);
        }
        // Set after the fill, or the text would be drawn in the highlight's own grey.
        g.setColour(juce::Colour(245, 245, 245));
    }
    g.setFont(getMenuBarFont(menuBar, itemIndex, itemText));
    g.drawFittedText(itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}

// For bounds starting at 1, 1 the icon covers 15 to 71 across and 27 to 83 down, which keeps it
// clear of the text at 81.
juce::Rectangle<int> SxAlertLookAndFeel::alertIconArea(juce::Rectangle<int> bounds)
{
    // The box keeps 80 pixels left of its text for the icon, and the text starts 30 down.
    return {bounds.getX() + 14, bounds.getY() + 26, 56, 56};
}

void SxAlertLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    const float cornerSize = 4.0f;
    // The outline goes first and the body, one pixel smaller on each side, covers its inner part.
    // The clip then keeps the icon and the text off the remaining rim.
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), cornerSize, 2.0f);
    const auto bounds = alert.getLocalBounds().reduced(1);
    g.reduceClipRegion(bounds);
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds.toFloat(), cornerSize);

    constexpr int iconSpace = 80;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = alertIconArea(bounds).toFloat();
        juce::Path icon;
        // The question mark and blue-green disc are the defaults for any type that is neither a
        // warning nor information. Information changes just the letter; a warning changes letter,
        // shape and colour.
        juce::juce_wchar character = '?';
        juce::Colour colour = juce::Colour(0xff00b0b9).withAlpha(0.4f);
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                             area.getBottom());
            icon = icon.createPathWithRoundedCorners(5.0f);
            colour = juce::Colour(0x66ff2a00);
        }
        else
        {
            if (type == juce::MessageBoxIconType::InfoIcon)
                character = 'i';
            icon.addEllipse(area);
        }
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText({area.getHeight() * 0.9f, juce::Font::bold}, juce::String::charToString(character),
                             area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred,
                             false);
        // The character's outline joins the same path as the shape. With even-odd filling the
        // overlap becomes a hole, so the box's background shows through as the character; with
        // non-zero winding it could vanish into the solid shape.
        glyphs.createPath(icon);
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour);
        g.fillPath(icon);
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // Without an icon the text moves back to the left edge. The layout arrives with its lines
    // already broken, so it is only placed here.
    const int textLeft = type != juce::MessageBoxIconType::NoIcon ? iconSpace : 0;
    textLayout.draw(g, juce::Rectangle<int>(bounds.getX() + textLeft, 30, bounds.getWidth(),
                                            bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                           .toFloat());
}

void GenericAppComponentStretchableLayoutResizerBar::paint(juce::Graphics& g)
{
    // Decoded once: the art is kept by the framework's image cache for the life of the process.
    const juce::Image gradient = getInterfaceArt("tab_breaker_bar_gradient");
    // Each image is checked by itself, so one that cannot be loaded leaves out only its own part.
    // The gradient is stretched over the whole bar, and the dot goes on top, 6 pixels wide and
    // centred: in a bar 100 wide it covers 47 to 53.
    const juce::Image dot = getInterfaceArt("tab_breaker_bar_dot");
    if (gradient.isValid())
        g.drawImage(gradient, 0, 0, getWidth(), getHeight(), 0, 0, gradient.getWidth(), gradient.getHeight());
    if (dot.isValid())
        g.drawImage(dot, getWidth() / 2 - 3, 1, 6, 6, 0, 0, dot.getWidth(), dot.getHeight());
}

void GenericAppComponentStretchableLayoutResizerBar::hasBeenMoved()
{
    // The callback replaces the framework's handling, which lays out the parent again, so a
    // callback has to see to that layout itself.
    if (onMoved)
        onMoved();
    else
        juce::StretchableLayoutResizerBar::hasBeenMoved();
}
