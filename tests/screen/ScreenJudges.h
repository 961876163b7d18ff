#pragma once
// What a user sees of the real program, judged from the screen. The tests under a window manager
// (tests/app/*UnderWindowManagerTest.cpp) and the user trial (scripts/trial/, through the
// screen-judge program) use these same judges, so that the two never judge apart. Places are in
// the program's window coordinates unless said.
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <vector>

namespace screen_judges
{
/** Waits until `condition` holds, looking again every few milliseconds, at most `milliseconds`. */
using Wait = std::function<bool(const std::function<bool()>& condition, int milliseconds)>;
/** Sends input to the display as xdotool's arguments do; true when it went. */
using Input = std::function<bool(const std::vector<std::string>& xdotoolArguments)>;

/** A waiter for programs without a message loop: sleeps between looks. */
bool sleepUntil(const std::function<bool()>& condition, int milliseconds);

/** A connection of its own to an X display, reading the screen straight from the server. */
class Screen
{
public:
    /** Opens the display named `name` (":N"), or $DISPLAY's when empty. */
    explicit Screen(const std::string& name = {});
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool isOpen() const { return mConnection != nullptr; }
    /** The Xlib Display, for callers that ask the server more. */
    void* connection() const { return mConnection; }

    /** The screen's pixels in `area` (screen coordinates), RGB; black where it lies off the screen. */
    juce::Image grab(juce::Rectangle<int> area) const;
    /** The pixels in `area` given in the window's coordinates. */
    juce::Image grab(unsigned long window, juce::Rectangle<int> area) const;
    /** Where the window's top-left corner lies on the screen. */
    juce::Point<int> windowPosition(unsigned long window) const;
    /** The size of the window's inside. */
    juce::Point<int> windowSize(unsigned long window) const;
    /** The screen's size. */
    juce::Point<int> size() const;

private:
    void* mConnection = nullptr;
};

// --- pictures -----------------------------------------------------------------------------------
/** True when both pictures have the same size and every pixel the same colour. */
bool samePixels(const juce::Image& a, const juce::Image& b);
/** Whether every pixel has one colour. */
bool uniform(const juce::Image& picture);
/** The share of the pixels of `picture` that differ from `reference` by more than `tolerance` in
    some channel, once `picture` is scaled by the factor that fits it best to `reference` (so that a
    picture dimmed as a whole still counts as the same picture). */
double unexplainedShare(const juce::Image& picture, const juce::Image& reference, int tolerance = 10);
/** The brightest pixel's brightness. */
float brightest(const juce::Image& picture);
bool savePng(const juce::Image& picture, const juce::File& file);
juce::Image loadPng(const juce::File& file);

// --- the program at rest ------------------------------------------------------------------------
/** Where a neutral pointer rests: the toolbar's empty middle, away from the picture (over which the
    brush's outline would show). */
inline const juce::Point<int> restingPlace(700, 45);
/** A band across the top of the picture area, which no box covers. */
inline const juce::Rectangle<int> pictureBand(110, 104, 560, 50);

/** Whether the program takes input: the tool strip's first button (the hand) shows enabled, which it
    does not while a drawing is made (nor before the window is painted). It keeps its place at every
    window size, and nothing slides over it: the adjustment column's buttons slide in at the start,
    and while they do the photo shows where they come to rest. */
bool programIdle(const Screen& screen, unsigned long window);

/** Waits until `area` shows more than one colour and stayed the same over three looks in a row;
    its picture then, or an empty one when it never did within `milliseconds`. */
juce::Image settled(const Screen& screen, unsigned long window, juce::Rectangle<int> area, const Wait& wait,
                    int milliseconds = 180000);
/** The drawing in `area` once the program takes input again and the area stayed the same over three
    looks in a row; an empty picture when it never did. */
juce::Image drawingWhenIdle(const Screen& screen, unsigned long window, juce::Rectangle<int> area, const Wait& wait,
                            int milliseconds = 180000);

// --- a preset applied ---------------------------------------------------------------------------
/** The share of the picture band that must differ from the drawing before a click on a thumbnail for
    the preset's drawing to count as come: a preset of the same medium keeps some of the old
    drawing's marks, dimmed or not, in the band. */
constexpr double appliedShare = 0.25;
/** A look that differs by more than this from both the old and the new drawing shows neither. */
constexpr double neitherShare = 0.25;

struct PresetApplied
{
    bool changed = false;           ///< the new drawing came and the program took input again
    juce::Image before, after;      ///< the band before the click and once the new drawing came
    std::vector<juce::Image> looks; ///< every look at the band in between
    int neither = 0;                ///< looks that showed neither drawing
    int firstNeither = -1;          ///< which look first did, or -1
};

/** Clicks the thumbnail of the preset browser's row at `thumbnailX` (its row 70 pixels above the
    window's bottom), rests the pointer, and looks at the picture band
    until the new drawing has come. `before` is the drawing shown before (drawingWhenIdle). With
    `clicked` false the click is left out (to show that the judge then fails). */
PresetApplied applyPreset(const Screen& screen, unsigned long window, int thumbnailX, const juce::Image& before,
                          const Input& input, const Wait& wait, bool clicked = true, int milliseconds = 180000);

// --- the category strip -------------------------------------------------------------------------
/** The category strip along the window's bottom at its present size. */
juce::Rectangle<int> stripArea(juce::Point<int> windowSize);
/** Waits until the program has drawn the strip for the window's present size (its band drawn out to
    the right end) and it stayed the same over three looks in a row; an empty picture when it never
    did. Until the program paints a window the manager resized, the screen keeps what it showed
    there before. */
juce::Image settledStrip(const Screen& screen, unsigned long window, const Wait& wait, int milliseconds = 180000);
/** Whether a pixel shows the program's accent colour: the chosen tile's, and the active tool's glyph. */
bool accent(juce::Colour c);
/** How many pixels along the strip's top show the chosen tile. */
int accentRun(const juce::Image& strip);
/** Where along the strip's top the chosen tile begins; -1 when it is out of view. */
int accentStart(const juce::Image& strip);
/** Whether the strip's right arrow (a light chevron just right of the tiles' frame) shows. */
bool rightArrowShown(const juce::Image& strip);
/** The first and the last light column of the tabs' row (strip y 14, left of the arrows); -1s when
    none shows. */
std::pair<int, int> tabsExtent(const juce::Image& strip);

// --- the layer rows -----------------------------------------------------------------------------
/** Where the adjustment panel's title bar begins (window y) in a window `width` wide, down a column
    between its title and its randomize button; -1 when there is none. */
int adjustTitleTop(const Screen& screen, unsigned long window, int width);
/** As programIdle, for the randomize button of the adjustment panel whose title bar is at
    `titleTop` (which shows disabled while a drawing is made). */
bool idleBelow(const Screen& screen, unsigned long window, int width, int titleTop);
/** The column down the layer list (window y 87 down to `listEnd`) where the rows' bottom lines show. */
juce::Rectangle<int> listColumn(int width, int listEnd);
/** The bottom lines of the layer rows (window y, top down) in a picture of `listColumn`. Each row is
    41 pixels high and ends in this line. */
std::vector<int> rowLines(const juce::Image& column);
/** The middle of the row whose bottom line is at `line`: its name and the paper's lock, without the
    visibility box and the selection's edge. */
juce::Rectangle<int> rowMiddle(int width, int line);
/** Whether the row whose bottom line is at `line` shows the paper's lock. */
bool showsLock(const Screen& screen, unsigned long window, int width, int line);
/** Whether the add-layer button's list is open: its dark entries lie under the button. */
bool addListOpen(const Screen& screen, unsigned long window, int width);

// --- the picture's zoom --------------------------------------------------------------------------
/** The document view in a window of `windowSize`: below the tool strip, left of the right column and
    above the preset browser. */
juce::Rectangle<int> viewArea(juce::Point<int> windowSize);
/** How many times larger the picture shows in `after` than in `before`, two pictures of the view: the
    view zooms about its middle, so `after` is `before` scaled about the middle by this factor. The
    factor of 2^(i/64), i in -192..192, under which the two differ least, or 1 when none explains
    `after` better than `before` unchanged (also when the pictures' sizes differ). Whatever the zoom
    was before, a covered view included. */
double zoomFactor(const juce::Image& before, const juce::Image& after);

// --- a picture on a plain ground ----------------------------------------------------------------
/** What a picture shown on a plain ground (the crop panel's dark inside, the document view's grey)
    looks like: where it lies and how much of it is in colour. */
struct PictureOnGround
{
    juce::Rectangle<int> bounds; ///< the pixels that differ from the ground, empty when none do
    double colourShare = 0.0;    ///< the share of those whose channels lie more than 40 apart
};
/** The picture in `area`, whose top-left pixel shows the ground: a pixel belongs to the picture when
    a channel differs from the ground's by more than 24. */
PictureOnGround pictureOnGround(const juce::Image& area);

// --- the notice of a wait -------------------------------------------------------------------------
/** The notice that says what the window waits for (a file another program holds), in a picture of
    the document view: the box of its dark ground (0x1e1e1e) with light text on it, within the
    view's top 100 rows; empty when none shows there. */
juce::Rectangle<int> waitNotice(const juce::Image& view);

// --- a tooltip ----------------------------------------------------------------------------------
/** Whether the screen in `area` (screen coordinates) shows exactly what `before`, a picture of the
    whole screen taken before the tip came, shows there: a tip whose window went but whose picture
    stayed fails this, as does a tip still shown. */
bool showsAsBefore(const Screen& screen, juce::Rectangle<int> area, const juce::Image& before);
} // namespace screen_judges
