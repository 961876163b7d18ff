// The first-run tips pages, the art of the items placed on a picture, and the application icon.
#include "ArtCommon.h"

#include <cmath>

namespace art
{
namespace
{
// Creates a blank picture of the given size, lets the callback paint it and returns it. The
// callback gets a rectangle that starts at 0, 0 and covers the whole picture in pixels. It runs
// before make returns, so the lambdas below may capture locals and parameters by reference.
template <typename Draw> Art make(int width, int height, Draw draw)
{
    Art art;
    art.image = blankImage(width, height);
    juce::Graphics g(art.image);
    draw(g, juce::Rectangle<float>(0, 0, (float)width, (float)height));
    return art;
}

struct TipsPage
{
    const char* title;
    const char* glyph;
    const char* lines[3];
};

// In page order. The clamp and the "of 4" label in renderWizardPage and the list in
// wizardPageNames each hold the number of pages, so a page added here needs all of them changed.
const TipsPage tipsPages[] = {
    {"Start with a photo",
     "picture",
     {"Choose Get Photo or drop a picture on the window.", "JPEG, PNG and TIFF photos of any size open.",
      "Previews are quick; saving uses every pixel."}},
    {"Pick a medium",
     "brush",
     {"Chalk, charcoal, conte, crayon, pencil and pastel.", "Each style in the browser is a starting point.",
      "Stack several layers to combine media."}},
    {"Refine by hand",
     "eraser",
     {"Paint the effect back or erase it where you like.", "Place the paper, the signature and other items.",
      "Every change shows in the live preview."}},
    {"Save your drawing",
     "save",
     {"Save as JPEG, PNG or TIFF at full resolution.", "Preferences choose the folder a save starts in.",
      "Save your settings as a preset to use again."}},
};

void pageBackground(juce::Graphics& g, juce::Rectangle<float> r)
{
    // A radial gradient: the light centre sits a quarter of the way down, and the bottom left
    // corner sets the radius. On a 1360 by 954 page the radius is about 987, so both bottom
    // corners get the darkest tone and the nearer top corners stay lighter.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff363636), r.getCentreX(), r.getHeight() * 0.25f,
                                           juce::Colour(0xff1b1b1b), 0, r.getBottom(), true));
    g.fillRect(r);
}
} // namespace

juce::StringArray wizardPageNames()
{
    return {"wizard-qov-1", "wizard-qov-2", "wizard-qov-3", "wizard-qov-4"};
}

Art renderWizardPage(int index)
{
    const TipsPage& page = tipsPages[juce::jlimit(0, 3, index)];
    return make(
        1360, 954,
        [&](juce::Graphics& g, juce::Rectangle<float> r)
        {
            pageBackground(g, r);
            const juce::Rectangle<float> tile(120, 230, 440, 440);
            dropShadow(g, tile, 48, 18, 0.7f, {0, 6});
            raisedBody(g, tile, 48, juce::Colour(0xff4a4a4a), juce::Colour(0xff2a2a2a));
            // The same glyph in half-transparent black, 4 pixels lower, has to come first so that
            // the accent one lies over it. The 440-pixel tile reduced by 110 on each side leaves a
            // 220-pixel square.
            drawGlyph(g, page.glyph, tile.reduced(110).translated(0, 4), juce::Colours::black.withAlpha(0.5f));
            drawGlyph(g, page.glyph, tile.reduced(110), colours::accent);

            drawLabel(g, juce::String(index + 1) + " of 4", {660, 250, 600, 40}, 26, colours::accent, true,
                      juce::Justification::centredLeft);
            drawLabel(g, page.title, {660, 300, 640, 90}, 60, colours::text, true, juce::Justification::centredLeft);
            for (int i = 0; i < 3; ++i)
            {
                // Rows start at 430, 500 and 570. The 12-pixel dot begins 18 below the row's top,
                // which puts its centre at 24, half of the 48-pixel label box.
                const float y = 430.0f + 70.0f * (float)i;
                g.setColour(colours::accent);
                g.fillEllipse(664, y + 18, 12, 12);
                drawLabel(g, page.lines[i], {696, y, 620, 48}, 27, colours::glyph, false,
                          juce::Justification::centredLeft);
            }
        });
}

