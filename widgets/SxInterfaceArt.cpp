#include "widgets/SxInterfaceArt.h"

#include "widgets/SxControlArt.h"

#include "foundation/SxImageLoading.h"

#include <functional>
#include <map>

namespace
{
const juce::Colour teal(81, 196, 212);
const juce::Colour tealOutline(79, 195, 212);

/** A thumb's shape in the slider grey over a soft shadow, with a light rim fading out downwards
    from `rimTop` to `rimEnd`. */
void paintThumbShape(juce::Graphics& g, const juce::Path& shape, int shadowRadius, int shadowDrop, float rimTop,
                     float rimEnd)
{
    juce::DropShadow(juce::Colour(0x8c000000), shadowRadius, {0, shadowDrop}).drawForPath(g, shape);
    g.setColour(juce::Colour(0xff8e908f));
    g.fillPath(shape);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xffe4e6e5), 0.0f, rimTop, juce::Colour(0x00e4e6e5), 0.0f, rimEnd, false));
    g.strokePath(shape, juce::PathStrokeType(2.0f));
}

juce::Image drawSliderThumb()
{
    juce::Image image(juce::Image::ARGB, 38, 38, true);
    juce::Graphics g(image);
    juce::Path disc;
    disc.addEllipse(5.0f, 3.0f, 28.0f, 28.0f);
    // The rim runs along the upper edge, fading out towards the middle.
    paintThumbShape(g, disc, 6, 3, 3.0f, 19.0f);
    return image;
}

// The second thumb, 36 x 44: a grey tab with a point below, for a track drawn under its tip.
juce::Image drawSliderPointerThumb()
{
    juce::Image image(juce::Image::ARGB, 36, 44, true);
    juce::Graphics g(image);
    juce::Path tab;
    tab.startNewSubPath(8.0f, 4.0f);
    tab.lineTo(28.0f, 4.0f);
    tab.quadraticTo(32.0f, 4.0f, 32.0f, 8.0f);
    tab.lineTo(32.0f, 26.0f);
    tab.lineTo(18.0f, 38.0f);
    tab.lineTo(4.0f, 26.0f);
    tab.lineTo(4.0f, 8.0f);
    tab.quadraticTo(4.0f, 4.0f, 8.0f, 4.0f);
    tab.closeSubPath();
    paintThumbShape(g, tab, 4, 2, 4.0f, 22.0f);
    return image;
}

//==============================================================================
// Segment slices: 12 pixels wide, 54 (large) or 44 (small) high, all in one teal; the bottom row
// stays transparent. Outlines are 2 pixels: the first two rows, the two rows above the bottom
// row, and the rightmost column for a divider.
enum class SliceShape
{
    lines,        // top and bottom lines
    linesDivider, // lines plus a divider in the rightmost column
    roundLeft,    // rounded outer end on the left
    roundRight,   // rounded outer end on the right
};

juce::Image drawSegmentSlice(SliceShape shape, bool filled, int height)
{
    juce::Image image(juce::Image::ARGB, 12, height, true);
    juce::Graphics g(image);
    g.setColour(teal);
    const float bottom = (float)(height - 1); // the last row stays empty
    const float radius = 6.0f;

    if (shape == SliceShape::roundLeft || shape == SliceShape::roundRight)
    {
        // A rounded rectangle reaching past the slice, so only its curved end shows.
        const bool left = shape == SliceShape::roundLeft;
        const juce::Rectangle<float> body(left ? 0.0f : -24.0f, 0.0f, 36.0f, bottom);
        juce::Path end;
        if (filled)
        {
            end.addRoundedRectangle(body, radius);
            g.fillPath(end);
        }
        else
        {
            end.addRoundedRectangle(body.reduced(1.0f), radius - 1.0f);
            g.strokePath(end, juce::PathStrokeType(2.0f));
        }
        return image;
    }

    if (filled)
    {
        g.fillRect(0.0f, 0.0f, 12.0f, bottom);
        return image;
    }
    g.fillRect(0.0f, 0.0f, 12.0f, 2.0f);
    g.fillRect(0.0f, bottom - 2.0f, 12.0f, 2.0f);
    if (shape == SliceShape::linesDivider)
        g.fillRect(11.0f, 0.0f, 1.0f, bottom);
    return image;
}

// The segment slice of a catalogue name such as "seg_L_left-active" or "seg_small_center".
juce::Image segmentSliceFor(const juce::String& name)
{
    auto rest = name.fromFirstOccurrenceOf("seg_", false, false);
    const bool small = rest.startsWith("small_");
    if (small)
        rest = rest.substring(6);
    const bool active = rest.endsWith("-active") || rest.endsWith("_active");
    if (active)
        rest = rest.dropLastCharacters(7);

    const std::map<juce::String, SliceShape> shapes = {
        {"L_left", SliceShape::roundLeft}, {"L_right", SliceShape::linesDivider},
        {"C_left", SliceShape::lines},     {"C_right", SliceShape::linesDivider},
        {"R_left", SliceShape::lines},     {"R_right", SliceShape::roundRight},
        {"center", SliceShape::lines},
    };
    const auto found = shapes.find(rest);
    if (found == shapes.end())
        return {};
    return drawSegmentSlice(found->second, active, small ? 44 : 54);
}

