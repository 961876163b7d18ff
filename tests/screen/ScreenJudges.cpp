/*
 * Reads the state of a running X11 program from its pixels alone. Screen copies areas of the root
 * window into images, so whatever covers the window is seen too. The waiting functions repeat such
 * grabs through a Wait until the picture holds still, and the measuring functions then look for
 * known colours at fixed distances from the window's edges. Because of those distances, a picture
 * has to come from the area function that belongs to its judge. What isn't found or doesn't settle
 * comes back as an invalid image, an empty rectangle, -1 or false.
 */
#include "tests/screen/ScreenJudges.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace screen_judges
{
namespace
{
Display* asDisplay(void* connection)
{
    return static_cast<Display*>(connection);
}

/** Looks at `area` until `accept(now, last)` held for three looks in a row; the last look then. */
juce::Image settledWhere(const Screen& screen, unsigned long window, juce::Rectangle<int> area, const Wait& wait,
                         int milliseconds, const std::function<bool(const juce::Image&)>& accept)
{
    // `last` is invalid until the first look is stored, so that look can't count as equal to
    // anything.
    juce::Image last;
    int same = 0;
    wait(
        [&]
        {
            const auto now = screen.grab(window, area);
            // Counts looks equal to the one before, so three equal looks A, A, A give 0, 1, 2. A
            // change or a refused look starts the count again.
            same = accept(now) && last.isValid() && samePixels(now, last) ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        milliseconds);
    // When the time ran out the count is below 2, and the caller gets an invalid image rather than
    // a half-drawn one.
    return same >= 2 ? last : juce::Image();
}

/** Whether the strip's band is drawn out to the window's right end: between the right arrow and the
    preset buttons each row is one dark grey, shaded from row to row. */
bool bandDrawnAcross(const juce::Image& strip)
{
    const int width = strip.getWidth();
    for (int y = 0; y < strip.getHeight(); ++y)
    {
        // The leftmost pixel of the stretch is the measure for its whole row, so the shade may
        // change from row to row but not within one.
        const auto band = strip.getPixelAt(width - 176, y);
        if (band.getBrightness() > 0.25f)
            return false;
        for (int x = width - 176; x < width - 108; ++x)
            if (strip.getPixelAt(x, y) != band)
                return false;
    }
    // The top and the middle row must differ. This turns down a flat fill, where the band's
    // shading has not been drawn yet.
    return strip.getPixelAt(width - 176, 0) != strip.getPixelAt(width - 176, strip.getHeight() / 2);
}
} // namespace

// Tells the blue highlight from greys by distance between channels, not by an exact colour: (40,
// 120, 200) passes, as 200 > 100 and 120 > 80, while a grey such as (77, 77, 77) can't.
bool accent(juce::Colour c)
{
    return c.getBlue() > c.getRed() + 60 && c.getGreen() > c.getRed() + 40;
}

// The condition is tested before the clock, so it runs at least once even with 0 milliseconds, and
// one that comes true late still counts. The time it takes itself isn't cut short, so the wait can
// last longer than asked.
bool sleepUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An empty name lets Xlib use $DISPLAY. A failed connection leaves a null pointer, so isOpen() has
// to be asked before the other methods are used.
Screen::Screen(const std::string& name) : mConnection(XOpenDisplay(name.empty() ? nullptr : name.c_str()))
{
}

Screen::~Screen()
{
    if (mConnection != nullptr)
        XCloseDisplay(asDisplay(mConnection));
}

juce::Point<int> Screen::size() const
{
    auto* display = asDisplay(mConnection);
    return {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

// The result has the size asked for, at least 1 by 1, whatever part of the area is on the screen.
// What lies outside stays black, so positions in the picture keep matching positions in the area.
juce::Image Screen::grab(juce::Rectangle<int> area) const
{
    juce::Image picture(juce::Image::RGB, juce::jmax(1, area.getWidth()), juce::jmax(1, area.getHeight()), true);
    // XGetImage fails for an area that reaches past the screen, so only the visible part is
    // requested.
    const auto onScreen = area.getIntersection({0, 0, size().x, size().y});
    if (onScreen.isEmpty())
        return picture;
    auto* display = asDisplay(mConnection);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), onScreen.getX(), onScreen.getY(),
                             (unsigned int)onScreen.getWidth(), (unsigned int)onScreen.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return picture;
    juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < onScreen.getHeight(); ++y)
        for (int x = 0; x < onScreen.getWidth(); ++x)
        {
            // Takes the pixel as red, green and blue in eight bits each from the top down:
            // 0x4D3414 becomes (77, 52, 20).
            const unsigned long pixel = XGetPixel(shot, x, y);
            // Moves the visible part to its place in the area. With an area starting at x -5 the
            // visible part starts at 0, and its first pixel lands in column 5.
            pixels.setPixelColour(
                x + onScreen.getX() - area.getX(), y + onScreen.getY() - area.getY(),
                juce::Colour((juce::uint8)(pixel >> 16), (juce::uint8)(pixel >> 8), (juce::uint8)pixel));
        }
    // The image from XGetImage belongs to the caller and has to be freed here.
    XDestroyImage(shot);
    return picture;
}

// `area` is in the window's coordinates. The position is asked anew for each grab, so a window
// that has moved is still found.
juce::Image Screen::grab(unsigned long window, juce::Rectangle<int> area) const
{
    return grab(area + windowPosition(window));
}

juce::Point<int> Screen::windowPosition(unsigned long window) const
{
    auto* display = asDisplay(mConnection);
    int x = 0, y = 0;
    ::Window child = 0;
    // Window managers often put a window inside a frame, and its own x and y then count from that
    // frame. Translating its corner to the root gives the place on the screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

juce::Point<int> Screen::windowSize(unsigned long window) const
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(asDisplay(mConnection), window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

// Exact equality, with no tolerance. Two invalid images have the same empty bounds and so count as
// equal, which is why the waiting functions also ask isValid().
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// A picture of a single pixel is uniform by definition, so settled() never accepts an area that
// small.
bool uniform(const juce::Image& picture)
{
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt(x, y) != picture.getPixelAt(0, 0))
                return false;
    return true;
}

// The share of pixels that a mere change of brightness can't account for. First the one factor is
// found that best maps the reference onto the picture by least squares, then the pixels are
// counted that miss it by more than the tolerance in at least one channel. Reference values 100
// and 200 shown as 50 and 100 give 25000 / 50000 = 0.5, and neither differs.
double unexplainedShare(const juce::Image& picture, const juce::Image& reference, int tolerance)
{
    // Pictures of different sizes can't be compared pixel by pixel and count as wholly different.
    if (picture.getBounds() != reference.getBounds())
        return 1.0;
    double cross = 0.0, square = 0.0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto p = picture.getPixelAt(x, y), r = reference.getPixelAt(x, y);
            for (const auto& [a, b] : {std::pair{p.getRed(), r.getRed()}, std::pair{p.getGreen(), r.getGreen()},
                                       std::pair{p.getBlue(), r.getBlue()}})
            {
                cross += (double)a * b;
                square += (double)b * b;
            }
        }
    // A black reference has no brightness to scale and would divide by zero, so it is compared as
    // it is.
    const double scale = square > 0.0 ? cross / square : 1.0;
    int differing = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto p = picture.getPixelAt(x, y), r = reference.getPixelAt(x, y);
            const bool far = std::abs(p.getRed() - scale * r.getRed()) > tolerance ||
                             std::abs(p.getGreen() - scale * r.getGreen()) > tolerance ||
                             std::abs(p.getBlue() - scale * r.getBlue()) > tolerance;
            differing += far ? 1 : 0;
        }
    return (double)differing / (picture.getWidth() * picture.getHeight());
}

// Brightness is the largest of the three channels, from 0 to 1, so a single strong pixel decides
// the result.
float brightest(const juce::Image& picture)
{
    float most = 0.0f;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            most = juce::jmax(most, picture.getPixelAt(x, y).getBrightness());
    return most;
}

bool savePng(const juce::Image& picture, const juce::File& file)
{
    // FileOutputStream writes on at the end of an existing file, so the old picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(picture, out);
}

juce::Image loadPng(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    // Brought to the format that grab() produces, so that a loaded picture and a fresh one compare
    // without an alpha channel in between.
    return juce::PNGImageFormat().decodeImage(in).convertedToFormat(juce::Image::RGB);
}

bool programIdle(const Screen& screen, unsigned long window)
{
    // One pixel with a channel of 161 or more in this square is enough, as 0.63 * 255 is 160.65.
    return brightest(screen.grab(window, {15, 62, 20, 20})) > 0.63f;
}

juce::Image settled(const Screen& screen, unsigned long window, juce::Rectangle<int> area, const Wait& wait,
                    int milliseconds)
{
    // A window that isn't painted yet can hold still in one plain colour; refusing uniform looks
    // keeps that from passing as settled.
    return settledWhere(screen, window, area, wait, milliseconds, [](const juce::Image& now) { return !uniform(now); });
}

juce::Image drawingWhenIdle(const Screen& screen, unsigned long window, juce::Rectangle<int> area, const Wait& wait,
                            int milliseconds)
{
    // Idleness is read from a second grab after each look at the area. A drawing of one colour is
    // accepted here, unlike in settled().
    return settledWhere(screen, window, area, wait, milliseconds,
                        [&](const juce::Image&) { return programIdle(screen, window); });
}

// Clicks a thumbnail and records every look at the picture band until the new drawing holds still.
// When an input step fails it returns before any look is taken, so `looks` is empty.
PresetApplied applyPreset(const Screen& screen, unsigned long window, int thumbnailX, const juce::Image& before,
                          const Input& input, const Wait& wait, bool clicked, int milliseconds)
{
    PresetApplied result;
    result.before = before;
    const auto at = screen.windowPosition(window);
    // Thumbnails are clicked 70 pixels above the window's bottom edge: in a window 800 high that
    // is y 730, then moved to screen coordinates for the input.
    const auto thumbnail = at + juce::Point<int>(thumbnailX, screen.windowSize(window).y - 70);
    const auto rest = at + restingPlace;
    if (clicked && !input({"mousemove", std::to_string(thumbnail.x), std::to_string(thumbnail.y), "click", "1"}))
        return result;
    if (!input({"mousemove", std::to_string(rest.x), std::to_string(rest.y)}))
        return result;
    // Every look until the new drawing has come and the program takes input again.
    int same = 0;
    result.changed = wait(
        [&]
        {
            const auto now = screen.grab(window, pictureBand);
            result.looks.push_back(now);
            // Both are needed: the band must differ from `before` by more than brightness, and the
            // program must take input again.
            const bool done = unexplainedShare(now, before) > appliedShare && programIdle(screen, window);
            // Compared with the previous look, which `after` still holds at this point; it is
            // replaced on the next line.
            same = done && result.after.isValid() && samePixels(now, result.after) ? same + 1 : 0;
            result.after = now;
            return same >= 2;
        },
        milliseconds);
    if (!result.changed)
        return result;
    // Only now is the final drawing known, so the looks are gone through again. A look that
    // differs from both the old and the new drawing is neither.
    for (size_t i = 0; i < result.looks.size(); ++i)
        if (unexplainedShare(result.looks[i], before) > neitherShare &&
            unexplainedShare(result.looks[i], result.after) > neitherShare)
        {
            // The count is still 0 at the first such look alone, so firstNeither keeps the
            // earliest index.
            if (result.neither++ == 0)
                result.firstNeither = (int)i;
        }
    return result;
}

// The strip is 28 rows high and starts 140 above the bottom: y 660 to 687 in a window 800 high.
juce::Rectangle<int> stripArea(juce::Point<int> windowSize)
{
    return {0, windowSize.y - 140, windowSize.x, 28};
}

juce::Image settledStrip(const Screen& screen, unsigned long window, const Wait& wait, int milliseconds)
{
    juce::Image last;
    int same = 0;
    wait(
        [&]
        {
            // The area is worked out at each look, so the strip is still found after the window
            // changes size; a look of another size restarts the count.
            const auto now = screen.grab(window, stripArea(screen.windowSize(window)));
            same = bandDrawnAcross(now) && last.isValid() && samePixels(now, last) ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        milliseconds);
    return same >= 2 ? last : juce::Image();
}

// Counts the highlighted pixels of row 4 in total; they need not be next to each other.
int accentRun(const juce::Image& strip)
{
    int run = 0;
    for (int x = 0; x < strip.getWidth(); ++x)
        run += accent(strip.getPixelAt(x, 4)) ? 1 : 0;
    return run;
}

int accentStart(const juce::Image& strip)
{
    for (int x = 0; x < strip.getWidth(); ++x)
        if (accent(strip.getPixelAt(x, 4)))
            return x;
    return -1;
}

bool rightArrowShown(const juce::Image& strip)
{
    const int width = strip.getWidth();
    // Searches the 30 columns that end 180 from the right edge, which in a strip 1200 wide are 990
    // to 1019. One near-white pixel is enough.
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = width - 210; x < width - 180; ++x)
            if (strip.getPixelAt(x, y).getBrightness() > 0.8f)
                return true;
    return false;
}

std::pair<int, int> tabsExtent(const juce::Image& strip)
{
    int first = -1, last = -1;
    // Reads the middle row of the 28 and stops 220 before the right edge, so the arrow's columns,
    // which start at 210, can't pass for a tab.
    for (int x = 0; x < strip.getWidth() - 220; ++x)
        if (strip.getPixelAt(x, 14).getBrightness() > 0.5f)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    return {first, last};
}

int adjustTitleTop(const Screen& screen, unsigned long window, int width)
{
    // The first 30 pixels of its grey right above the panel's own (the layer list shows the same
    // grey below its rows).
    const auto column = screen.grab(window, {width - 70, 100, 1, 500});
    // Counts the title bar's grey downwards and answers when the panel's darker grey follows at
    // least 30 rows of it. With the lighter grey in rows 50 to 79 and the darker one in row 80,
    // the top is 100 + 80 - 30 = 150. Any other colour sets the count back to 0.
    int run = 0;
    for (int y = 0; y < column.getHeight(); ++y)
    {
        const auto pixel = column.getPixelAt(0, y);
        if (run >= 30 && pixel == juce::Colour(52, 52, 52))
            return 100 + y - run;
        run = pixel == juce::Colour(77, 77, 77) ? run + 1 : 0;
    }
    return -1;
}

// Uses the same brightness limit as programIdle, on a square placed from the title bar's top.
// `titleTop` has to be a top that was found; -1 would look at y 3.
bool idleBelow(const Screen& screen, unsigned long window, int width, int titleTop)
{
    return brightest(screen.grab(window, {width - 38, titleTop + 4, 21, 21})) > 0.63f;
}

// One pixel wide, from y 87 down to just above `listEnd`, and at least one pixel high even if the
// list ends sooner.
juce::Rectangle<int> listColumn(int width, int listEnd)
{
    return {width - 33, 87, 1, juce::jmax(1, listEnd - 87)};
}

std::vector<int> rowLines(const juce::Image& column)
{
    std::vector<int> lines;
    // Adds back the 87 that listColumn starts at, so row 43 of the column is reported as y 130 in
    // the window. Every matching pixel gives an entry, so a line two pixels thick gives two.
    for (int y = 0; y < column.getHeight(); ++y)
        if (column.getPixelAt(0, y) == juce::Colour(20, 20, 20))
            lines.push_back(87 + y);
    return lines;
}

juce::Rectangle<int> rowMiddle(int width, int line)
{
    // Covers the 40 rows above `line` and leaves out the line itself.
    return {width - 180, line - 40, 130, 40};
}

bool showsLock(const Screen& screen, unsigned long window, int width, int line)
{
    const auto area = screen.grab(window, {width - 64, line - 30, 16, 16});
    int light = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            light += area.getPixelAt(x, y).getBrightness() > 0.6f ? 1 : 0;
    // Ten light pixels out of 256 are asked for, so a few stray ones don't make a lock.
    return light >= 10;
}

bool addListOpen(const Screen& screen, unsigned long window, int width)
{
    // Only the two ends of this row have to show the list's grey; what lies between them is
    // ignored.
    const auto entries = screen.grab(window, {width - 130, 155, 71, 1});
    return entries.getPixelAt(0, 0) == juce::Colour(58, 58, 58) &&
           entries.getPixelAt(70, 0) == juce::Colour(58, 58, 58);
}

// Takes the top-left pixel as the ground and boxes in everything that stands apart from it, so the
// picture must not reach that corner.
PictureOnGround pictureOnGround(const juce::Image& area)
{
    PictureOnGround result;
    if (!area.isValid())
        return result;
    const auto ground = area.getPixelAt(0, 0);
    const auto apart = [](juce::Colour a, juce::Colour b, int by)
    {
        return std::abs(a.getRed() - b.getRed()) > by || std::abs(a.getGreen() - b.getGreen()) > by ||
               std::abs(a.getBlue() - b.getBlue()) > by;
    };
    // Starts inside out, so that the first pixel found sets all four edges.
    int left = area.getWidth(), top = area.getHeight(), right = -1, bottom = -1;
    long shown = 0, coloured = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = area.getPixelAt(x, y);
            if (!apart(pixel, ground, 24))
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            ++shown;
            const int high = std::max({pixel.getRed(), pixel.getGreen(), pixel.getBlue()});
            const int low = std::min({pixel.getRed(), pixel.getGreen(), pixel.getBlue()});
            // A pixel counts as coloured when its channels lie more than 40 apart: (150, 120, 100)
            // does with 50, a grey with 0 doesn't.
            coloured += high - low > 40 ? 1 : 0;
        }
    if (shown > 0)
    {
        // Both edges are part of the picture, hence the 1: left 10 and right 19 make a width of
        // 10. Without any pixel shown this is skipped, which also avoids dividing by zero.
        result.bounds = {left, top, right - left + 1, bottom - top + 1};
        result.colourShare = (double)coloured / (double)shown;
    }
    return result;
}

