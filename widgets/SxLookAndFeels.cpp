/*
 * Paints the kit's sliders, combo boxes, pop-up menus, value bubbles and scroll bars over the
 * framework's V2 look, and supplies the caption styling, the parent for menus and one shared
 * slider look. For a slider the framework calls drawLinearSlider, which fills the background and
 * then makes virtual calls for the track and the thumb; the hue look replaces those two steps and
 * the thumb radius. Menu items get their font from fontForItem, which searches a list of installed
 * fonts that is read once and kept. The shared look is created on the first request, and its
 * pointer is cleared when the framework deletes it.
 */
#include "widgets/SxLookAndFeels.h"

#include "widgets/SxInterfaceArt.h"

namespace
{
// True for the two single-value styles only. Bars, rotary styles and the two- and three-value
// styles give false, so the thumb drawings that test it paint nothing for them.
bool isLinearStyle(juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical;
}

/** The thumb picture shrunk by `reduction`, centred on the slider position (horizontal: at the
    slider's vertical centre; vertical: at its horizontal centre), at the context's opacity. */
void drawCentredThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                      juce::Slider::SliderStyle style, float reduction)
{
    if (!isLinearStyle(style))
        return;
    const auto thumb = getInterfaceArt("sliderThumb");
    // The reduction is a divisor and must not be 0. With a 40 by 40 picture, a reduction of 2 and
    // a horizontal slider at y 0, height 30 and position 100, the thumb is 20 by 20 with its
    // corner at (90, 5).
    const float w = (float)thumb.getWidth() / reduction;
    const float h = (float)thumb.getHeight() / reduction;
    const float cx = style == juce::Slider::LinearHorizontal ? sliderPos : (float)x + (float)width / 2.0f;
    const float cy = style == juce::Slider::LinearHorizontal ? (float)y + (float)height / 2.0f : sliderPos;
    g.drawImage(thumb, {cx - w / 2.0f, cy - h / 2.0f, w, h});
}

// Installed font names, read once: asking the system on every menu item would be slow.
const juce::StringArray& installedFontNames()
{
    // Filled on the first call and kept until the process ends, so a font installed later is not
    // found until the program restarts. The returned reference stays valid just as long.
    static const juce::StringArray names = juce::Font::findAllTypefaceNames();
    return names;
}
} // namespace

//==============================================================================
SxSliderLookAndFeel::SxSliderLookAndFeel()
{
    // Set on the look rather than on a component: a colour selector using this look finds white
    // for its labels unless it has a colour of its own.
    setColour(juce::ColourSelector::labelTextColourId, juce::Colour(0xffffffff));
}

// Paints in layers: background fill, track, thumb. The last two are virtual calls, so a derived
// look changes the picture by overriding them and keeps this order.
void SxSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    // In the bar styles the bar itself shows the value, with no separate thumb, so the V2 drawing
    // does the whole job. Without the return, the fill below would cover it.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        juce::LookAndFeel_V2::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));
    drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

