// Icon glyphs, drawn on a 24-unit grid with round caps and joins, scaled into any box.
#include "ArtCommon.h"

#include <cmath>
#include <functional>
#include <map>

namespace art
{
namespace
{
// Turns a glyph name into vector drawing inside a caller's box. drawGlyph splits the name at its
// first plus sign, looks the left part up in a table of drawing functions, and hands the function
// found a Pen that maps the 24-unit grid onto the box. The functions think in grid units, while
// the Pen scales points, stroke widths and text heights. An optional badge is painted afterwards
// by its own pair of Pens, over the finished glyph. The table is built once and then shared, so
// what changes during a drawing is the Pen's colour and the Graphics state.
constexpr float pi = juce::MathConstants<float>::pi;
// In grid units like the coordinates: at scale 2 a default stroke comes out 3.6 units wide.
constexpr float defaultWidth = 1.8f;

// Binds one Graphics, one box and one colour for the length of a drawing. It keeps a reference to
// the Graphics, so it must not outlive it. The shape helpers build a path in grid units and pass
// it to stroke, dashed or fill, which do the mapping. Those three and text read the colour at the
// moment of the call, so a glyph can change it between shapes.
class Pen
{
public:
    Pen(juce::Graphics& graphics, juce::Rectangle<float> box, juce::Colour c) : g(graphics), colour(c)
    {
        // The shorter side sets the scale, so a glyph is not stretched in an oblong box. A 48 by
        // 24 box gives scale 1, and the drawing takes up the middle 24 units of its width.
        scale = juce::jmin(box.getWidth(), box.getHeight()) / 24.0f;
        // Scaling comes first, so the offset is in target units and uses 12 * scale, the scaled
        // grid centre. In a 48 by 24 box at the origin the offset is (12, 0), which puts grid
        // point (12, 12) at (24, 12).
        transform = juce::AffineTransform::scale(scale).translated(box.getCentreX() - 12.0f * scale,
                                                                   box.getCentreY() - 12.0f * scale);
    }

