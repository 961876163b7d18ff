/*
 * Paints the kit's panel slices and small controls into new ARGB images that start out
 * transparent. drawControlArt looks a name up in a table of painters and runs the one it finds, so
 * each successful call draws afresh. The title, body and footer painters share sliceShape, which
 * decides which corners of a slice are round, and then lay a smaller body over a dark edge. The
 * activity indicator has its own function outside the table.
 */
#include "widgets/SxControlArt.h"

#include <cmath>
#include <functional>
#include <map>

namespace
{
const juce::Colour panelEdge(24, 24, 24);
const juce::Colour panelBody(39, 39, 39);
const juce::Colour titleBody(45, 45, 45);
const juce::Colour wellFill(32, 32, 32);
const juce::Colour wellRim(25, 25, 25);
constexpr float panelCorner = 12.0f; // 6 pixels on screen

// A slice's place in its row; it sets the width and which sides run on into a neighbour.
enum class Cap
{
    left,
    middle,
    right
};

int capWidth(Cap cap)
{
    return cap == Cap::middle ? 118 : 52;
}

// The outer shape of a slice: a rounded rectangle that reaches past the slice's inner sides so that
// only the outer corners show.
juce::Path sliceShape(Cap cap, int width, int height, bool roundTop, bool roundBottom)
{
    // Must exceed the corner radius of 12, so that the unwanted corners fall wholly outside the
    // picture. A left slice 52 wide gets a shape from 0 to 92, whose right corners begin at 80,
    // well past the edge.
    const float extra = 40.0f;
    float x = 0.0f, w = (float)width;
    if (cap != Cap::left)
    {
        // Moving the left side out by 40 also needs 40 more width, or the right side would move
        // with it. A middle slice 118 wide ends up running from -40 to 158.
        x -= extra;
        w += extra;
    }
    if (cap != Cap::right)
        w += extra;
    // The same trick vertically: a 54 high title slice runs from 0 to 94, and a body slice that is
    // not a footer from -40 to 94, so its top and bottom stay open.
    const float top = roundTop ? 0.0f : -extra;
    const float bottom = roundBottom ? (float)height : (float)height + extra;
    juce::Path path;
    path.addRoundedRectangle(x, top, w, bottom - top, panelCorner);
    return path;
}

// Title bar slice: dark bar with rounded outer top corners, a near-black line on top and two
// lighter lines under it.
juce::Image drawTitleSlice(Cap cap)
{
    const int w = capWidth(cap), h = 54;
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    const auto outer = sliceShape(cap, w, h, true, false);
    g.reduceClipRegion(outer);
    g.fillAll(panelEdge);
    juce::Path body;
    // Two pixels in with a radius two smaller, which keeps the corners concentric. The edge colour
    // stays visible as a 2 pixel rim on the outer sides only, because the shape's other sides lie
    // outside the picture.
    body.addRoundedRectangle(outer.getBounds().reduced(2.0f), panelCorner - 2.0f);
    juce::Graphics::ScopedSaveState inside(g);
    // Clip regions only ever shrink, so the two highlight lines below are cut off at the body's
    // rounded corners instead of running over the rim.
    g.reduceClipRegion(body);
    g.fillAll(titleBody);
    g.setColour(juce::Colour(66, 66, 66));
    // Starts at 2 because the rim takes rows 0 and 1; the second line follows in rows 4 and 5.
    g.fillRect(0, 2, w, 2);
    g.setColour(juce::Colour(58, 58, 58));
    g.fillRect(0, 4, w, 2);
    return image;
}

// Body and footer slices: flat grey with a dark outer edge; the footer has a bottom line and
// rounded outer bottom corners.
juce::Image drawBodySlice(Cap cap, bool footer)
{
    const int w = capWidth(cap), h = 54;
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    const auto outer = sliceShape(cap, w, h, false, footer);
    g.reduceClipRegion(outer);
    g.fillAll(panelEdge);
    juce::Path body;
    // In a footer the outer shape ends at 54 and the body at 52, which leaves the bottom line. In
    // a plain body slice the body ends at 92, below the picture, so no line shows between stacked
    // slices.
    body.addRoundedRectangle(outer.getBounds().reduced(2.0f), panelCorner - 2.0f);
    g.setColour(panelBody);
    g.fillPath(body);
    return image;
}

// The well's insets: a (32, 32, 32) well with a darker rim.
juce::Image drawInset(int part) // 0 top, 1 centre, 2 bottom
{
    const int w = 446, h = 54;
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    if (part == 0)
    {
        g.setColour(wellRim);
        // The 20 extra pixels of height push the lower corners below the picture, so the well
        // looks rounded at the top and continues straight into the centre part.
        g.fillRoundedRectangle(0.0f, 0.0f, (float)w, (float)h + 20.0f, 8.0f);
        g.setColour(wellFill);
        g.fillRoundedRectangle(2.0f, 2.0f, (float)w - 4.0f, (float)h + 20.0f, 6.0f);
        // A shadow under the top rim, fading from translucent black at row 2 to nothing at row 12;
        // the rectangle filled next covers just those ten rows.
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0x50000000), 0.0f, 2.0f, juce::Colour(0x00000000), 0.0f, 12.0f, false));
        g.fillRect(2, 2, w - 4, 10);
    }
    else if (part == 1)
    {
        g.fillAll(wellFill);
        g.setColour(wellRim);
        g.fillRect(0, 0, 2, h);
        g.fillRect(w - 2, 0, 2, h);
        // One column inside each rim, a shade between rim and well: the rims take columns 0 to 1
        // and 444 to 445, these take 2 and 443.
        g.setColour(juce::Colour(31, 31, 31));
        g.fillRect(2, 0, 1, h);
        g.fillRect(w - 3, 0, 1, h);
    }
    else
    {
        // Fades to the well's own colour at zero alpha, so only the opacity changes on the way
        // down and the hue does not shift.
        g.setGradientFill(juce::ColourGradient(wellFill, 0.0f, 0.0f, wellFill.withAlpha(0.0f), 0.0f, (float)h, false));
        g.fillRect(0, 0, w, h);
    }
    return image;
}