// Strokes two arcs along the same circle, the full range and then the part up to the current
// angle, so the value colour covers the start of the grey ring. Knob and pointer go on last.
// Angles are radians, clockwise from the top.
void SxSliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(3.0f);
    // The shorter side sets the radius, so the dial stays round in an oblong box: 80 by 60 becomes
    // 74 by 54 after the margin, giving 27. With a radius of 3 or less nothing is drawn.
    const float radius = juce::jmin(bounds.getWidth(), bounds.getHeight()) / 2.0f;
    if (radius <= 3.0f)
        return;
    const auto centre = bounds.getCentre();
    // Linear between the two ends: a start of 4, an end of 8 and a proportion of 0.25 give 5
    // radians.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();

    juce::Path track, value;
    // The stroke is 2 wide and reaches 1 pixel to either side of the arc, so pulling the arc in by
    // 1.5 keeps the ring's outer edge half a pixel inside the radius.
    track.addCentredArc(centre.x, centre.y, radius - 1.5f, radius - 1.5f, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    value.addCentredArc(centre.x, centre.y, radius - 1.5f, radius - 1.5f, 0.0f, rotaryStartAngle, angle, true);
    const juce::PathStrokeType stroke(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(juce::Colour(enabled ? 0xffa8adb0 : 0xff73787a));
    g.strokePath(track, stroke);
    g.setColour(juce::Colour(enabled ? 0xff4fc3d4 : 0xff1c7083));
    g.strokePath(value, stroke);

    // For a radius of 27 the knob's radius is 21, which leaves a gap inside the ring. The pointer
    // then runs from 7.35 to 19 pixels from the centre, stopping short of the knob's edge.
    const float knob = radius - 6.0f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff6a6d70), centre.x, centre.y - knob,
                                           juce::Colour(0xff45484b), centre.x, centre.y + knob, false));
    g.fillEllipse(juce::Rectangle<float>(knob * 2.0f, knob * 2.0f).withCentre(centre));
    g.setColour(juce::Colour(0xff2a2c2e));
    g.drawEllipse(juce::Rectangle<float>(knob * 2.0f, knob * 2.0f).withCentre(centre), 1.0f);
    const auto tip = centre.getPointOnCircumference(knob - 2.0f, angle);
    const auto base = centre.getPointOnCircumference(knob * 0.35f, angle);
    g.setColour(juce::Colour(0xfffafafa));
    g.drawLine({base, tip}, 2.0f);
}

void SxSliderLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, float, float, juce::Slider::SliderStyle style,
                                                     juce::Slider& slider)
{
    // The qualified call uses the V2 radius even where a derived look overrides
    // getSliderThumbRadius, so such an override does not change this track. Half of r is how far
    // the track runs past each end of the given area.
    const float r = (float)(juce::LookAndFeel_V2::getSliderThumbRadius(slider) - 2);
    const float e = r / 2.0f;
    const bool enabled = slider.isEnabled();
    const juce::Colour valueColour(enabled ? 0xff4fc3d4 : 0xff1c7083);
    const juce::Colour restColour(enabled ? 0xffa8adb0 : 0xff73787a);

    if (slider.isHorizontal())
    {
        const float top = (float)y + (float)height / 2.0f - 2.0f;
        const float left = (float)x - e;
        const float right = (float)(x + width) + e;
        // With x 10, width 100 and r 6, the track runs from 7 to 113 and a position of 50 splits
        // it at 53. The limit keeps both parts from getting a negative width when the position
        // lies near or beyond an end.
        const float split = juce::jlimit(left, right, sliderPos + e);
        g.setColour(restColour);
        g.fillRoundedRectangle(split, top, right - split, 2.0f, 1.0f);
        g.setColour(valueColour);
        g.fillRoundedRectangle(left, top, split - left, 2.0f, 1.0f);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        // A vertical track is r wide and has the value colour along its whole length; it is not
        // split at the position, which only the thumb shows.
        const float left = (float)x + ((float)width - r) / 2.0f;
        g.setColour(valueColour);
        g.fillRoundedRectangle(left, (float)y - e, r, (float)height + 2.0f * e, 2.0f);
    }
}

void SxSliderLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Must come before the picture is drawn: images are painted at the context's current opacity,
    // which is how a disabled slider gets its half-faded thumb.
    g.setOpacity(slider.isEnabled() ? 1.0f : 0.5f);
    drawCentredThumb(g, x, y, width, height, sliderPos, style, 2.0f);
}

void SxSliderLookAndFeel::drawSmallLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, juce::Slider::SliderStyle style)
{
    // Sets no opacity, unlike drawLinearSliderThumb, so the thumb takes whatever the context
    // holds; a caller that wants it faded sets that first.
    drawCentredThumb(g, x, y, width, height, sliderPos, style, 3.0f);
}

void SxSliderLookAndFeel::drawPointerLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, juce::Slider& slider)
{
    if (!isLinearStyle(slider.getSliderStyle()))
        return;
    const auto thumb = getInterfaceArt("sliderPointerThumb");
    const float r = (float)(juce::LookAndFeel_V2::getSliderThumbRadius(slider) - 2);
    const float w = (float)thumb.getWidth() / 2.0f;
    const float h = (float)thumb.getHeight() / 2.0f;
    const bool horizontal = slider.isHorizontal();
    // The corner comes from fixed offsets, not from the picture's size: with r 6, y 0, height 30
    // and position 100, a horizontal slider puts it at (90, 3). For a vertical slider the two
    // coordinates swap roles, but the picture is not turned.
    const float position = horizontal ? sliderPos - r - 4.0f : (float)x + (float)width / 2.0f - r - 4.0f;
    const float across = horizontal ? (float)y + (float)height / 2.0f - r - 6.0f : sliderPos - r - 6.0f;
    g.drawImage(thumb, {position, across, w, h});
}