// Finds a dark box near the top of the view by its long runs of one grey, then asks for light
// writing inside it. Rows broken up by text may have no long run; they still lie within the box,
// as only the outermost rows and columns count.
juce::Rectangle<int> waitNotice(const juce::Image& view)
{
    const auto noticeGround = [](juce::Colour c) {
        return std::abs(c.getRed() - 0x1e) <= 1 && std::abs(c.getGreen() - 0x1e) <= 1 &&
               std::abs(c.getBlue() - 0x1e) <= 1;
    };
    // Rows crossed by a long run of the ground: the box's, above and below its text.
    constexpr int leastRun = 120;
    int left = view.getWidth(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < std::min(100, view.getHeight()); ++y)
    {
        int run = 0;
        for (int x = 0; x < view.getWidth(); ++x)
        {
            run = noticeGround(view.getPixelAt(x, y)) ? run + 1 : 0;
            if (run == leastRun)
            {
                // At the 120th pixel the run is followed to its end. One that began at x 50 gets
                // here at 169, and 169 - 120 + 1 gives 50 again. The search then goes on behind
                // it, so a row can hold several runs.
                int end = x;
                while (end + 1 < view.getWidth() && noticeGround(view.getPixelAt(end + 1, y)))
                    ++end;
                left = std::min(left, x - leastRun + 1), right = std::max(right, end);
                top = top < 0 ? y : top, bottom = y;
                x = end;
                run = 0;
            }
        }
    }
    // Needs the first and last such row at least 20 apart, which rules out a thin dark line.
    if (top < 0 || bottom - top < 20)
        return {};
    const juce::Rectangle<int> box(left, top, right - left + 1, bottom - top + 1);
    long light = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            light += view.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
    // A dark part of the picture can have the box's grey as well; without 40 light pixels in it,
    // it isn't taken for a notice.
    return light >= 40 ? box : juce::Rectangle<int>();
}