juce::StringArray placedItemNames()
{
    // Every name here has a branch in renderPlacedItem, which compares case-sensitive text; the
    // mix of dashes, underscores and capitals is part of the key.
    return {"align_center",      "align_left",          "align_right",    "butn-text-color", "butn-textured-down",
            "butn-textured",     "butn-top-down",       "butn-top",       "butn_calender",   "butn_clear-text",
            "butn_keyboard",     "FunStuff-close-over", "FunStuff-close", "funStuffrotate",  "text-bar",
            "text-editor_bkgnd", "text-editor_panel",   "tool_text",      "tool_text_wrap",  "bubble_speech",
            "bubble_thought"};
}

namespace
{
/** A speech bubble: a white oval over the top 78 % of the picture with a tail to the lower left,
    a dark outline and a soft shadow. The outline is stroked twice as thick and then covered by the
    white fill, which leaves a single outline round the oval and tail together. */
void speechBubble(juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto body =
        juce::Rectangle<float>(r.getX() + 14, r.getY() + 10, r.getWidth() - 28, r.getHeight() * 0.78f - 10);
    juce::Path oval;
    oval.addEllipse(body);
    // Turns fractions of the oval's box into picture coordinates, so the tail's root follows the
    // oval if the size changes. A v above 1 lies below the oval.
    const auto at = [&](float u, float v)
    { return juce::Point<float>(body.getX() + body.getWidth() * u, body.getY() + body.getHeight() * v); };
    const juce::Point<float> tip(r.getX() + 44, r.getBottom() - 16);
    juce::Path tail;
    // Both ends of the tail's root, here and at 0.44, 0.88, lie inside the oval, so the straight
    // closing edge between them disappears under the white fill.
    tail.startNewSubPath(at(0.28f, 0.82f));
    tail.quadraticTo(at(0.24f, 1.02f), tip);
    tail.quadraticTo(at(0.36f, 1.0f), at(0.44f, 0.88f));
    tail.closeSubPath();
    // Each part is filled on its own: their windings would cancel where they overlap.
    const juce::DropShadow shadow(juce::Colours::black.withAlpha(0.35f), 12, {4, 6});
    shadow.drawForPath(g, oval);
    shadow.drawForPath(g, tail);
    g.setColour(juce::Colour(0xff202020));
    // Both strokes come before both fills: stroking the tail after the oval was filled would draw
    // a dark line across the white. The fills hide the inner half, so 7 of the 14 pixels show.
    g.strokePath(oval, juce::PathStrokeType(14.0f));
    g.strokePath(tail, juce::PathStrokeType(14.0f, juce::PathStrokeType::curved));
    g.setColour(juce::Colours::white);
    g.fillPath(oval);
    g.fillPath(tail);
}

/** A thought bubble: a cloud of overlapping discs with two small discs trailing to the lower left. */
void thoughtBubble(juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto body =
        juce::Rectangle<float>(r.getX() + 30, r.getY() + 24, r.getWidth() - 60, r.getHeight() * 0.7f - 24);
    juce::Path cloud;
    cloud.addEllipse(body.reduced(body.getWidth() * 0.08f, body.getHeight() * 0.12f));
    const int puffs = 11;
    // Spaces the discs evenly by angle on an ellipse inside the body. The diameter steps through
    // 0.34, 0.40 and 0.46 of the body's height, so for 298 pixels about 101, 119 and 137. With 11
    // discs no two neighbours match even where the ring closes: disc 10 takes the second step,
    // disc 0 the first.
    for (int i = 0; i < puffs; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float)i / (float)puffs;
        const float cx = body.getCentreX() + std::cos(a) * body.getWidth() * 0.4f;
        const float cy = body.getCentreY() + std::sin(a) * body.getHeight() * 0.3f;
        const float d = body.getHeight() * (0.34f + 0.06f * (float)(i % 3));
        cloud.addEllipse(cx - d / 2, cy - d / 2, d, d);
    }
    // Overlapping discs must stay solid; even-odd filling would cut holes where two of them cross.
    cloud.setUsingNonZeroWinding(true);
    juce::Path trail;
    trail.addEllipse(r.getX() + 58, r.getBottom() - 88, 44, 36);
    trail.addEllipse(r.getX() + 24, r.getBottom() - 40, 26, 22);
    juce::Path shape;
    shape.addPath(cloud);
    shape.addPath(trail);
    juce::DropShadow(juce::Colours::black.withAlpha(0.35f), 12, {4, 6}).drawForPath(g, shape);
    g.setColour(juce::Colour(0xff202020));
    // The stroke also draws the arcs that lie inside the cloud. The white fill has to follow to
    // hide them, leaving 7 pixels of outline round the cloud and 6 round the trail.
    g.strokePath(cloud, juce::PathStrokeType(14.0f));
    g.strokePath(trail, juce::PathStrokeType(12.0f));
    g.setColour(juce::Colours::white);
    g.fillPath(cloud);
    g.fillPath(trail);
}
} // namespace