void SxSliderLookAndFeel::drawDarkLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                                         float sliderPos, juce::Slider& slider)
{
    if (!slider.isHorizontal())
        return;
    const float r = (float)(juce::LookAndFeel_V2::getSliderThumbRadius(slider) - 2);
    const float e = r / 2.0f;
    const float top = (float)y + ((float)height - r) / 2.0f;
    const float left = (float)x - e;
    const float right = (float)(x + width) + e;
    const float split = juce::jlimit(left, right, sliderPos + e);
    const juce::Rectangle<float> track(left, top, right - left, r);

    // Fills the whole rounded track but clips it to one part, so the outer corners stay round
    // while the join at the split is straight. The saved state undoes the clip; otherwise the
    // second part would be clipped to the first part's area as well.
    const auto shaded = [&](juce::Colour upper, juce::Colour lower, float from, float to)
    {
        // An empty part must be skipped: rounding its clip outwards could still leave a strip one
        // pixel wide at a fractional position.
        if (to <= from)
            return;
        juce::Graphics::ScopedSaveState keep(g);
        // Rounding outwards leaves no gap at the split. For a split of 53.4 the first clip ends at
        // 54 and the second starts at 53, so both cover that column and the part drawn later shows
        // there.
        g.reduceClipRegion(juce::Rectangle<float>(from, top, to - from, r).getSmallestIntegerContainer());
        g.setGradientFill(juce::ColourGradient(upper, 0.0f, top, lower, 0.0f, top + r, false));
        g.fillRoundedRectangle(track, 5.0f);
    };
    shaded(juce::Colour(0xff2c2c2c), juce::Colour(0xff343434), left, split);
    shaded(juce::Colour(0xffc8c8c8), juce::Colour(0xff646464), split, right);
    g.setColour(juce::Colour(0x4c000000));
    g.drawRoundedRectangle(track, 5.0f, 0.5f);
}

juce::Label* SxSliderLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The V2 look builds the label and only its font and justification are changed here. Ownership
    // passes to the slider that asked for it.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox(slider);
    label->setFont(juce::Font(11.0f, juce::Font::plain));
    label->setJustificationType(juce::Justification::centred);
    return label;
}

int SxSliderLookAndFeel::getSliderPopupPlacement(juce::Slider&)
{
    return juce::BubbleComponent::above | juce::BubbleComponent::below | juce::BubbleComponent::left |
           juce::BubbleComponent::right;
}

//==============================================================================
SxHueSelectSliderLookAndFeel::SxHueSelectSliderLookAndFeel()
{
    setColour(juce::ColourSelector::labelTextColourId, juce::Colour(0xffffffff));
}

int SxHueSelectSliderLookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    // Also the inset the framework gives a linear slider's travel at each end. It equals the 10
    // pixels by which drawLinearSliderBackground shrinks the strip, so change the two together.
    return 10;
}

void SxHueSelectSliderLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int, int, int, int, float, float,
                                                              float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    juce::ColourGradient hues(juce::Colours::red, 0.0f, 10.0f, juce::Colours::red, (float)slider.getWidth(),
                              (float)slider.getHeight() - 10.0f, false);
    // The two reds passed above only fix the gradient's line. They are dropped so that the 51
    // stops below define the colours: step 25, for example, is proportion 0.5, which is cyan.
    // Close stops are needed because blending straight from red to red would show no other hue.
    hues.clearColours();
    for (int i = 0; i <= 50; ++i)
    {
        const float proportion = (float)i * 0.02f;
        hues.addColour(proportion, juce::Colour::fromHSV(proportion, 1.0f, 1.0f, 1.0f));
    }
    g.setGradientFill(hues);
    g.fillRect(slider.getLocalBounds().reduced(10));
}

void SxHueSelectSliderLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height,
                                                         float sliderPos, float, float, juce::Slider::SliderStyle style,
                                                         juce::Slider& slider)
{
    if (!isLinearStyle(style))
        return;
    // The virtual radius of 10 gives 8, so each triangle is 16 wide and 8 deep. At position 100 on
    // a horizontal slider the bases span 92 to 108 on opposite edges and both tips sit at 100.
    const float s = (float)(getSliderThumbRadius(slider) - 2);
    const float p = sliderPos;
    juce::Path triangles;
    if (style == juce::Slider::LinearHorizontal)
    {
        const float top = (float)y;
        const float bottom = (float)slider.getHeight();
        triangles.addTriangle(p - s, top, p, top + s, p + s, top);
        triangles.addTriangle(p - s, bottom, p, bottom - s, p + s, bottom);
    }
    else
    {
        const float left = (float)x;
        const float right = (float)slider.getWidth();
        triangles.addTriangle(left, p - s, left + s, p, left, p + s);
        triangles.addTriangle(right, p - s, right - s, p, right, p + s);
    }
    juce::ignoreUnused(width, height);
    g.setColour(juce::Colour(0xbfffffff));
    g.fillPath(triangles);
    g.setColour(juce::Colour(0xbf000000));
    g.strokePath(triangles, juce::PathStrokeType(1.2f));
}