juce::Image drawCheckbox(bool checked)
{
    juce::Image image(juce::Image::ARGB, 32, 32, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour(51, 51, 51));
    g.fillRoundedRectangle(1.0f, 1.0f, 30.0f, 30.0f, 3.0f);
    g.setColour(juce::Colour(24, 24, 24));
    g.drawRoundedRectangle(1.0f, 1.0f, 30.0f, 30.0f, 3.0f, 1.0f);
    if (checked)
    {
        juce::Path mark;
        mark.startNewSubPath(8.0f, 16.5f);
        mark.lineTo(13.5f, 22.0f);
        mark.lineTo(24.0f, 10.0f);
        g.setColour(juce::Colours::white);
        g.strokePath(mark, juce::PathStrokeType(3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    return image;
}

juce::Image drawNotifyBadge()
{
    juce::Image image(juce::Image::ARGB, 26, 26, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    // The white disc is 24 across and the red one 20 on the same centre, which leaves a 2 pixel
    // ring.
    g.fillEllipse(1.0f, 1.0f, 24.0f, 24.0f);
    g.setColour(juce::Colour(235, 32, 16));
    g.fillEllipse(3.0f, 3.0f, 20.0f, 20.0f);
    return image;
}

juce::Image drawMenuPlate()
{
    juce::Image image(juce::Image::ARGB, 102, 60, true);
    juce::Graphics g(image);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(47, 47, 48), 0.0f, 0.0f, juce::Colour(38, 38, 39), 0.0f, 60.0f, false));
    g.fillRoundedRectangle(0.0f, 0.0f, 102.0f, 60.0f, 10.0f);
    return image;
}

juce::Image drawActivityBox()
{
    juce::Image image(juce::Image::ARGB, 472, 338, true);
    juce::Graphics g(image);
    const juce::Rectangle<float> box(2.0f, 2.0f, 468.0f, 334.0f);
    g.setColour(juce::Colour((juce::uint8)52, (juce::uint8)52, (juce::uint8)52, (juce::uint8)0x66));
    g.fillRoundedRectangle(box, 24.0f);
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    // A stroke is centred on its path, so a 2 pixel line on a box reduced by 1 ends flush with the
    // fill's edge; the radius drops from 24 to 23 to match.
    g.drawRoundedRectangle(box.reduced(1.0f), 23.0f, 2.0f);
    return image;
}

juce::Image drawCircleDot(bool on)
{
    juce::Image image(juce::Image::ARGB, 15, 15, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour(0x80000000));
    // The half-pixel inset leaves room for the 1 pixel outline, which reaches exactly from 0 to
    // 15.
    g.fillEllipse(0.5f, 0.5f, 14.0f, 14.0f);
    g.setColour(juce::Colour(0x30ffffff));
    g.drawEllipse(0.5f, 0.5f, 14.0f, 14.0f, 1.0f);
    if (on)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(127, 189, 230), 0.0f, 2.5f, juce::Colour(51, 112, 201),
                                               0.0f, 12.5f, false));
        g.fillEllipse(2.5f, 2.5f, 10.0f, 10.0f);
        g.setColour(juce::Colours::white.withAlpha(0.45f));
        g.fillEllipse(5.0f, 3.5f, 5.0f, 3.0f);
    }
    return image;
}
} // namespace