    // Takes the path by value, because the mapping overwrites its points; a caller can go on using
    // its own copy in grid units.
    void stroke(juce::Path p, float width = defaultWidth)
    {
        // The path is mapped before it is stroked, so the transform does not touch the line width,
        // and the width has to be multiplied by the scale on its own.
        p.applyTransform(transform);
        g.setColour(colour);
        g.strokePath(p,
                     juce::PathStrokeType(width * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Builds the outlines of the separate dashes and fills them. The stroke type here is given a
    // width alone, so dashes get JUCE's default butt ends and mitred corners, unlike the rounded
    // ones from stroke.
    void dashed(juce::Path p, float width = defaultWidth)
    {
        p.applyTransform(transform);
        // A dash and then a gap, repeated along the path. They are scaled here because the path is
        // already in target units when it is cut up. JUCE expects an even number of entries,
        // matching the 2 passed below.
        const float lengths[] = {2.6f * scale, 2.2f * scale};
        juce::Path dashes;
        juce::PathStrokeType(width * scale).createDashedStroke(dashes, p, lengths, 2);
        g.setColour(colour);
        g.fillPath(dashes);
    }

    // Which overlaps count as inside depends on the winding rule stored in the path, so glyphs
    // with holes must set it before they call this.
    void fill(juce::Path p)
    {
        p.applyTransform(transform);
        g.setColour(colour);
        g.fillPath(p);
    }

    void line(float x1, float y1, float x2, float y2, float width = defaultWidth)
    {
        juce::Path p;
        p.startNewSubPath(x1, y1);
        p.lineTo(x2, y2);
        stroke(p, width);
    }

    // Joins the points in the order given. The closed flag comes before the width, so a custom
    // width needs the flag spelled out: a lone 2.2f in second place would convert to true, closing
    // the shape and leaving the default width.
    void poly(std::initializer_list<juce::Point<float>> points, bool closed = false, float width = defaultWidth)
    {
        stroke(polyPath(points, closed), width);
    }

    void fillPoly(std::initializer_list<juce::Point<float>> points) { fill(polyPath(points, true)); }

    // The radius runs to the middle of the stroke. A circle of radius 9 with the default width
    // reaches 9.9 units from its centre, while a disc of radius 9 stops at 9.
    void circle(float cx, float cy, float r, float width = defaultWidth)
    {
        juce::Path p;
        p.addEllipse(cx - r, cy - r, 2 * r, 2 * r);
        stroke(p, width);
    }

    void disc(float cx, float cy, float r)
    {
        juce::Path p;
        p.addEllipse(cx - r, cy - r, 2 * r, 2 * r);
        fill(p);
    }

    void ellipse(float cx, float cy, float rx, float ry, float width = defaultWidth)
    {
        juce::Path p;
        p.addEllipse(cx - rx, cy - ry, 2 * rx, 2 * ry);
        stroke(p, width);
    }

    // The line straddles the edge, so the outline reaches half a width beyond the numbers given: x
    // 3 with w 18 covers 2.1 to 21.9 at the default width. fillRect stays exactly within its
    // numbers.
    void rect(float x, float y, float w, float h, float corner = 0, float width = defaultWidth)
    {
        juce::Path p;
        p.addRoundedRectangle(x, y, w, h, corner);
        stroke(p, width);
    }

    void fillRect(float x, float y, float w, float h, float corner = 0)
    {
        juce::Path p;
        p.addRoundedRectangle(x, y, w, h, corner);
        fill(p);
    }

    /** An arc around (cx, cy) from one angle to another (radians clockwise from 12 o'clock) with
        an arrow head at its end. */
    void arcArrow(float cx, float cy, float r, float from, float to, float width = defaultWidth)
    {
        juce::Path p;
        // The last argument starts a new sub-path, so no line runs to the arc from elsewhere.
        p.addCentredArc(cx, cy, r, r, 0, from, to, true);
        stroke(p, width);
        // Angle 0 is at the top and y grows downwards, hence sine for x and minus cosine for y.
        // With to = pi / 2 this gives (cx + r, cy), the rightmost point.
        const juce::Point<float> end(cx + r * std::sin(to), cy - r * std::cos(to));
        // An end angle smaller than the start means the arc runs anticlockwise, and the head has
        // to be turned round to match.
        const float direction = to > from ? 1.0f : -1.0f;
        // This is the direction of travel at the end of the arc. At angle 0 it is (1, 0) going
        // clockwise and (-1, 0) going anticlockwise.
        const juce::Point<float> tangent(std::cos(to) * direction, std::sin(to) * direction);
        const juce::Point<float> normal(-tangent.y, tangent.x);
        // Fixed in grid units, whatever the radius or width. The tip lies 3.4 units past the arc's
        // end, the base 1.19 behind it, and the base corners 3.06 to either side. Callers have to
        // leave room for this beyond their end angle.
        const float size = 3.4f;
        fillPoly({end + tangent * size, end - tangent * (size * 0.35f) + normal * size * 0.9f,
                  end - tangent * (size * 0.35f) - normal * size * 0.9f});
    }

    // Draws an open V whose point is the tip and whose arms lead back from it at 45 degrees. With
    // tip (12, 3), direction (0, -1) and size 3, the arms end at (15, 6) and (9, 6).
    void arrowHead(juce::Point<float> tip, juce::Point<float> direction, float size = 4.0f, float width = defaultWidth)
    {
        // Reduced to unit length, so the size alone decides how long the arms are. The direction
        // must not be zero, as that would divide by zero.
        const juce::Point<float> d = direction / std::hypot(direction.x, direction.y);
        const juce::Point<float> n(-d.y, d.x);
        poly({tip - d * size + n * size, tip, tip - d * size - n * size}, false, width);
    }

    // Height is the font height in grid units, apart from the box the text is centred in. Text
    // does not go through stroke or fill, so the box and the font are scaled separately here.
    void text(const juce::String& s, float x, float y, float w, float h, float height, bool bold, bool italic = false)
    {
        // The transform holds just a scale and a shift, so the mapped rectangle is exact and not
        // merely a bounding box.
        const auto box = juce::Rectangle<float>(x, y, w, h).transformedBy(transform);
        auto font = uiFont(height * scale, bold);
        if (italic)
            font.setItalic(true);
        g.setFont(font);
        g.setColour(colour);
        g.drawText(s, box, juce::Justification::centred, false);
    }

    juce::Graphics& g;
    // Glyph functions change this for a translucent or dark part. They must put the old value back
    // before they draw parts that need the caller's colour.
    juce::Colour colour;
    juce::AffineTransform transform;
    // Kept beside the transform because stroke widths, dash lengths and font heights need the bare
    // factor. The constructor replaces the initial value.
    float scale = 1.0f;

private:
    // Shared by poly and fillPoly. An empty list gives an empty path.
    static juce::Path polyPath(std::initializer_list<juce::Point<float>> points, bool closed)
    {
        juce::Path p;
        bool first = true;
        for (const auto& pt : points)
        {
            // The first point has to open the sub-path; a lineTo on an empty JUCE path would start
            // from (0, 0) and add a stray edge.
            if (first)
                p.startNewSubPath(pt);
            else
                p.lineTo(pt);
            first = false;
        }
        if (closed)
            p.closeSubPath();
        return p;
    }
};

using GlyphFn = std::function<void(Pen&)>;

// Walks ten corners clockwise from the top in steps of 36 degrees, switching between the outer and
// inner radius, which makes five points. The path is in grid units, ready for either stroke or
// fill.
juce::Path starPath(float cx, float cy, float outer, float inner)
{
    juce::Path p;
    for (int i = 0; i < 10; ++i)
    {
        const float a = (float)i * pi / 5.0f;
        // Even steps are tips and odd steps are notches: i = 0 is the top tip, i = 1 the notch 36
        // degrees to its right.
        const float r = (i % 2 == 0) ? outer : inner;
        const juce::Point<float> pt(cx + r * std::sin(a), cy - r * std::cos(a));
        if (i == 0)
            p.startNewSubPath(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubPath();
    return p;
}

void picture(Pen& p)
{
    p.rect(3, 5, 18, 14, 2);
    p.poly({{5.5f, 17}, {10, 11.5f}, {13.5f, 15}, {15.5f, 13}, {18.5f, 17}});
    p.disc(15.5f, 9, 1.7f);
}

void bulb(Pen& p)
{
    juce::Path b;
    // The arc covers about 140 degrees to each side of the top and leaves the bottom open. It ends
    // near (15.8, 14.1), from where the lines narrow to the neck, and closing the path draws the
    // matching left side.
    b.addCentredArc(12, 9.5f, 6, 6, 0, -2.45f, 2.45f, true);
    b.lineTo(14.5f, 16.5f);
    b.lineTo(9.5f, 16.5f);
    b.closeSubPath();
    p.stroke(b);
    p.line(9.8f, 19, 14.2f, 19);
    p.line(10.8f, 21.3f, 13.2f, 21.3f);
}

// Overlapping shapes share one path and are filled in one go, so a translucent colour does not
// darken where they cross. The dy argument moves the whole cloud, which lets rain reuse it.
// Because of that extra parameter the table calls it through a lambda, as GlyphFn passes just a
// Pen.
void cloud(Pen& p, float dy = 0)
{
    juce::Path c;
    c.addEllipse(3.5f, 10 + dy, 8, 8);
    c.addEllipse(7, 4.5f + dy, 10.5f, 10.5f);
    c.addEllipse(12.5f, 8.5f + dy, 8.5f, 8.5f);
    c.addRoundedRectangle(7.5f, 12 + dy, 10, 6, 1);
    p.fill(c);
}

void padlock(Pen& p, bool open)
{
    p.fillRect(5, 11, 14, 10, 2);
    juce::Path shackle;
    if (open)
    {
        shackle.startNewSubPath(7.5f, 11);
        shackle.lineTo(7.5f, 7);
        // From a quarter turn left to a quarter turn right over the top. The final false carries
        // on from the left leg, which stands at x 7.5, just where an arc of radius 4.5 around 12
        // begins; a new radius would need both legs moved.
        shackle.addCentredArc(12, 7, 4.5f, 4.5f, 0, -pi / 2, pi / 2, false);
        // The right leg stops at y 8, three units above the body's top edge at 11, and this gap is
        // what shows the lock as open. In the closed form both legs reach 11.
        shackle.lineTo(16.5f, 8);
    }
    else
    {
        shackle.startNewSubPath(7.5f, 11);
        shackle.lineTo(7.5f, 8.5f);
        shackle.addCentredArc(12, 8.5f, 4.5f, 4.5f, 0, -pi / 2, pi / 2, false);
        shackle.lineTo(16.5f, 11);
    }
    p.stroke(shackle, 2.0f);
}

// The outline uses slightly smaller radii because its stroke adds 0.9 units outside the path. The
// centre is at 12.8, not 12, since a star reaches less far down than up: with radius 9 it spans
// about 3.8 to 20.1, which is nearly centred on the grid.
void star(Pen& p, bool filled)
{
    if (filled)
        p.fill(starPath(12, 12.8f, 9.5f, 4.2f));
    else
        p.stroke(starPath(12, 12.8f, 9, 4));
}

void eye(Pen& p)
{
    juce::Path e;
    e.startNewSubPath(2.5f, 12);
    // A quadratic curve with level ends goes half way to its control point, so the upper lid peaks
    // at y 7.5, not 3, and the lower one reaches 16.5.
    e.quadraticTo(12, 3, 21.5f, 12);
    e.quadraticTo(12, 21, 2.5f, 12);
    e.closeSubPath();
    p.stroke(e);
    p.disc(12, 12, 3.2f);
}

void brush(Pen& p)
{
    // The handle starts about one unit from the bristles' straight edge, and its round cap of
    // radius 1.3 bridges that distance, so the two parts join.
    p.line(13.2f, 10.8f, 20.5f, 3.5f, 2.6f);
    juce::Path tip;
    tip.startNewSubPath(11, 10);
    tip.lineTo(14, 13);
    tip.quadraticTo(12.5f, 19.5f, 3.5f, 20.5f);
    tip.quadraticTo(4.5f, 13, 11, 10);
    tip.closeSubPath();
    p.fill(tip);
}

void ellipseGlyph(Pen& p)
{
    p.ellipse(12, 12, 9, 6);
}

void diagonal(Pen& p)
{
    p.rect(4, 4, 16, 16, 2);
    // The three lines are parallel: x + y is 17.5, 24 and 30.5 along them, so they sit 6.5 apart
    // on either side of the main diagonal.
    p.line(4.5f, 13, 13, 4.5f, 1.5f);
    p.line(5, 19, 19, 5, 1.5f);
    p.line(11, 19.5f, 19.5f, 11, 1.5f);
}

void resetArrow(Pen& p)
{
    // The sweep stops 0.8 radians short of a full turn. At radius 7.5 that leaves about 6 units,
    // enough for the head's 3.4 without running into the tail.
    p.arcArrow(12, 12, 7.5f, 0.5f, 2 * pi - 0.3f);
}

void dice(Pen& p)
{
    p.rect(3.5f, 3.5f, 17, 17, 3.5f);
    // The first item names its type so that the list's element type can be deduced; the bare
    // braces after it then convert to that type. The same pattern is used in the corner loops
    // further down.
    for (const auto& pt : {juce::Point<float>(8.2f, 8.2f), {15.8f, 8.2f}, {12, 12}, {8.2f, 15.8f}, {15.8f, 15.8f}})
        p.disc(pt.x, pt.y, 1.6f);
}

// One layout serves both directions by swapping the axes. Tracks lie at 6, 12 and 18 and run from
// 4 to 20, and each knob value is a position along its track.
void sliders(Pen& p, bool vertical)
{
    const float knobs[] = {15, 8, 13};
    for (int i = 0; i < 3; ++i)
    {
        const float c = 6.0f + 6.0f * (float)i;
        if (vertical)
        {
            p.line(c, 4, c, 20);
            p.disc(c, knobs[i], 2.4f);
        }
        else
        {
            p.line(4, c, 20, c);
            p.disc(knobs[i], c, 2.4f);
        }
    }
}

void layersGlyph(Pen& p)
{
    // The top sheet is a closed diamond. The two below are open lines showing just their front
    // edges, each 4 units lower than the one before.
    p.poly({{12, 4}, {21, 9}, {12, 14}, {3, 9}}, true);
    p.poly({{3, 13}, {12, 18}, {21, 13}});
    p.poly({{3, 17}, {12, 22}, {21, 17}});
}

// Lays out a 5 by 5 grid of dots from 4 to 20. The paper glyph calls this too, so a change here
// alters both.
void texture(Pen& p)
{
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // An arithmetic pattern instead of random numbers, so the icon looks the same on every
            // paint. It yields 0 to 4, for radii of 0.6 to 1.32: x = 2, y = 1 gives 33 % 5 = 3 and
            // a radius of 1.14.
            const int h = (x * 7 + y * 13 + x * y * 3) % 5;
            p.disc(4.0f + 4.0f * (float)x, 4.0f + 4.0f * (float)y, 0.6f + 0.18f * (float)h);
        }
}

// The one list of glyph names, used for both drawing and listing. A new glyph needs just an entry
// here, but its key must not contain a plus sign, because drawGlyph cuts the name there. A
// repeated key would be dropped silently, with the first entry kept.
const std::map<juce::String, GlyphFn>& glyphTable()
{
    // A function-local static is built on the first call and reused afterwards, so later paints
    // pay for a lookup and not for rebuilding the table.
    static const std::map<juce::String, GlyphFn> table = {
        {"plus",
         [](Pen& p)
         {
             p.line(12, 5, 12, 19, 2.2f);
             p.line(5, 12, 19, 12, 2.2f);
         }},
        {"minus", [](Pen& p) { p.line(5, 12, 19, 12, 2.2f); }},
        {"close",
         [](Pen& p)
         {
             p.line(6.5f, 6.5f, 17.5f, 17.5f, 2.2f);
             p.line(17.5f, 6.5f, 6.5f, 17.5f, 2.2f);
         }},
        {"check",
         [](Pen& p) {
             p.poly({{5, 12.5f}, {10, 17.5f}, {19, 7}}, false, 2.2f);
         }},
        {"chevronLeft",
         [](Pen& p) {
             p.poly({{15, 4.5f}, {7.5f, 12}, {15, 19.5f}}, false, 2.4f);
         }},
        {"chevronRight",
         [](Pen& p) {
             p.poly({{9, 4.5f}, {16.5f, 12}, {9, 19.5f}}, false, 2.4f);
         }},
        {"chevronUp",
         [](Pen& p) {
             p.poly({{4.5f, 15}, {12, 7.5f}, {19.5f, 15}}, false, 2.4f);
         }},
        {"chevronDown",
         [](Pen& p) {
             p.poly({{4.5f, 9}, {12, 16.5f}, {19.5f, 9}}, false, 2.4f);
         }},
        {"brush", brush},
        {"eraser",
         [](Pen& p)
         {
             p.poly({{3, 15}, {12, 6}, {19.5f, 13.5f}, {10.5f, 22.5f}}, true);
             // Fills the lower left half. Its corners (7.5, 10.5) and (15, 18) are the midpoints
             // of the outline's two long sides, so they must move if the outline does.
             p.fillPoly({{3, 15}, {7.5f, 10.5f}, {15, 18}, {10.5f, 22.5f}});
             p.line(13, 21.5f, 21, 21.5f, 1.4f);
         }},
        {"smudge",
         [](Pen& p)
         {
             for (int i = 0; i < 3; ++i)
             {
                 const float y = 7.0f + 5.0f * (float)i;
                 juce::Path w;
                 w.startNewSubPath(3.5f, y + 1);
                 w.cubicTo(7, y - 3, 10, y + 4, 13.5f, y);
                 w.cubicTo(16, y - 2.5f, 18.5f, y + 1.5f, 20.5f, y - 0.5f);
                 // The three waves get thinner going down, with widths of 2.0, 1.6 and 1.2.
                 p.stroke(w, 2.0f - 0.4f * (float)i);
             }
         }},
        {"reset", resetArrow},
        {"resetAll",
         [](Pen& p)
         {
             p.arcArrow(12, 12, 8.5f, 0.5f, 2 * pi - 0.3f);
             // The start angle is larger than the end, so the inner arrow turns anticlockwise,
             // against the outer one.
             p.arcArrow(12, 12, 4, 2 * pi - 0.3f, 0.9f, 1.6f);
         }},
        {"undo",
         [](Pen& p)
         {
             // Runs anticlockwise over the top from just below the right side to just above the
             // left, so the head points down on the left. The redo entry uses the same angles with
             // their signs swapped, which mirrors it.
             p.arcArrow(12, 14, 7, pi / 2 + 0.3f, -pi / 2 + 0.2f);
             p.line(19, 14.5f, 19, 20);
         }},
        {"redo",
         [](Pen& p)
         {
             p.arcArrow(12, 14, 7, -pi / 2 - 0.3f, pi / 2 - 0.2f);
             p.line(5, 14.5f, 5, 20);
         }},
        {"zoomIn",
         [](Pen& p)
         {
             p.circle(10.5f, 10.5f, 6.5f);
             // The handle begins about 6.8 units from the lens centre, against a radius of 6.5, so
             // it meets the rim and does not cross the glass.
             p.line(15.3f, 15.3f, 20.5f, 20.5f, 2.8f);
             p.line(10.5f, 7.5f, 10.5f, 13.5f, 1.6f);
             p.line(7.5f, 10.5f, 13.5f, 10.5f, 1.6f);
         }},
        {"zoomOut",
         [](Pen& p)
         {
             p.circle(10.5f, 10.5f, 6.5f);
             p.line(15.3f, 15.3f, 20.5f, 20.5f, 2.8f);
             p.line(7.5f, 10.5f, 13.5f, 10.5f, 1.6f);
         }},
        {"crop",
         [](Pen& p)
         {
             p.poly({{7, 3}, {7, 17}, {21, 17}}, false, 2.0f);
             // This corner is the first one turned by half a turn around (12, 12); the two cross
             // to form the square in the middle.
             p.poly({{3, 7}, {17, 7}, {17, 21}}, false, 2.0f);
         }},
        {"rotate",
         [](Pen& p)
         {
             p.rect(4, 10, 10, 10, 1.5f);
             p.arcArrow(12, 13, 8.5f, -0.35f, 1.35f);
         }},
        {"flipH",
         [](Pen& p)
         {
             p.fillPoly({{3, 18.5f}, {10, 18.5f}, {10, 5.5f}});
             // The mirror image of the filled triangle about x = 12, where the dashed axis runs: 3
             // becomes 21 and 10 becomes 14. A change to one triangle has to be mirrored in the
             // other.
             p.poly({{14, 5.5f}, {14, 18.5f}, {21, 18.5f}}, true, 1.6f);
             // The lambda is called on the spot, so the path can be built inside the argument
             // list.
             p.dashed(
                 []
                 {
                     juce::Path l;
                     l.startNewSubPath(12, 3);
                     l.lineTo(12, 21);
                     return l;
                 }(),
                 1.2f);
         }},
        {"flipV",
         [](Pen& p)
         {
             p.fillPoly({{5.5f, 3}, {5.5f, 10}, {18.5f, 10}});
             // Here the mirror line is y = 12, so 3 becomes 21 and 10 becomes 14 in the y values,
             // while the x values stay the same.
             p.poly({{18.5f, 14}, {5.5f, 14}, {5.5f, 21}}, true, 1.6f);
             p.dashed(
                 []
                 {
                     juce::Path l;
                     l.startNewSubPath(3, 12);
                     l.lineTo(21, 12);
                     return l;
                 }(),
                 1.2f);
         }},
        {"move",
         [](Pen& p)
         {
             p.line(12, 3, 12, 21);
             p.line(3, 12, 21, 12);
             p.arrowHead({12, 3}, {0, -1}, 3);
             p.arrowHead({12, 21}, {0, 1}, 3);
             p.arrowHead({3, 12}, {-1, 0}, 3);
             p.arrowHead({21, 12}, {1, 0}, 3);
         }},
        {"pan",
         [](Pen& p)
         {
             // An open hand: four fingers and a thumb over a palm.
             const float tops[] = {6.5f, 4.5f, 5, 7};
             // Fingers stand 3 units apart and are 2.4 wide, which leaves 0.6 between them. They
             // run down to y 13, past the palm's left start at 12, so that side joins up.
             for (int i = 0; i < 4; ++i)
                 p.line(8.0f + 3.0f * (float)i, tops[i], 8.0f + 3.0f * (float)i, 13, 2.4f);
             juce::Path palm;
             palm.startNewSubPath(6.5f, 12);
             palm.lineTo(6.5f, 15.5f);
             palm.quadraticTo(7.5f, 21, 12.5f, 21);
             palm.quadraticTo(18.5f, 21, 18.5f, 15);
             palm.lineTo(18.5f, 10.5f);
             p.stroke(palm, 2.0f);
             p.line(6.5f, 14.5f, 4, 11.5f, 2.2f);
         }},
        {"text",
         [](Pen& p)
         {
             p.line(5, 5, 19, 5, 2.6f);
             p.line(12, 5, 12, 20, 2.6f);
             p.line(9, 20, 15, 20, 1.6f);
         }},
        {"bulb", bulb},
        {"sun",
         [](Pen& p)
         {
             p.circle(12, 12, 4);
             for (int i = 0; i < 8; ++i)
             {
                 const float a = (float)i * pi / 4.0f;
                 // Each ray runs from 6.5 to 9 units out. The circle's outer edge is at 4.9, so a
                 // gap remains even after the rays' round caps.
                 p.line(12 + 6.5f * std::sin(a), 12 - 6.5f * std::cos(a), 12 + 9 * std::sin(a), 12 - 9 * std::cos(a));
             }
         }},
        {"lasso",
         [](Pen& p)
         {
             p.ellipse(12.5f, 9, 8, 5.5f);
             juce::Path tail;
             tail.startNewSubPath(7.5f, 13.2f);
             tail.cubicTo(5, 15, 9, 17.5f, 7, 19);
             tail.cubicTo(5.5f, 20, 4.5f, 21, 5.5f, 22);
             p.stroke(tail, 1.6f);
         }},
        {"dropper",
         [](Pen& p)
         {
             p.line(4, 20, 12, 12);
             p.line(11.5f, 12.5f, 16.5f, 7.5f, 3.8f);
             p.disc(18.5f, 5.5f, 2.8f);
             p.line(9.5f, 9.5f, 14.5f, 14.5f, 1.6f);
         }},
        {"info",
         [](Pen& p)
         {
             p.circle(12, 12, 9.5f);
             p.disc(12, 7.5f, 1.4f);
             p.line(12, 11, 12, 17, 2.2f);
         }},
        {"news",
         [](Pen& p)
         {
             p.rect(3.5f, 4.5f, 17, 15, 1.5f);
             p.fillRect(6.5f, 7.5f, 5, 4, 0.5f);
             p.line(14, 8, 17.5f, 8, 1.4f);
             p.line(14, 11, 17.5f, 11, 1.4f);
             p.line(6.5f, 14, 17.5f, 14, 1.4f);
             p.line(6.5f, 16.8f, 17.5f, 16.8f, 1.4f);
         }},
        {"printer",
         [](Pen& p)
         {
             p.rect(7, 3.5f, 10, 5.5f, 0.8f, 1.5f);
             p.rect(3, 9, 18, 8.5f, 2);
             p.fillRect(7, 14, 10, 7, 0.8f);
             p.disc(17.5f, 12, 1);
         }},
        {"save",
         [](Pen& p)
         {
             p.poly({{4, 14}, {4, 20}, {20, 20}, {20, 14}});
             p.line(12, 3.5f, 12, 15);
             p.poly({{7.5f, 10.5f}, {12, 15}, {16.5f, 10.5f}});
         }},
        {"star", [](Pen& p) { star(p, false); }},
        {"starFilled", [](Pen& p) { star(p, true); }},
        {"trash",
         [](Pen& p)
         {
             p.line(4, 6, 20, 6);
             p.poly({{9.5f, 6}, {9.5f, 3.5f}, {14.5f, 3.5f}, {14.5f, 6}}, false, 1.5f);
             p.poly({{6, 6}, {7, 21}, {17, 21}, {18, 6}});
             p.line(10, 10, 10, 17, 1.4f);
             p.line(14, 10, 14, 17, 1.4f);
         }},
        {"dice", dice},
        {"home",
         [](Pen& p)
         {
             p.poly({{3, 12}, {12, 4}, {21, 12}});
             p.poly({{6, 10}, {6, 20}, {18, 20}, {18, 10}});
             p.rect(10, 14, 4, 6, 0.5f, 1.5f);
         }},
        {"grid",
         [](Pen& p)
         {
             for (int i = 0; i < 3; ++i)
                 for (int j = 0; j < 3; ++j)
                     p.fillRect(4 + (float)i * 5.8f, 4 + (float)j * 5.8f, 4.4f, 4.4f, 0.8f);
         }},
        {"puzzle",
         [](Pen& p)
         {
             juce::Path piece;
             piece.addRoundedRectangle(4.5f, 8, 12, 12, 1.2f);
             piece.addEllipse(8, 4, 5, 5);
             piece.addEllipse(14.5f, 11.5f, 5, 5);
             // Non-zero winding merges the body and its two knobs into one solid piece. With the
             // even-odd rule the overlaps would turn into holes.
             piece.setUsingNonZeroWinding(true);
             p.fill(piece);
         }},
        {"lock", [](Pen& p) { padlock(p, false); }},
        {"unlock", [](Pen& p) { padlock(p, true); }},
        {"picture", picture},
        {"pictureHandles",
         [](Pen& p)
         {
             juce::Path r;
             r.addRectangle(4, 4, 16, 16);
             p.dashed(r, 1.3f);
             p.poly({{7, 16.5f}, {10.5f, 11.5f}, {13, 14}, {14.5f, 12.5f}, {17, 16.5f}}, false, 1.5f);
             for (const auto& c : {juce::Point<float>(4, 4), {20, 4}, {4, 20}, {20, 20}})
                 p.fillRect(c.x - 1.8f, c.y - 1.8f, 3.6f, 3.6f, 0.5f);
         }},
        {"placement",
         [](Pen& p)
         {
             juce::Path r;
             r.addRectangle(5, 5, 14, 14);
             p.dashed(r, 1.4f);
             for (const auto& c : {juce::Point<float>(5, 5), {19, 5}, {5, 19}, {19, 19}})
                 p.fillRect(c.x - 2, c.y - 2, 4, 4, 0.6f);
             p.line(12, 5, 12, 1.5f, 1.4f);
             p.disc(12, 1.8f, 1.5f);
         }},
        {"ellipse", ellipseGlyph},
        {"diagonal", diagonal},
        {"camera",
         [](Pen& p)
         {
             p.rect(3, 7, 18, 13, 2.5f);
             p.poly({{8, 7}, {9.5f, 4.5f}, {14.5f, 4.5f}, {16, 7}});
             p.circle(12, 13.5f, 3.6f);
         }},
        {"products",
         [](Pen& p)
         {
             for (const auto& c : {juce::Point<float>(4, 4), {13, 4}, {4, 13}, {13, 13}})
                 p.rect(c.x, c.y, 7, 7, 1.5f);
         }},
        {"beforeAfter",
         [](Pen& p)
         {
             p.rect(4, 4, 16, 16, 2);
             p.fillRect(4, 4, 8, 16, 0);
             p.line(12, 2, 12, 22, 1.4f);
         }},
        {"layers", layersGlyph},
        {"duplicate",
         [](Pen& p)
         {
             p.rect(9, 3.5f, 11.5f, 11.5f, 2);
             // Overlaps the outlined square between 9 and 15 in both directions. Both use the same
             // colour, so there the outline disappears into the solid square when the colour is
             // opaque.
             p.fillRect(3.5f, 9, 11.5f, 11.5f, 2);
         }},
        {"fx", [](Pen& p) { p.text("fx", 1, 1, 22, 22, 17, true, true); }},
        {"sliders", [](Pen& p) { sliders(p, false); }},
        {"slidersVertical", [](Pen& p) { sliders(p, true); }},
        {"palette",
         [](Pen& p)
         {
             juce::Path pal;
             pal.startNewSubPath(12, 3);
             pal.cubicTo(5, 3, 3, 8.5f, 3, 12);
             pal.cubicTo(3, 17.5f, 7.5f, 21, 12, 21);
             // This curve and the next one bend inwards through (13.5, 18) to form the notch at
             // the lower right; the rest of the outline is convex.
             pal.cubicTo(14, 21, 14.5f, 19.5f, 13.5f, 18);
             pal.cubicTo(12.5f, 16.5f, 13.5f, 15, 15.5f, 15);
             pal.cubicTo(19, 15, 21, 13.5f, 21, 11);
             pal.cubicTo(21, 6.5f, 17, 3, 12, 3);
             pal.closeSubPath();
             p.stroke(pal);
             p.disc(7.5f, 11, 1.5f);
             p.disc(10, 7, 1.5f);
             p.disc(15, 7, 1.5f);
             p.disc(17.5f, 11, 1.5f);
         }},
        {"colour",
         [](Pen& p)
         {
             p.circle(12, 12, 9);
             // The ring's inner edge is at 8.1 and this disc ends at 6, so a gap of about 2 units
             // separates them.
             p.disc(12, 12, 6);
         }},
        {"swatch", [](Pen& p) { p.fillRect(4, 4, 16, 16, 3); }},
        {"cloud", [](Pen& p) { cloud(p); }},
        {"snowflake",
         [](Pen& p)
         {
             for (int i = 0; i < 3; ++i)
             {
                 const float a = (float)i * pi / 3.0f;
                 // Half the length of a line through the centre. Three such lines, 60 degrees
                 // apart, make six arms.
                 const float dx = 9.5f * std::sin(a), dy = 9.5f * std::cos(a);
                 p.line(12 - dx, 12 - dy, 12 + dx, 12 + dy);
                 // The sign picks one of the two opposite arms on the line, so both get their own
                 // pair of twigs.
                 for (float s : {-1.0f, 1.0f})
                 {
                     const juce::Point<float> tip(12 + s * dx * 0.62f, 12 + s * dy * 0.62f);
                     const juce::Point<float> along(s * std::sin(a), s * std::cos(a));
                     // At right angles to the arm. Adding it to the arm's direction, or taking it
                     // away, gives twigs at 45 degrees that point outwards.
                     const juce::Point<float> side(-along.y, along.x);
                     p.line(tip.x, tip.y, tip.x + (along.x + side.x) * 3, tip.y + (along.y + side.y) * 3, 1.5f);
                     p.line(tip.x, tip.y, tip.x + (along.x - side.x) * 3, tip.y + (along.y - side.y) * 3, 1.5f);
                 }
             }
         }},
        {"spotlight",
         [](Pen& p)
         {
             // A lamp on a stand throwing a cone of light onto a pool on the floor.
             const auto base = p.colour;
             // Multiplying keeps any transparency the caller asked for: an alpha of 0.5 becomes
             // 0.175 for the cone. The cone is painted first so that the pool and the lamp lie
             // over it.
             p.colour = base.withMultipliedAlpha(0.35f);
             p.fillPoly({{9.5f, 9}, {5, 19}, {21, 19}, {14.5f, 9}});
             // Without this the pool, lamp and cord would come out as faint as the cone.
             p.colour = base;
             p.ellipse(13, 19.5f, 8, 2, 1.5f);
             juce::Path lamp;
             lamp.startNewSubPath(8, 9.5f);
             lamp.lineTo(9.5f, 4);
             lamp.lineTo(14.5f, 4);
             lamp.lineTo(16, 9.5f);
             lamp.closeSubPath();
             p.fill(lamp);
             p.line(12, 4, 12, 1.5f, 1.6f);
         }},
        {"vignette",
         [](Pen& p)
         {
             juce::Path v;
             v.addRoundedRectangle(3, 5, 18, 14, 2);
             v.addEllipse(6.5f, 7.5f, 11, 9);
             // With the even-odd rule the ellipse inside the rectangle becomes a hole. Both shapes
             // are wound the same way, so the default rule would fill the middle as well. The
             // frame glyph cuts its window in the same manner.
             v.setUsingNonZeroWinding(false);
             p.fill(v);
         }},
        {"frame",
         [](Pen& p)
         {
             juce::Path f;
             f.addRoundedRectangle(3, 4, 18, 16, 1.5f);
             f.addRectangle(7, 8, 10, 8);
             f.setUsingNonZeroWinding(false);
             p.fill(f);
         }},
        {"texture", texture},
        {"overlay",
         [](Pen& p)
         {
             const auto base = p.colour;
             p.colour = base.withMultipliedAlpha(0.5f);
             p.fillRect(3.5f, 3.5f, 12, 12, 1.5f);
             // The square behind is a translucent fill; the colour goes back to full strength
             // before the front outline is drawn over it.
             p.colour = base;
             p.rect(8.5f, 8.5f, 12, 12, 1.5f);
         }},
        {"crescent",
         [](Pen& p)
         {
             juce::Path m;
             m.startNewSubPath(15, 3.5f);
             m.cubicTo(9, 4, 5, 8, 5, 13);
             m.cubicTo(5, 18, 9, 21, 14, 21);
             m.cubicTo(17, 21, 19.5f, 19.5f, 20.5f, 17.5f);
             // The first three curves trace the outer edge; from here the path returns along the
             // inner edge to its start, which hollows out the moon.
             m.cubicTo(14, 18.5f, 10, 15, 10.5f, 10);
             m.cubicTo(11, 7, 12.5f, 5, 15, 3.5f);
             m.closeSubPath();
             p.fill(m);
             p.fill(starPath(18, 7, 3, 1.3f));
         }},
        {"gift",
         [](Pen& p)
         {
             p.rect(4.5f, 11, 15, 10, 1.2f);
             p.rect(3, 7.5f, 18, 3.5f, 1);
             p.line(12, 7.5f, 12, 21);
             juce::Path bow;
             bow.startNewSubPath(12, 7.5f);
             bow.cubicTo(8, 2, 4.5f, 6, 12, 7.5f);
             // A second sub-path from the knot. Its control points mirror those of the first loop
             // about x = 12, so 8 becomes 16 and 4.5 becomes 19.5.
             bow.startNewSubPath(12, 7.5f);
             bow.cubicTo(16, 2, 19.5f, 6, 12, 7.5f);
             p.stroke(bow, 1.5f);
         }},
        {"mark",
         [](Pen& p)
         {
             p.circle(12, 12, 10);
             p.line(8, 6.5f, 8, 17.5f, 2.4f);
             p.line(16, 6.5f, 16, 17.5f, 2.4f);
             p.line(8, 13, 16, 11, 2.4f);
         }},
        {"swap",
         [](Pen& p)
         {
             p.line(4, 8, 19, 8);
             p.arrowHead({19.5f, 8}, {1, 0}, 3.5f);
             p.line(20, 16, 5, 16);
             p.arrowHead({4.5f, 16}, {-1, 0}, 3.5f);
         }},
        {"halfCircle",
         [](Pen& p)
         {
             p.circle(12, 12, 8.5f);
             juce::Path h;
             h.addCentredArc(12, 12, 8.5f, 8.5f, 0, 0, pi, true);
             // The arc goes from the top to the bottom along the right side, and closing it adds
             // the straight diameter, so the right half is filled.
             h.closeSubPath();
             p.fill(h);
         }},
        {"invert",
         [](Pen& p)
         {
             p.rect(4, 4, 16, 16, 2);
             p.fillPoly({{4, 4}, {20, 4}, {4, 20}});
         }},
        {"toFront",
         [](Pen& p)
         {
             p.rect(9.5f, 9.5f, 11, 11, 1.5f, 1.5f);
             p.fillRect(3.5f, 3.5f, 11, 11, 1.5f);
         }},
        {"toBack",
         [](Pen& p)
         {
             p.fillRect(9.5f, 9.5f, 11, 11, 1.5f);
             const auto base = p.colour;
             // The order matters: the back square is painted whole, this dark patch then covers
             // its corner from 9.5 to 14.5, and the front outline goes on last. The patch blends
             // in just where the surroundings have the same dark colour.
             p.colour = colours::panelDark;
             p.fillRect(3.5f, 3.5f, 11, 11, 1.5f);
             // Must come before the outline, which would otherwise be drawn in the patch's colour.
             p.colour = base;
             p.rect(3.5f, 3.5f, 11, 11, 1.5f, 1.5f);
         }},
        {"tiles",
         [](Pen& p)
         {
             // Same positions as the products glyph, but filled instead of outlined.
             for (const auto& c : {juce::Point<float>(4, 4), {13, 4}, {4, 13}, {13, 13}})
                 p.fillRect(c.x, c.y, 7, 7, 1.2f);
         }},
        {"splitH",
         [](Pen& p)
         {
             p.rect(3, 4, 18, 16, 1.5f);
             p.line(3, 12, 21, 12);
         }},
        {"splitV",
         [](Pen& p)
         {
             p.rect(3, 4, 18, 16, 1.5f);
             p.line(12, 4, 12, 20);
         }},
        {"selection",
         [](Pen& p)
         {
             juce::Path r;
             r.addRoundedRectangle(4, 5, 16, 14, 1);
             p.dashed(r, 1.6f);
         }},
        {"target",
         [](Pen& p)
         {
             p.circle(12, 12, 7.5f);
             p.disc(12, 12, 2.6f);
             p.line(12, 1.5f, 12, 5, 1.6f);
             p.line(12, 19, 12, 22.5f, 1.6f);
             p.line(1.5f, 12, 5, 12, 1.6f);
             p.line(19, 12, 22.5f, 12, 1.6f);
         }},
        {"taper",
         [](Pen& p) {
             p.fillPoly({{3, 11.2f}, {21, 6.5f}, {21, 17.5f}, {3, 12.8f}});
         }},
        {"rain",
         [](Pen& p)
         {
             // Raised by 2.5 units, the cloud's lowest edge moves from 18 to 15.5, which makes
             // room for the drops starting at 17.5.
             cloud(p, -2.5f);
             p.line(8, 17.5f, 7, 21, 1.6f);
             p.line(12.5f, 17.5f, 11.5f, 21, 1.6f);
             p.line(17, 17.5f, 16, 21, 1.6f);
         }},
        {"freeform",
         [](Pen& p)
         {
             juce::Path f;
             f.startNewSubPath(3.5f, 17);
             f.cubicTo(5.5f, 4, 10.5f, 22, 13.5f, 10);
             f.cubicTo(15, 4, 20.5f, 7, 20.5f, 15);
             p.stroke(f, 2.0f);
         }},
        {"eye", eye},
        {"eyeClosed",
         [](Pen& p)
         {
             eye(p);
             p.line(4.5f, 19.5f, 19.5f, 4.5f, 2.0f);
         }},
        {"link",
         [](Pen& p)
         {
             juce::Path a, b;
             // Built around the origin because the rotation turns about the origin. Moving the
             // link before turning it would swing it away from its place.
             a.addRoundedRectangle(-5.5f, -3, 11, 6, 3);
             b = a;
             // A negative angle turns anticlockwise on screen, so the links lean up to the right.
             // Their centres both satisfy x + y = 24 and so lie on the same diagonal as the bar
             // that joins them.
             a.applyTransform(juce::AffineTransform::rotation(-pi / 4).translated(8.8f, 15.2f));
             b.applyTransform(juce::AffineTransform::rotation(-pi / 4).translated(15.2f, 8.8f));
             p.stroke(a, 1.8f);
             p.stroke(b, 1.8f);
             p.line(9.5f, 14.5f, 14.5f, 9.5f, 1.8f);
         }},
        {"pencil",
         [](Pen& p)
         {
             p.poly({{4.5f, 19.5f}, {5.5f, 15.5f}, {16, 5}, {19, 8}, {8.5f, 18.5f}}, true);
             p.line(5.5f, 15.5f, 8.5f, 18.5f, 1.4f);
             p.line(13.8f, 7.2f, 16.8f, 10.2f, 1.4f);
         }},
        {"gear",
         [](Pen& p)
         {
             juce::Path gear;
             for (int i = 0; i < 32; ++i)
             {
                 const float a = (float)i * pi / 16.0f;
                 // Points come in pairs at the same radius, so 32 points give eight flat teeth and
                 // eight flat gaps: i = 0 and 1 are outer, 2 and 3 inner.
                 const float r = ((i / 2) % 2 == 0) ? 9.5f : 7.2f;
                 const juce::Point<float> pt(12 + r * std::sin(a), 12 - r * std::cos(a));
                 if (i == 0)
                     gear.startNewSubPath(pt);
                 else
                     gear.lineTo(pt);
             }
             gear.closeSubPath();
             gear.addEllipse(8.8f, 8.8f, 6.4f, 6.4f);
             // Makes the ellipse a hole for the axle; without it the gear would be filled right
             // through.
             gear.setUsingNonZeroWinding(false);
             p.fill(gear);
         }},
        {"envelope",
         [](Pen& p)
         {
             p.rect(3, 6, 18, 12, 1.5f);
             p.poly({{3.5f, 7}, {12, 13.5f}, {20.5f, 7}});
         }},
        {"newsletter",
         [](Pen& p)
         {
             p.rect(3, 8, 18, 12, 1.5f);
             p.poly({{3.5f, 9}, {12, 15}, {20.5f, 9}});
             p.line(7, 3.5f, 17, 3.5f, 1.4f);
             p.line(9, 5.8f, 15, 5.8f, 1.4f);
         }},
        {"speech",
         [](Pen& p)
         {
             p.rect(3, 4, 18, 12.5f, 3);
             // Left open at the top, because the bubble's lower edge at y 16.5 already closes the
             // tail.
             p.poly({{8, 16.5f}, {7, 21}, {12.5f, 16.5f}});
         }},
        {"speechLines",
         [](Pen& p)
         {
             p.rect(3, 4, 18, 12.5f, 3);
             p.poly({{8, 16.5f}, {7, 21}, {12.5f, 16.5f}});
             p.line(7, 8.5f, 17, 8.5f, 1.4f);
             p.line(7, 12, 14, 12, 1.4f);
         }},
        {"globe",
         [](Pen& p)
         {
             p.circle(12, 12, 9.5f);
             p.ellipse(12, 12, 4.2f, 9.5f, 1.4f);
             p.line(2.5f, 12, 21.5f, 12, 1.4f);
             // The ends lie about 9.1 units from the centre, just inside the circle's radius of
             // 9.5, so the line meets the rim. Moving it up or down means working out new ends.
             p.line(4.2f, 7.3f, 19.8f, 7.3f, 1.2f);
             p.line(4.2f, 16.7f, 19.8f, 16.7f, 1.2f);
         }},
        {"person",
         [](Pen& p)
         {
             p.circle(12, 8, 4);
             juce::Path s;
             s.startNewSubPath(4.5f, 21);
             s.cubicTo(5, 15.5f, 8.5f, 14, 12, 14);
             s.cubicTo(15.5f, 14, 19, 15.5f, 19.5f, 21);
             p.stroke(s);
         }},
        {"shareOut",
         [](Pen& p)
         {
             // The top edge is left open between 8.5 and 15.5 so that the arrow can pass out of
             // the box.
             p.poly({{8.5f, 9}, {4.5f, 9}, {4.5f, 20.5f}, {19.5f, 20.5f}, {19.5f, 9}, {15.5f, 9}});
             p.line(12, 3, 12, 15);
             p.poly({{8, 7}, {12, 3}, {16, 7}});
         }},
        {"question",
         [](Pen& p)
         {
             juce::Path q;
             q.startNewSubPath(8, 8.5f);
             q.cubicTo(8, 3, 16, 3, 16, 8.5f);
             q.cubicTo(16, 11.5f, 12, 11.5f, 12, 15);
             p.stroke(q, 2.2f);
             p.disc(12, 19.5f, 1.5f);
         }},
        {"letterF",
         [](Pen& p)
         {
             p.rect(3, 3, 18, 18, 4, 1.6f);
             // The text box is centred on y 13, one unit below the middle of the frame, so the
             // letter sits slightly low.
             p.text("f", 4, 3, 16, 20, 16, true);
         }},
        {"letterT",
         [](Pen& p)
         {
             p.rect(3, 3, 18, 18, 4, 1.6f);
             p.text("t", 4, 3, 16, 19, 15, true);
         }},
        {"twoDots",
         [](Pen& p)
         {
             p.rect(3, 3, 18, 18, 4, 1.6f);
             p.disc(8.8f, 12, 3);
             p.circle(15.2f, 12, 2.6f, 1.5f);
         }},
        {"lens",
         [](Pen& p)
         {
             p.rect(3.5f, 3.5f, 17, 17, 5);
             p.circle(12, 12, 4.2f);
             p.disc(17, 7, 1.2f);
         }},
        {"sparkle",
         [](Pen& p)
         {
             juce::Path s;
             s.startNewSubPath(11, 2.5f);
             // Control points close to the middle pull the sides inwards, which gives four long
             // thin points instead of a diamond.
             s.quadraticTo(12, 11, 20.5f, 12);
             s.quadraticTo(12, 13, 11, 21.5f);
             s.quadraticTo(10, 13, 1.5f, 12);
             s.quadraticTo(10, 11, 11, 2.5f);
             s.closeSubPath();
             p.fill(s);
             p.fill(starPath(19, 5, 3, 0.9f));
         }},
        {"film",
         [](Pen& p)
         {
             p.rect(4, 3, 16, 18, 1.5f);
             for (int i = 0; i < 4; ++i)
             {
                 p.fillRect(5.6f, 5 + 4.0f * (float)i, 1.8f, 2, 0.3f);
                 p.fillRect(16.6f, 5 + 4.0f * (float)i, 1.8f, 2, 0.3f);
             }
             p.rect(9, 6, 6, 12, 0.8f, 1.3f);
         }},
        {"smiley",
         [](Pen& p)
         {
             p.circle(12, 12, 9);
             p.disc(9, 10, 1.3f);
             p.disc(15, 10, 1.3f);
             juce::Path m;
             // Angle pi is the bottom of the circle, so one radian to either side of it draws the
             // lower arc, which reads as a smile.
             m.addCentredArc(12, 12.5f, 5, 5, 0, pi - 1.0f, pi + 1.0f, true);
             p.stroke(m);
         }},
        {"bell",
         [](Pen& p)
         {
             juce::Path b;
             b.startNewSubPath(5, 17);
             b.quadraticTo(7, 15, 7, 11);
             b.cubicTo(7, 6.5f, 9, 4.5f, 12, 4.5f);
             b.cubicTo(15, 4.5f, 17, 6.5f, 17, 11);
             b.quadraticTo(17, 15, 19, 17);
             b.closeSubPath();
             p.stroke(b);
             p.line(10.5f, 20, 13.5f, 20, 2.0f);
         }},
        {"grip",
         [](Pen& p)
         {
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 2; ++c)
                     p.disc(9.5f + 5.0f * (float)c, 6.5f + 5.5f * (float)r, 1.6f);
         }},
        {"paper",
         [](Pen& p)
         {
             p.poly({{5, 3}, {15, 3}, {19, 7}, {19, 21}, {5, 21}}, true);
             p.poly({{15, 3}, {15, 7}, {19, 7}}, false, 1.4f);
             texture(p);
         }},
        {"embed",
         [](Pen& p)
         {
             p.rect(2.5f, 2.5f, 19, 19, 2, 1.4f);
             p.rect(6.5f, 7, 11, 10, 1.2f, 1.5f);
             p.poly({{8, 15.5f}, {10.5f, 12}, {12.5f, 14}, {13.8f, 12.8f}, {16, 15.5f}}, false, 1.3f);
         }},
        {"dashedPlus",
         [](Pen& p)
         {
             juce::Path r;
             r.addRoundedRectangle(3, 3, 18, 18, 3);
             p.dashed(r, 1.4f);
             p.line(12, 8, 12, 16, 2.0f);
             p.line(8, 12, 16, 12, 2.0f);
         }},
    };
    return table;
}

/** A small badge in the lower right: a disc of the glyph's colour with a dark sign in it. */
void drawBadge(juce::Graphics& g, const juce::String& sign, juce::Rectangle<float> box, juce::Colour colour)
{
    // Both Pens take the same box, so the disc and the sign share one grid and stay in line; they
    // differ just in colour.
    Pen p(g, box, colour);
    p.disc(18.5f, 18.5f, 5.3f);
    Pen dark(g, box, colours::panelDark);
    // The sign names here must match the list that drawGlyph accepts. A name accepted there
    // without a branch here would leave a bare disc.
    if (sign == "plus")
    {
        dark.line(18.5f, 15.7f, 18.5f, 21.3f, 1.7f);
        dark.line(15.7f, 18.5f, 21.3f, 18.5f, 1.7f);
    }
    else if (sign == "minus")
        dark.line(15.7f, 18.5f, 21.3f, 18.5f, 1.7f);
    else if (sign == "check")
        dark.poly({{15.9f, 18.7f}, {17.8f, 20.5f}, {21.1f, 16.6f}}, false, 1.6f);
    else if (sign == "close")
    {
        dark.line(16.6f, 16.6f, 20.4f, 20.4f, 1.6f);
        dark.line(20.4f, 16.6f, 16.6f, 20.4f, 1.6f);
    }
    else if (sign == "reset")
        dark.arcArrow(18.5f, 18.5f, 2.6f, 0.5f, 2 * pi - 0.5f, 1.3f);
}
} // namespace

// Returns false, with nothing painted, when the glyph or the badge name is unknown. Matching is
// case-sensitive, and an empty name fails the lookup. For example, "star+check" draws a reduced
// star with a check badge in the corner.
bool drawGlyph(juce::Graphics& g, const juce::String& glyph, juce::Rectangle<float> box, juce::Colour colour)
{
    // "name+badge" draws the glyph a little smaller, up and left, with a badge below right.
    const juce::String main = glyph.upToFirstOccurrenceOf("+", false, false);
    // Empty when there is no plus sign, and also for a name such as "eye+", which is therefore
    // drawn as a plain eye. With two plus signs the rest stays together: "eye+plus+minus" gives
    // "plus+minus", which is refused below.
    const juce::String badge = glyph.fromFirstOccurrenceOf("+", false, false);
    const auto& table = glyphTable();
    const auto found = table.find(main);
    if (found == table.end())
        return false;
    const bool hasBadge = badge.isNotEmpty();
    // Tested before the first drawing call, so a bad badge does not leave half an icon behind. A
    // new badge has to be added both here and in drawBadge.
    if (hasBadge && badge != "plus" && badge != "minus" && badge != "check" && badge != "close" && badge != "reset")
        return false;

    const float side = juce::jmin(box.getWidth(), box.getHeight());
    // A centred square makes the badge's corner belong to the glyph and not to the far end of an
    // oblong box.
    const auto square = box.withSizeKeepingCentre(side, side);
    const auto mainBox =
        hasBadge ? square.withSizeKeepingCentre(side * 0.82f, side * 0.82f).translated(-side * 0.07f, -side * 0.07f)
                 : square;
    Pen pen(g, mainBox, colour);
    found->second(pen);
    // Comes after the glyph so that the disc covers what lies beneath it. It uses the full square,
    // not the reduced box, so the disc spans 13.2 to 23.8 on the unshrunk grid.
    if (hasBadge)
        drawBadge(g, badge, square, colour);
    return true;
}

// Gives the plain names without badge forms, in the map's sorted order and not the order they are
// written in. The first call builds the table if nothing has been drawn yet.
juce::StringArray allGlyphNames()
{
    juce::StringArray names;
    for (const auto& entry : glyphTable())
        names.add(entry.first);
    return names;
}
} // namespace art