//==============================================================================
void SxComboBoxLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                       const juce::Rectangle<float>& body)
{
    juce::Path shape;
    // The union with a 1 by 1 box at the tip gives the shape room to reach the tip outside the
    // body. The arrow's base shrinks with small bubbles: a body of 60 by 20 gives the smallest of
    // 15, 12 and 4, so 4.
    shape.addBubble(body.reduced(0.5f), body.getUnion({tip.x, tip.y, 1.0f, 1.0f}), tip, 5.0f,
                    juce::jmin(15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    g.setColour(bubble.findColour(juce::BubbleComponent::backgroundColourId));
    g.fillPath(shape);
    g.setColour(juce::Colour(0xccffffff));
    g.strokePath(shape, juce::PathStrokeType(2.0f));
}

void SxComboBoxLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

juce::Font SxComboBoxLookAndFeel::getPopupMenuFont()
{
    return juce::Font(13.0f, juce::Font::plain);
}

juce::Font SxComboBoxLookAndFeel::fontForItem(const juce::String& text, int itemHeight)
{
    juce::Font font = getPopupMenuFont();
    if (mShowFontPreview)
    {
        // The font is created from the installed name, not from the item's text, whose case may
        // differ. An item that matches no name keeps the menu font.
        for (auto& name : installedFontNames())
        {
            if (name.equalsIgnoreCase(text))
            {
                font = juce::Font(name, 15.0f, juce::Font::plain);
                break;
            }
        }
    }
    // Leaves some air around the text: an item 18 high allows about 13.8, so the 15-point preview
    // font shrinks while the 13-point menu font stays as it is.
    const float maxHeight = (float)itemHeight / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight(maxHeight);
    return font;
}

void SxComboBoxLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                              const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // Two one-pixel lines, dark above light, look like a groove. In an item 10 high, 4 rows
        // are skipped and the lines fall on rows 4 and 5, counted from 0.
        auto r = area.reduced(5, 0);
        r.removeFromTop(r.getHeight() / 2 - 1);
        g.setColour(juce::Colour(0x33000000));
        g.fillRect(r.removeFromTop(1));
        g.setColour(juce::Colour(0x66ffffff));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    // An item's own colour wins over the look's text colour, but a highlighted item uses the
    // highlighted text colour in either case.
    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(0, 1);
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour);
    }
    // Comes after the highlight fill and after setColour: the fill keeps its full strength, while
    // the tick, arrow and text drawn later in the current colour are faded. A later setColour
    // would undo the fade.
    if (!isActive)
        g.setOpacity(0.3f);

    const auto font = fontForItem(text, area.getHeight());
    g.setFont(font);

    r = area.reduced(1);
    // Cut off even when there is neither icon nor tick, so the texts of all items line up. An item
    // 24 high leaves 22 rows, gives up 27 columns and has an icon area of 21 by 16.
    auto iconArea = r.removeFromLeft((r.getHeight() * 5) / 4).reduced(3).toFloat();
    if (icon != nullptr)
    {
        // An icon takes precedence over the tick. A large one is shrunk to fit, a small one is
        // never enlarged.
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }

    if (hasSubMenu)
    {
        // Measured from the menu font, not the item's preview font, so the arrows have the same
        // size throughout a menu. Taking the strip from r also keeps the text clear of the arrow.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float)r.removeFromRight((int)arrowH).getX();
        const auto halfH = (float)r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle(x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath(arrow);
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Derived from the item's font after the height limit, so the shortcut stays smaller than
        // the text beside it: 13 becomes 9.75.
        juce::Font shortcutFont(font);
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void SxComboBoxLookAndFeel::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto background = findColour(juce::PopupMenu::backgroundColourId);
    // Solid from the outer edge to the middle, then fading out towards the items. The fade ends at
    // the bottom for the upper arrow and at the top for the lower one, so items seem to slide
    // under the strip.
    g.setGradientFill(juce::ColourGradient(background, 0.0f, (float)height * 0.5f, background.withAlpha(0.0f), 0.0f,
                                           isScrollUpArrow ? (float)height : 0.0f, false));
    g.fillRect(0, 0, width, height);

    const float hw = (float)width * 0.5f;
    const float arrowW = (float)height * 0.3f;
    // In a strip 24 high, the upper arrow has its base at 14.4 and its tip at 7.2; the lower one
    // has them the other way round.
    const float y1 = (float)height * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = (float)height * (isScrollUpArrow ? 0.3f : 0.6f);
    juce::Path arrow;
    arrow.addTriangle(hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour(juce::Colour(0xff00ffff));
    g.fillPath(arrow);
}

void SxComboBoxLookAndFeel::drawComboBox(juce::Graphics& g, int, int, bool, int buttonX, int buttonY, int buttonW,
                                         int buttonH, juce::ComboBox& box)
{
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));
    // A disabled box shows its background without arrows.
    if (!box.isEnabled())
        return;

    const float bx = (float)buttonX, by = (float)buttonY, bw = (float)buttonW, bh = (float)buttonH;
    juce::Path arrows;
    // Two triangles set base to base with a gap between them. For a 20 by 20 button at (100, 0)
    // the upper tip is at (110, 5) with its base at y 9, the lower base is at y 11 and its tip at
    // (110, 15).
    arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.25f, bx + bw * 0.3f, by + bh * 0.45f, bx + bw * 0.7f,
                       by + bh * 0.45f);
    arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.3f, by + bh * 0.55f, bx + bw * 0.7f,
                       by + bh * 0.55f);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrows);
}

juce::Font SxComboBoxLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return juce::Font(13.0f, juce::Font::plain);
}

juce::Label* SxComboBoxLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // The combo box that asked for the label takes ownership of it.
    return new juce::Label();
}

void SxComboBoxLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Keeps the text off the arrows at the right: a box of 120 by 24 gets a label 99 wide that
    // ends at x 100.
    label.setBounds(1, 1, box.getWidth() + 3 - box.getHeight(), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

//==============================================================================
void SxScrollerLookAndFeel::drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool)
{
}

int SxScrollerLookAndFeel::getScrollbarButtonSize(juce::ScrollBar& bar)
{
    // This is the length for one button, based on the bar's thickness: a bar 10 thick gives 12.
    // That drawScrollbarButton paints nothing does not change this figure.
    return 2 + (bar.isVertical() ? bar.getWidth() : bar.getHeight());
}

int SxScrollerLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& bar)
{
    // Twice the thickness keeps a straight stretch between the thumb's round ends, however long
    // the scrolled content is.
    return 2 * juce::jmin(bar.getWidth(), bar.getHeight());
}

int SxScrollerLookAndFeel::getDefaultScrollbarWidth()
{
    return 0;
}

void SxScrollerLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                          bool isScrollbarVertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour(bar.findColour(juce::ScrollBar::backgroundColourId));
    g.fillRect(x, y, width, height);

    if (thumbSize <= 0)
        return;

    // Bars thicker than 15 pixels get a margin of 2 around the thumb, others 1. A vertical bar 20
    // wide with its thumb at 30 and 50 long draws it 16 wide, from 32 to 78, with ends of radius
    // 8.
    const int indent = juce::jmin(width, height) > 15 ? 1 : 0;
    const float j = (float)(indent + 1);
    juce::Path thumb;
    if (isScrollbarVertical)
    {
        const float w = (float)width - 2.0f * j;
        thumb.addRoundedRectangle((float)x + j, (float)thumbStart + j, w, (float)thumbSize - 2.0f * j, w / 2.0f);
    }
    else
    {
        const float h = (float)height - 2.0f * j;
        thumb.addRoundedRectangle((float)thumbStart + j, (float)y + j, (float)thumbSize - 2.0f * j, h, h / 2.0f);
    }

    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillPath(thumb);

    {
        // Limits the half-bar clip below to this block; without it the outline at the end would
        // appear on one half of the thumb only.
        juce::Graphics::ScopedSaveState state(g);
        const juce::Colour shade(0x10000000);
        if (isScrollbarVertical)
        {
            g.setGradientFill(juce::ColourGradient(shade, (float)x + (float)width * 0.6f, 0.0f,
                                                   juce::Colours::transparentBlack, (float)(x + width), 0.0f, false));
            // Only the far half is shaded, at full strength up to 60% of the width and fading from
            // there to the edge. Subtracting the halved width covers odd sizes: 15 is clipped from
            // 7 on, 8 wide.
            g.reduceClipRegion(x + width / 2, y, width - width / 2, height);
        }
        else
        {
            g.setGradientFill(juce::ColourGradient(shade, 0.0f, (float)y + (float)height * 0.6f,
                                                   juce::Colours::transparentBlack, 0.0f, (float)(y + height), false));
            g.reduceClipRegion(x, y + height / 2, width, height - height / 2);
        }
        g.fillPath(thumb);
    }

    g.setColour(juce::Colour(0x4c000000));
    g.strokePath(thumb, juce::PathStrokeType(0.4f));
}

//==============================================================================
namespace
{
// The shared slider look lives until the framework shuts down, after every slider has gone.
class SharedSliderLookAndFeel : public SxSliderLookAndFeel, private juce::DeletedAtShutdown
{
public:
    ~SharedSliderLookAndFeel() override;
};

SharedSliderLookAndFeel* sharedSliderLook = nullptr;

SharedSliderLookAndFeel::~SharedSliderLookAndFeel()
{
    // Cleared so that a call after the deletion creates a new look instead of returning a dangling
    // pointer.
    sharedSliderLook = nullptr;
}
} // namespace

SxSliderLookAndFeel* getSharedSliderLookAndFeel()
{
    // Created on demand rather than as a static object, so that it is not built before the
    // framework is running. Callers share it and must not delete it.
    if (sharedSliderLook == nullptr)
        sharedSliderLook = new SharedSliderLookAndFeel();
    return sharedSliderLook;
}

juce::Component* sxMenuParentWithinWindow(const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;
    auto* target = options.getTargetComponent();
    // A target that has no parent is its own top-level component, so the menu then opens inside
    // the target itself.
    return target != nullptr ? target->getTopLevelComponent() : nullptr;
}

juce::Font sxCaptionFont()
{
    return juce::Font(12.0f, juce::Font::plain);
}

juce::Colour sxCaptionColour()
{
    return juce::Colour(250, 250, 250);
}

void sxStyleCaption(juce::Label& label)
{
    label.setFont(sxCaptionFont());
    // Stored on the label itself, so it takes precedence over the colour of whatever look the
    // label uses.
    label.setColour(juce::Label::textColourId, sxCaptionColour());
}

std::unique_ptr<juce::Label> sxMakeCaptionLabel(const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>(name, text);
    sxStyleCaption(*label);
    label->setJustificationType(juce::Justification::centredLeft);
    // The first false lets clicks through the label, the second through any children it may have,
    // such as a text editor.
    label->setInterceptsMouseClicks(false, false);
    return label;
}