juce::Image drawControlArt(const juce::String& name)
{
    // Built on the first call and kept; it holds functions, not pictures. The lookup is
    // case-sensitive, so names must match exactly.
    static const std::map<juce::String, std::function<juce::Image()>> painters = {
        {"panel_title_left", [] { return drawTitleSlice(Cap::left); }},
        {"panel_title_middle", [] { return drawTitleSlice(Cap::middle); }},
        {"panel_title_right", [] { return drawTitleSlice(Cap::right); }},
        {"panel_body_left", [] { return drawBodySlice(Cap::left, false); }},
        {"panel_body_middle", [] { return drawBodySlice(Cap::middle, false); }},
        {"panel_body_right", [] { return drawBodySlice(Cap::right, false); }},
        {"panel_footer_left", [] { return drawBodySlice(Cap::left, true); }},
        {"panel_footer_middle", [] { return drawBodySlice(Cap::middle, true); }},
        {"panel_footer_right", [] { return drawBodySlice(Cap::right, true); }},
        {"panel_inset_top", [] { return drawInset(0); }},
        {"panel_inset_center", [] { return drawInset(1); }},
        {"panel_inset_bottom", [] { return drawInset(2); }},
        {"checkbox_unchecked", [] { return drawCheckbox(false); }},
        {"checkbox_checked", [] { return drawCheckbox(true); }},
        {"notify_badge", drawNotifyBadge},
        {"menu_button_clear", [] { return juce::Image(juce::Image::ARGB, 102, 60, true); }},
        {"menu_button_plate", drawMenuPlate},
        {"activity_box", drawActivityBox},
        {"circle_tab_dot_off", [] { return drawCircleDot(false); }},
        {"circle_tab_dot_on", [] { return drawCircleDot(true); }},
    };
    const auto found = painters.find(name);
    return found != painters.end() ? found->second() : juce::Image();
}

juce::Image drawActivityIndicatorPicture(bool finished)
{
    juce::Image image(juce::Image::ARGB, 130, 130, true);
    juce::Graphics g(image);
    const float centre = 65.0f;
    if (!finished)
    {
        // Twelve spokes whose opacity falls off round the circle: turning it reads as motion.
        for (int i = 0; i < 12; ++i)
        {
            juce::Path spoke;
            // The spoke is built pointing up from the origin, 30 to 54 pixels out. It must be
            // turned about the origin first and moved to the centre afterwards; the other way
            // round it would swing away from the ring.
            spoke.addRoundedRectangle(-5.0f, -54.0f, 10.0f, 24.0f, 5.0f);
            spoke.applyTransform(juce::AffineTransform::rotation((float)i * juce::MathConstants<float>::twoPi / 12.0f)
                                     .translated(centre, centre));
            // Opacity climbs from 0.15 at spoke 0 to 1.0 at spoke 11, about 0.54 at spoke 5. The
            // jump from 11 back to 0 is what the eye follows.
            g.setColour(juce::Colours::white.withAlpha(0.15f + 0.85f * (float)i / 11.0f));
            g.fillPath(spoke);
        }
        return image;
    }
    g.setColour(juce::Colours::white);
    g.drawEllipse(8.0f, 8.0f, 114.0f, 114.0f, 7.0f);
    juce::Path mark;
    mark.startNewSubPath(38.0f, 67.0f);
    mark.lineTo(57.0f, 86.0f);
    mark.lineTo(93.0f, 46.0f);
    g.strokePath(mark, juce::PathStrokeType(10.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}