// Picks a drawing by name, each with its own fixed size. Where a branch tests a prefix it covers
// several names and reads the variant from the ending.
Art renderPlacedItem(const juce::String& name)
{
    if (name == "bubble_speech")
        return make(600, 460, [](juce::Graphics& g, juce::Rectangle<float> r) { speechBubble(g, r); });
    if (name == "bubble_thought")
        return make(600, 460, [](juce::Graphics& g, juce::Rectangle<float> r) { thoughtBubble(g, r); });
    if (name.startsWith("align_"))
        return make(48, 42,
                    [&](juce::Graphics& g, juce::Rectangle<float>)
                    {
                        const float widths[] = {32, 22, 28, 18};
                        g.setColour(colours::glyph);
                        for (int i = 0; i < 4; ++i)
                        {
                            const float w = widths[i];
                            // The lines share the left edge 8, the right edge 40 or the centre 24,
                            // and an ending other than left or right is centred. The 22-pixel line
                            // thus spans 8 to 30, 18 to 40 or 13 to 35; the 32-pixel one is the
                            // same in all three.
                            const float x = name.endsWith("left") ? 8 : name.endsWith("right") ? 40 - w : 24 - w / 2;
                            g.fillRoundedRectangle(x, 8.0f + 7.5f * (float)i, w, 3.5f, 1.5f);
                        }
                    });
    if (name == "butn-text-color")
        return make(46, 52,
                    [&](juce::Graphics& g, juce::Rectangle<float>)
                    {
                        drawLabel(g, "A", {0, 2, 46, 38}, 34, colours::text, true);
                        // The gradient runs from x 6 to 40, the extent of the bar below. Colours
                        // blend in RGB between stops, so the two inner hues are needed: without
                        // them red would fade straight to magenta and skip green and blue.
                        juce::ColourGradient hues(juce::Colour::fromHSV(0, 0.7f, 0.9f, 1), 6, 0,
                                                  juce::Colour::fromHSV(0.83f, 0.7f, 0.9f, 1), 40, 0, false);
                        hues.addColour(0.33, juce::Colour::fromHSV(0.25f, 0.7f, 0.9f, 1));
                        hues.addColour(0.66, juce::Colour::fromHSV(0.55f, 0.7f, 0.9f, 1));
                        g.setGradientFill(hues);
                        g.fillRoundedRectangle(6, 41, 34, 6, 2);
                    });
    if (name.startsWith("butn-textured") || name.startsWith("butn-top"))
    {
        const bool down = name.endsWith("-down");
        const bool textured = name.startsWith("butn-textured");
        return make(118, textured ? 60 : 54,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto body = r.reduced(3);
                        raisedBody(g, body, 10, down ? juce::Colour(0xff2a2a2a) : juce::Colour(0xff4c4c4c),
                                   down ? juce::Colour(0xff323232) : juce::Colour(0xff2e2e2e));
                        if (textured)
                        {
                            // The fixed seed makes the specks repeatable, and the raised and
                            // pressed textured buttons get the same pattern.
                            juce::Random random(5);
                            g.saveState();
                            // A speck may start at the body's very edge and is 1.5 pixels wide, so
                            // the clip keeps it inside. The state is restored before the accent
                            // bar is drawn.
                            g.reduceClipRegion(body.reduced(2).toNearestInt());
                            for (int i = 0; i < 400; ++i)
                            {
                                g.setColour(juce::Colours::white.withAlpha(0.03f + 0.05f * random.nextFloat()));
                                g.fillRect(body.getX() + random.nextFloat() * body.getWidth(),
                                           body.getY() + random.nextFloat() * body.getHeight(), 1.5f, 1.5f);
                            }
                            g.restoreState();
                        }
                        if (down)
                        {
                            g.setColour(colours::accent);
                            g.fillRoundedRectangle(body.getCentreX() - 20, body.getBottom() - 7, 40, 3, 1.5f);
                        }
                    });
    }
    if (name == "butn_calender")
        return make(58, 50,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The page spans 10 to 48 across and 9 to 45 down. The shift of 2 pixels
                        // makes room for the two marks on its top edge, which start 5 pixels above
                        // it at y 4.
                        const auto page = r.withSizeKeepingCentre(38, 36).translated(0, 2);
                        g.setColour(colours::glyph);
                        g.drawRoundedRectangle(page, 4, 2.5f);
                        g.fillRoundedRectangle(page.withHeight(9), 3);
                        g.fillRect(page.getX() + 9, page.getY() - 5, 3.0f, 8.0f);
                        g.fillRect(page.getRight() - 12, page.getY() - 5, 3.0f, 8.0f);
                        for (int row = 0; row < 3; ++row)
                            for (int col = 0; col < 4; ++col)
                                g.fillRect(page.getX() + 6 + 7.5f * (float)col, page.getY() + 14 + 6.5f * (float)row,
                                           4.0f, 3.5f);
                    });
    if (name == "butn_clear-text")
        return make(70, 48,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        raisedBody(g, r.reduced(4), 10, juce::Colour(0xff4c4c4c), juce::Colour(0xff2e2e2e));
                        drawGlyph(g, "close", r.withSizeKeepingCentre(24, 24), colours::glyphHover);
                    });
    if (name == "butn_keyboard")
        return make(66, 54,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto body = r.reduced(6, 10);
                        g.setColour(colours::glyph);
                        g.drawRoundedRectangle(body, 5, 2.5f);
                        for (int row = 0; row < 2; ++row)
                            for (int col = 0; col < 6; ++col)
                                g.fillRoundedRectangle(body.getX() + 5 + 8.5f * (float)col,
                                                       body.getY() + 5 + 8.0f * (float)row, 5.5f, 5, 1);
                        g.fillRoundedRectangle(body.getX() + 13, body.getBottom() - 9, body.getWidth() - 26, 4.5f,
                                               1.5f);
                    });
    if (name.startsWith("FunStuff-close"))
    {
        // The two states differ in colour alone, so swapping one picture for the other moves
        // nothing.
        const bool over = name.endsWith("-over");
        return make(69, 71,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto disc = r.withSizeKeepingCentre(54, 54);
                        dropShadow(g, disc, 27, 5, 0.6f, {0, 2});
                        g.setColour(juce::Colour(0xff2a2a2a));
                        g.fillEllipse(disc);
                        g.setColour(over ? colours::accent : juce::Colours::white.withAlpha(0.9f));
                        g.drawEllipse(disc.reduced(2), 3.5f);
                        drawGlyph(g, "close", disc.withSizeKeepingCentre(26, 26),
                                  over ? colours::accent : colours::glyphHover);
                    });
    }
    if (name == "funStuffrotate")
        return make(
            377, 430,
            [&](juce::Graphics& g, juce::Rectangle<float> r)
            {
                const juce::Point<float> centre(r.getCentreX(), 240);
                const float radius = 150;
                juce::Path ring;
                // Arc angles run clockwise from twelve o'clock in radians. Starting at 0.5 and
                // stopping 0.5 short of the full turn leaves a gap of 1 radian, about 57 degrees,
                // at the top under the knob.
                ring.addCentredArc(centre.x, centre.y, radius, radius, 0, 0.5f,
                                   juce::MathConstants<float>::twoPi - 0.5f, true);
                // A 12-pixel dark stroke under a 6-pixel white one leaves a 3-pixel dark edge on
                // each side, which keeps the ring visible on a light picture.
                g.setColour(juce::Colours::black.withAlpha(0.45f));
                g.strokePath(ring,
                             juce::PathStrokeType(12, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                g.setColour(juce::Colours::white.withAlpha(0.85f));
                g.strokePath(ring,
                             juce::PathStrokeType(6, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                for (float side : {-1.0f, 1.0f})
                {
                    // These angles must match the ends of the arc above, since they place the
                    // arrow heads on it.
                    const float a = side > 0 ? 0.5f : -0.5f;
                    const juce::Point<float> end(centre.x + radius * std::sin(a), centre.y - radius * std::cos(a));
                    // The tangent at the arc's end, turned so that it points into the gap. On the
                    // right it is about -0.88, -0.48, so left and up; on the left it is 0.88,
                    // -0.48.
                    const juce::Point<float> along(std::cos(a) * -side, std::sin(a) * -side);
                    const juce::Point<float> across(-along.y, along.x);
                    juce::Path head;
                    // The tip lies 22 pixels ahead of the arc's end and the base 6 behind it, 36
                    // wide, enough to cover the stroke's round cap.
                    head.addTriangle(end + along * 22, end - along * 6 + across * 18, end - along * 6 - across * 18);
                    g.setColour(juce::Colours::black.withAlpha(0.45f));
                    g.strokePath(head, juce::PathStrokeType(5, juce::PathStrokeType::mitered));
                    g.setColour(juce::Colours::white.withAlpha(0.95f));
                    g.fillPath(head);
                }
                const juce::Rectangle<float> knob(centre.x - 26, 8, 52, 52);
                dropShadow(g, knob, 26, 5, 0.6f, {0, 2});
                g.setColour(juce::Colours::white);
                g.fillEllipse(knob);
                g.setColour(colours::accent);
                g.fillEllipse(knob.reduced(12));
            });
    if (name == "text-bar" || name == "text-editor_panel" || name == "text-editor_bkgnd")
    {
        const int height = name == "text-bar" ? 88 : name == "text-editor_panel" ? 176 : 960;
        return make(640, height,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The background is a plain fill at alpha 0xf0, about 94 percent opaque,
                        // and skips the edge lines and the well that follow.
                        if (name == "text-editor_bkgnd")
                        {
                            fillVertical(g, r, juce::Colour(0xf0303030), juce::Colour(0xf0202020));
                            return;
                        }
                        fillVertical(g, r, juce::Colour(0xff404040), juce::Colour(0xff2b2b2b));
                        g.setColour(juce::Colours::white.withAlpha(0.12f));
                        g.fillRect(r.withHeight(1));
                        g.setColour(colours::edgeDark);
                        g.fillRect(r.withTop(r.getBottom() - 2));
                        if (name == "text-editor_panel")
                            sunkenWell(g, r.reduced(16, 20), 12);
                    });
    }
    if (name == "tool_text" || name == "tool_text_wrap")
        return make(38, 34,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        if (name == "tool_text")
                        {
                            drawGlyph(g, "text", r.reduced(3), colours::glyph);
                            return;
                        }
                        g.setColour(colours::glyph);
                        g.fillRoundedRectangle(5, 7, 28, 3, 1.5f);
                        g.fillRoundedRectangle(5, 24, 12, 3, 1.5f);
                        // The middle line runs right at y 16.5, turns at x 33 and comes back at
                        // 25.5, which is also the middle of the short lower line. It stops at 23,
                        // under the arrow head, whose tip at 20 leaves 3 pixels to that line's end
                        // at 17.
                        juce::Path hook;
                        hook.startNewSubPath(5, 16.5f);
                        hook.lineTo(27, 16.5f);
                        hook.quadraticTo(33, 16.5f, 33, 21);
                        hook.quadraticTo(33, 25.5f, 27, 25.5f);
                        hook.lineTo(23, 25.5f);
                        g.strokePath(
                            hook, juce::PathStrokeType(3, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                        juce::Path head;
                        head.addTriangle(20, 25.5f, 25, 21.5f, 25, 29.5f);
                        g.fillPath(head);
                    });
    // A name that matches no branch gives a default-constructed Art with nothing drawn.
    return {};
}

Art renderApplicationIcon()
{
    return make(
        1024, 1024,
        [&](juce::Graphics& g, juce::Rectangle<float> r)
        {
            const auto tile = r.reduced(64);
            dropShadow(g, tile, 200, 40, 0.55f, {0, 14});
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff4efe4), tile.getX(), tile.getY(),
                                                   juce::Colour(0xffd9d0bf), tile.getRight(), tile.getBottom(), false));
            g.fillRoundedRectangle(tile, 200);

            // Paper tooth: a seeded scatter of faint specks.
            juce::Random random(3);
            g.saveState();
            juce::Path clip;
            clip.addRoundedRectangle(tile, 200);
            // Specks are scattered over the tile's whole square, so without the clip some would
            // land outside its rounded corners. The clip also holds for the charcoal stroke.
            g.reduceClipRegion(clip);
            for (int i = 0; i < 9000; ++i)
            {
                g.setColour(juce::Colours::black.withAlpha(0.02f + 0.05f * random.nextFloat()));
                g.fillRect(tile.getX() + random.nextFloat() * tile.getWidth(),
                           tile.getY() + random.nextFloat() * tile.getHeight(), 3.0f, 3.0f);
            }

            // A broad charcoal stroke: many thin, slightly offset passes give its grainy edge.
            for (int pass = 0; pass < 140; ++pass)
            {
                // Dividing by 139 makes t reach 1 on the last of the 140 passes. The offset then
                // goes from -85 to 85, and each pass moves up to 7 more either way, so the spacing
                // stays uneven.
                const float t = (float)pass / 139.0f;
                const float offset = (t - 0.5f) * 170.0f + (random.nextFloat() - 0.5f) * 14.0f;
                juce::Path s;
                s.startNewSubPath(230, 720 + offset);
                s.cubicTo(380, 420 + offset, 600, 820 + offset, 800, 330 + offset);
                // This is 0 in the middle of the band and 1 at its borders. The alpha can reach
                // 0.35 in the middle and about 0.29 halfway out, and is 0.10 at the borders, so
                // the stroke fades there.
                const float edge = std::abs(t - 0.5f) * 2.0f;
                g.setColour(
                    juce::Colour(0xff202020).withAlpha(0.10f + 0.25f * (1.0f - edge * edge) * random.nextFloat()));
                g.strokePath(s, juce::PathStrokeType(3.0f + 4.0f * random.nextFloat(), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
            }
            g.restoreState();

            // The stick of charcoal that drew it.
            juce::Path stick;
            // Built round 0, 0 so that the rotation of 0.72 radians, about 41 degrees, turns it
            // about its own centre; the move to 760, 300 has to come after it.
            stick.addRoundedRectangle(-46, -190, 92, 380, 22);
            stick.applyTransform(juce::AffineTransform::rotation(0.72f).translated(760, 300));
            g.setColour(juce::Colours::black.withAlpha(0.35f));
            g.fillPath(stick, juce::AffineTransform::translation(10, 14));
            // The path is already in picture coordinates, and so is the gradient: its middle is
            // the stick's centre, 760, 300, and it runs nearly across the stick, lighter at the
            // upper left.
            g.setGradientFill(
                juce::ColourGradient(juce::Colour(0xff3a3a3a), 700, 240, juce::Colour(0xff121212), 820, 360, false));
            g.fillPath(stick);
            g.setColour(juce::Colours::white.withAlpha(0.12f));
            g.strokePath(stick, juce::PathStrokeType(4));
        });
}
} // namespace art