//==============================================================================
// Grey rows of the scrolling segment strip.
juce::Image drawGreyRows(int width, std::initializer_list<int> greys)
{
    juce::Image image(juce::Image::ARGB, width, (int)greys.size(), false);
    int y = 0;
    for (int grey : greys)
    {
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour((juce::uint8)grey, (juce::uint8)grey, (juce::uint8)grey));
        ++y;
    }
    return image;
}

juce::Image drawStripBackground()
{
    const int width = 216, height = 48;
    juce::Image image(juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
    {
        int grey;
        if (y == 0)
            grey = 0x3b;
        else if (y >= height - 3)
            grey = y == height - 3 ? 0x2d : y == height - 2 ? 0x31 : 0x28;
        else // from 0x46 just below the top down to 0x2a above the bottom rows
            grey = 0x46 + (0x2a - 0x46) * (y - 1) / (height - 5);
        const juce::Colour colour((juce::uint8)grey, (juce::uint8)grey, (juce::uint8)grey);
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, colour);
    }
    return image;
}

juce::Image drawScrollArrow(bool pointsLeft, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 60, 60, true);
    juce::Graphics g(image);
    juce::Path triangle;
    if (pointsLeft)
        triangle.addTriangle(38.0f, 16.0f, 20.0f, 30.0f, 38.0f, 44.0f);
    else
        triangle.addTriangle(22.0f, 16.0f, 40.0f, 30.0f, 22.0f, 44.0f);
    g.setColour(colour);
    g.fillPath(triangle);
    return image;
}

//==============================================================================
// "Button_Cyan" pieces, 12 x 54: the plain button is a dark face with a teal rim, the active one
// a teal face with a light sheen at the top.
juce::Image drawCyanButtonPiece(int piece, bool active) // piece: 0 left, 1 centre, 2 right
{
    const int height = 54;
    juce::Image image(juce::Image::ARGB, 12, height, true);
    juce::Graphics g(image);
    const float radius = 10.0f;
    const juce::Rectangle<float> body(piece == 0   ? 1.0f
                                      : piece == 2 ? -40.0f
                                                   : -40.0f,
                                      1.0f, piece == 1 ? 92.0f : 51.0f, (float)height - 2.0f);
    juce::Path shape;
    shape.addRoundedRectangle(body, radius);

    if (active)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(104, 214, 228), 0.0f, 1.0f, juce::Colour(61, 176, 192),
                                               0.0f, (float)height - 1.0f, false));
        g.fillPath(shape);
        g.setColour(juce::Colour(61, 176, 192));
        g.strokePath(shape, juce::PathStrokeType(2.0f));
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(75, 75, 75), 0.0f, 1.0f, juce::Colour(52, 52, 52), 0.0f,
                                               (float)height - 1.0f, false));
        g.fillPath(shape);
        g.setColour(tealOutline);
        g.strokePath(shape, juce::PathStrokeType(2.0f));
    }
    return image;
}

//==============================================================================
// Tab icons, 48 x 48: a light outline glyph for a tab, a teal one while pressed or selected.
juce::Path homeGlyph()
{
    juce::Path house;
    house.startNewSubPath(8.0f, 24.0f);
    house.lineTo(24.0f, 9.0f);
    house.lineTo(40.0f, 24.0f);
    house.startNewSubPath(13.0f, 20.0f);
    house.lineTo(13.0f, 39.0f);
    house.lineTo(35.0f, 39.0f);
    house.lineTo(35.0f, 20.0f);
    house.addRectangle(21.0f, 29.0f, 6.0f, 10.0f);
    return house;
}

juce::Path brushGlyph()
{
    juce::Path brush;
    // The handle, slanted, and the bristle tip with a stroke under it.
    brush.addRoundedRectangle(-2.5f, -16.0f, 5.0f, 20.0f, 2.0f);
    brush.addRoundedRectangle(-4.5f, 5.0f, 9.0f, 7.0f, 1.5f);
    const auto slant = juce::AffineTransform::rotation(juce::MathConstants<float>::pi * 0.25f);
    brush.applyTransform(slant.translated(26.0f, 21.0f));
    brush.startNewSubPath(9.0f, 40.0f);
    brush.cubicTo(13.0f, 34.0f, 17.0f, 42.0f, 21.0f, 36.0f);
    return brush;
}

juce::Path adjustGlyph()
{
    juce::Path sliders;
    const float rows[] = {14.0f, 24.0f, 34.0f};
    const float knobs[] = {30.0f, 17.0f, 26.0f};
    for (int i = 0; i < 3; ++i)
    {
        sliders.startNewSubPath(9.0f, rows[i]);
        sliders.lineTo(39.0f, rows[i]);
        sliders.addEllipse(knobs[i] - 3.5f, rows[i] - 3.5f, 7.0f, 7.0f);
    }
    return sliders;
}