juce::Rectangle<int> viewArea(juce::Point<int> windowSize)
{
    // Ends where stripArea begins and leaves 256 pixels free on the right: a window of 1200 by 800
    // gives 944 by 573.
    return {0, 87, windowSize.x - 256, windowSize.y - 140 - 87};
}

// Tries a series of factors around the view's middle and returns the one whose scaled `before` is
// closest to `after`. It is right only for a zoom that keeps the middle in place. Pictures that
// can't be compared give 1.
double zoomFactor(const juce::Image& before, const juce::Image& after)
{
    if (!before.isValid() || before.getBounds() != after.getBounds())
        return 1.0;
    const int width = before.getWidth(), height = before.getHeight();
    const auto channels = [&](const juce::Image& picture)
    {
        // Unpacked once into plain numbers, because the search below reads the pixels again for
        // each of its 385 factors.
        std::vector<int> values((size_t)width * (size_t)height * 3);
        const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto c = data.getPixelColour(x, y);
                auto* v = &values[((size_t)y * (size_t)width + (size_t)x) * 3];
                v[0] = c.getRed();
                v[1] = c.getGreen();
                v[2] = c.getBlue();
            }
        return values;
    };
    const auto from = channels(before), to = channels(after);
    const double middleX = width * 0.5, middleY = height * 0.5;
    // Every third pixel of `after` against the pixel of `before` it shows when scaled by `factor`;
    // pixels that came from outside the view are left out, and a factor that leaves too few is none.
    const int step = 3, samples = (width / step) * (height / step);
    const auto difference = [&](double factor)
    {
        double sum = 0.0;
        int counted = 0;
        for (int y = step / 2; y < height; y += step)
        {
            // Goes back from a pixel's centre to the place it was scaled from. In a view 900 high
            // at factor 2, row 600 comes from 450 + 150.5 / 2 = 525.25, so row 525.
            const int sourceY = (int)std::floor(middleY + (y + 0.5 - middleY) / factor);
            if (sourceY < 0 || sourceY >= height)
                continue;
            for (int x = step / 2; x < width; x += step)
            {
                const int sourceX = (int)std::floor(middleX + (x + 0.5 - middleX) / factor);
                if (sourceX < 0 || sourceX >= width)
                    continue;
                const auto* a = &to[((size_t)y * (size_t)width + (size_t)x) * 3];
                const auto* b = &from[((size_t)sourceY * (size_t)width + (size_t)sourceX) * 3];
                sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                ++counted;
            }
        }
        // The mean, not the sum, so that factors with fewer usable pixels aren't favoured. At
        // least a twentieth of the samples must count: factor 0.125 keeps about one in 64 and is
        // ruled out.
        return counted * 20 >= samples ? sum / counted : std::numeric_limits<double>::max();
    };
    // Starts from no zoom and replaces it only for a strictly smaller difference, so a plain
    // picture, where all factors fit alike, gives 1.
    double best = 1.0, least = difference(1.0);
    for (int i = -192; i <= 192; ++i)
    {
        // Runs from 1/8 to 8 in steps of about 1.1 percent; i = 64 gives exactly 2.
        const double factor = std::pow(2.0, i / 64.0);
        if (const double d = difference(factor); d < least)
        {
            least = d;
            best = factor;
        }
    }
    return best;
}

bool showsAsBefore(const Screen& screen, juce::Rectangle<int> area, const juce::Image& before)
{
    // `before` is a shot of the whole screen, so one rectangle serves for both pictures. An
    // unreadable shot has empty bounds and answers no here.
    if (!before.getBounds().contains(area) || area.isEmpty())
        return false;
    return samePixels(screen.grab(area), before.getClippedImage(area));
}
} // namespace screen_judges