juce::Image drawTabIcon(const juce::Path& glyph, bool down)
{
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    juce::Graphics g(image);
    g.setColour(down ? teal : juce::Colour(200, 202, 204));
    g.strokePath(glyph, juce::PathStrokeType(2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

//==============================================================================
// The name bubble, 190 x 104: a dark, slightly see-through panel with a light rim.
juce::Image drawActivityWindowSmall()
{
    juce::Image image(juce::Image::ARGB, 190, 104, true);
    juce::Graphics g(image);
    const juce::Rectangle<float> body(2.0f, 2.0f, 186.0f, 100.0f);
    g.setColour(juce::Colour(0xe0161616));
    g.fillRoundedRectangle(body, 18.0f);
    g.setColour(juce::Colour(0x80d0d0d0));
    g.drawRoundedRectangle(body, 18.0f, 2.0f);
    return image;
}

// The divider between the tool buttons and the tool's own controls, 4 x 46.
juce::Image drawVerticalDivider()
{
    juce::Image image(juce::Image::ARGB, 4, 46, true);
    for (int y = 0; y < 46; ++y)
    {
        image.setPixelAt(1, y, juce::Colour(0xff1a1a1a));
        image.setPixelAt(2, y, juce::Colour(0xff5a5a5a));
    }
    return image;
}

// The centre mark under a slider that runs from -1 to 1: a light tick fading out at both ends.
juce::Image drawSliderCentreMark()
{
    juce::Image image(juce::Image::ARGB, 2, 35, true);
    for (int y = 0; y < 35; ++y)
    {
        const float fade = juce::jmin(1.0f, (float)juce::jmin(y + 1, 35 - y) / 6.0f);
        image.setPixelAt(0, y, juce::Colour(0xffa0a0a0).withMultipliedAlpha(fade));
        image.setPixelAt(1, y, juce::Colour(0xff202020).withMultipliedAlpha(fade));
    }
    return image;
}

juce::Image drawArt(const juce::String& name)
{
    static const std::map<juce::String, std::function<juce::Image()>> painters = {
        {"sliderThumb", drawSliderThumb},
        {"sliderPointerThumb", drawSliderPointerThumb},
        {"segmentStripTopLine",
         [] {
             return drawGreyRows(224, {0x2d, 0x21, 0x16, 0x12});
         }},
        {"segmentStripBottomLine",
         [] {
             return drawGreyRows(224, {0x0f, 0x0e, 0x19, 0x1f});
         }},
        {"segmentStripBackground", drawStripBackground},
        {"butn_arrow_scroll_left", [] { return drawScrollArrow(true, tealOutline); }},
        {"butn_arrow_scroll_left_down", [] { return drawScrollArrow(true, juce::Colour(96, 99, 102)); }},
        {"butn_arrow_scroll_right", [] { return drawScrollArrow(false, tealOutline); }},
        {"butn_arrow_scroll_right_down", [] { return drawScrollArrow(false, juce::Colour(96, 99, 102)); }},
        {"Button_Cyan_Left", [] { return drawCyanButtonPiece(0, false); }},
        {"Button_Cyan_Center", [] { return drawCyanButtonPiece(1, false); }},
        {"Button_Cyan_Right", [] { return drawCyanButtonPiece(2, false); }},
        {"Button_Cyan_Left_Active", [] { return drawCyanButtonPiece(0, true); }},
        {"Button_Cyan_Center_Active", [] { return drawCyanButtonPiece(1, true); }},
        {"Button_Cyan_Right_Active", [] { return drawCyanButtonPiece(2, true); }},
        {"icon_tab_home", [] { return drawTabIcon(homeGlyph(), false); }},
        {"icon_tab_home_down", [] { return drawTabIcon(homeGlyph(), true); }},
        {"icon_tab_brush", [] { return drawTabIcon(brushGlyph(), false); }},
        {"icon_tab_brush-down", [] { return drawTabIcon(brushGlyph(), true); }},
        {"icon_tab_adjust", [] { return drawTabIcon(adjustGlyph(), false); }},
        {"icon_tab_adjust_active", [] { return drawTabIcon(adjustGlyph(), true); }},
        {"activity-window_small", drawActivityWindowSmall},
        {"icon_vert_divider", drawVerticalDivider},
        {"slider_centre_mark", drawSliderCentreMark},
    };
    const auto found = painters.find(name);
    if (found != painters.end())
        return found->second();
    if (name.startsWith("seg_"))
        return segmentSliceFor(name);
    return drawControlArt(name);
}
} // namespace

juce::Image getInterfaceArt(const juce::String& name)
{
    const auto key = name.hashCode64() ^ (juce::int64)0x5378417274000000LL;
    auto cached = juce::ImageCache::getFromHashCode(key);
    if (cached.isValid())
        return cached;

    auto image = drawArt(name);
    if (!image.isValid())
    {
        // Everything not drawn here comes from the pictures compiled into the program.
        int size = 0;
        if (const void* data = findEmbeddedImage(name, size))
            image = juce::ImageCache::getFromMemory(data, size);
    }
    if (image.isValid())
        juce::ImageCache::addImageToCache(image, key);
    return image;
}
