// screen-judge: the screen judges of tests/screen/ScreenJudges.h for the user trial's scripts, on
// $DISPLAY. WINDOW is an X window id; places are in its coordinates unless said. A judge that
// answers yes or no does so by its exit status (0 yes, 1 no); 2 means it was used wrongly.
#include "tests/screen/ScreenJudges.h"

#include <iostream>
#include <map>

namespace
{
using namespace screen_judges;

// Goes to stderr with status 2, both when no command is given and when run() reaches its end
// without a match.
const char* const usage = R"(usage: screen-judge COMMAND ARGUMENTS
  shot FILE                         the whole screen as a PNG
  grab-screen X Y W H FILE          a screen area as a PNG
  as-before X Y W H SHOT            whether the screen area shows exactly what the screen's PNG
                                    SHOT (a shot) showed there: a tip gone
  idle WINDOW                       whether the program takes input
  drawing WINDOW FILE               the picture band once idle and settled (3 minutes at most)
  apply-preset WINDOW THUMB_X BEFORE.png KEEP [no-click]
                                    clicks the thumbnail, prints "applied LOOKS NEITHER SHARE" or
                                    "none SHARE" (SHARE: of the band that changed);
                                    keeps the bands before, first neither, after in KEEP.png
  strip WINDOW                      the settled category strip: "START RUN ARROW FIRST_TAB LAST_TAB"
  strip-now WINDOW                  the same, as the screen shows it now
  title-top WINDOW                  the adjustment panel's title bar top, -1 when none
  idle-below WINDOW TITLE_TOP       whether its randomize button shows enabled
  rows WINDOW LIST_END              the layer rows' bottom lines once settled
  rows-now WINDOW LIST_END          the same, now
  row-picture WINDOW LINE FILE      the middle of the row ending at LINE as a PNG
  same-row WINDOW LINE FILE         whether the row ending at LINE shows the PNG
  lock WINDOW LINE                  whether the row ending at LINE shows the paper's lock
  list-open WINDOW                  whether the add-layer list is open
  settled WINDOW X Y W H            whether the area stays the same over three looks (3 minutes at most)
  view WINDOW FILE                  the document view once settled (3 minutes at most) as a PNG
  picture WINDOW X Y W H [FILE]     the picture on the plain ground of the area (its top-left pixel)
                                    once the area settled (3 minutes at most): "X Y WIDTH HEIGHT
                                    COLOUR_SHARE GROUND" (in the area; GROUND as RRGGBB); keeps the
                                    area in FILE
  notice WINDOW                     the notice of a wait in the document view now: "X Y W H"
                                    (window coordinates), or no when none shows
  zoom-factor WINDOW BEFORE.png [FILE]
                                    how many times larger the picture shows in the settled view than
                                    in BEFORE (a view's PNG); keeps the view in FILE
)";

// The Input that applyPreset uses for clicks and pointer moves. Each argument is passed on as its
// own word, with no shell in between, so nothing needs quoting. A start that fails, a run longer
// than 30 seconds or a non-zero exit status all count as failure.
bool runXdotool(const std::vector<std::string>& arguments)
{
    juce::StringArray command{"xdotool"};
    for (const auto& argument : arguments)
        command.add(argument);
    juce::ChildProcess process;
    return process.start(command, 0) && process.waitForProcessToFinish(30000) && process.getExitCode() == 0;
}

// Reads decimal digits only. Text without leading digits gives 0, which run() refuses as no
// window; a hexadecimal id such as 0x1a00003 stops at the x and reads as 0 too.
unsigned long windowId(const juce::String& text)
{
    return (unsigned long)text.getLargeIntValue();
}

// An empty list gives an empty string, so the row commands then print an empty line and still exit
// with 0.
juce::String describe(const std::vector<int>& values)
{
    juce::StringArray parts;
    for (const int value : values)
        parts.add(juce::String(value));
    return parts.joinIntoString(" ");
}

// The order of the values is what the scripts read: START RUN ARROW FIRST_TAB LAST_TAB. START and
// the two tab values are -1 when nothing was found, while RUN is 0 then.
juce::String describeStrip(const juce::Image& strip)
{
    const auto [first, last] = tabsExtent(strip);
    return juce::String(accentStart(strip)) + " " + juce::String(accentRun(strip)) + " " +
           juce::String(rightArrowShown(strip) ? 1 : 0) + " " + juce::String(first) + " " + juce::String(last);
}

/** The band pictures one above the other. */
juce::Image stacked(const std::vector<juce::Image>& pictures)
{
    // The sizes are summed up first because the image has to be created at its full size before
    // anything is drawn into it.
    int height = 0, width = 0;
    for (const auto& picture : pictures)
    {
        height += picture.getHeight();
        width = juce::jmax(width, picture.getWidth());
    }
    // At least one pixel each way, so that an empty list still gives a valid image. It starts out
    // black, which is what shows to the right of a narrower picture.
    juce::Image all(juce::Image::RGB, juce::jmax(1, width), juce::jmax(1, height), true);
    juce::Graphics g(all);
    int y = 0;
    for (const auto& picture : pictures)
    {
        g.drawImageAt(picture, 0, y);
        y += picture.getHeight();
    }
    return all;
}

// Carries out one command and returns the exit status. Commands about the whole screen come first,
// since their first argument is no window id; after them the id is checked once for all the
// others. A branch that lacks arguments is passed over, mostly down to the usage text at the end.
int run(const juce::StringArray& a)
{
    const auto command = a[0];
    // An index past the end gives an empty string and so 0, which is why the branches ask needs()
    // before they rely on a number.
    const auto argument = [&](int i) { return a[i].getIntValue(); };
    // a[0] is the command itself, so needs(5) asks for at least six entries.
    const auto needs = [&](int count) { return a.size() >= count + 1; };
    Screen screen;
    if (!screen.isOpen())
    {
        std::cerr << "screen-judge: no display\n";
        return 2;
    }
    // Turns an answer into an exit status, where 0 means yes.
    const auto yes = [](bool answer) { return answer ? 0 : 1; };
    if (command == "shot" && needs(1))
        return yes(savePng(screen.grab({0, 0, screen.size().x, screen.size().y}), juce::File(a[1])));
    if (command == "grab-screen" && needs(5))
        return yes(savePng(screen.grab({argument(1), argument(2), argument(3), argument(4)}), juce::File(a[5])));
    if (command == "as-before" && needs(5))
        return yes(
            showsAsBefore(screen, {argument(1), argument(2), argument(3), argument(4)}, loadPng(juce::File(a[5]))));
    if (!needs(1) || windowId(a[1]) == 0)
    {
        std::cerr << "screen-judge: no window\n";
        return 2;
    }
    const auto window = windowId(a[1]);
    const auto width = screen.windowSize(window).x;
    if (command == "idle")
        return yes(programIdle(screen, window));
    if (command == "drawing" && needs(2))
    {
        // The image is invalid when the time ran out; nothing is saved then, and a file from an
        // earlier run stays as it was.
        const auto drawing = drawingWhenIdle(screen, window, pictureBand, sleepUntil);
        return yes(drawing.isValid() && savePng(drawing, juce::File(a[2])));
    }
    if (command == "apply-preset" && needs(4))
    {
        // A missing sixth entry reads as an empty string, which differs from "no-click", so
        // clicking is the default.
        const auto result = applyPreset(screen, window, argument(2), loadPng(juce::File(a[3])), runXdotool, sleepUntil,
                                        a[5] != "no-click");
        // With the share of the band that differs from before, at the end or at the last look.
        if (!result.changed)
        {
            // There are no looks when xdotool failed before the waiting began; back() must not be
            // called then, and 0 is printed as the share.
            std::cout << "none " << (result.looks.empty() ? 0.0 : unexplainedShare(result.looks.back(), result.before))
                      << "\n";
            return 1;
        }
        std::cout << "applied " << result.looks.size() << " " << result.neither << " "
                  << unexplainedShare(result.after, result.before) << "\n";
        // firstNeither is an index into the looks only when at least one look was neither, so the
        // picture is kept in that case alone.
        if (result.neither > 0)
            savePng(stacked({result.before, result.looks[(size_t)result.firstNeither], result.after}),
                    juce::File(a[4] + ".png"));
        return 0;
    }
    if (command == "strip")
    {
        const auto strip = settledStrip(screen, window, sleepUntil);
        if (!strip.isValid())
            return 1;
        std::cout << describeStrip(strip) << "\n";
        return 0;
    }
    if (command == "strip-now")
    {
        // One grab without waiting, so a strip that is still being drawn is described as it
        // stands.
        std::cout << describeStrip(screen.grab(window, stripArea(screen.windowSize(window)))) << "\n";
        return 0;
    }
    if (command == "title-top")
    {
        // The answer is the printed number: -1 for no panel still exits with 0.
        std::cout << adjustTitleTop(screen, window, width) << "\n";
        return 0;
    }
    if (command == "idle-below" && needs(2))
        return yes(idleBelow(screen, window, width, argument(2)));
    if (command == "rows" && needs(2))
    {
        // Waits 30 seconds at most. A column of a single colour never counts as settled, so a list
        // without any line in it ends here with status 1.
        const auto column = settled(screen, window, listColumn(width, argument(2)), sleepUntil, 30000);
        if (!column.isValid())
            return 1;
        std::cout << describe(rowLines(column)) << "\n";
        return 0;
    }
    if (command == "rows-now" && needs(2))
    {
        // Unlike "rows", this takes a column of one colour as well and prints an empty line for
        // it.
        std::cout << describe(rowLines(screen.grab(window, listColumn(width, argument(2))))) << "\n";
        return 0;
    }
    if (command == "row-picture" && needs(3))
        return yes(savePng(screen.grab(window, rowMiddle(width, argument(2))), juce::File(a[3])));
    // The PNG has to be of the same 130 by 40 pixels that "row-picture" saves; another size or an
    // unreadable file answers no.
    if (command == "same-row" && needs(3))
        return yes(samePixels(screen.grab(window, rowMiddle(width, argument(2))), loadPng(juce::File(a[3]))));
    if (command == "lock" && needs(2))
        return yes(showsLock(screen, window, width, argument(2)));
    if (command == "list-open")
        return yes(addListOpen(screen, window, width));
    if (command == "settled" && needs(5))
        return yes(settled(screen, window, {argument(2), argument(3), argument(4), argument(5)}, sleepUntil).isValid());
    if (command == "picture" && needs(5))
    {
        const auto area = settled(screen, window, {argument(2), argument(3), argument(4), argument(5)}, sleepUntil);
        if (!area.isValid())
            return 1;
        if (needs(6))
            savePng(area, juce::File(a[6]));
        const auto picture = pictureOnGround(area);
        // The bounds count from the area's own corner, not the window's. The ground is printed
        // without its alpha, which leaves six hex digits.
        std::cout << picture.bounds.getX() << " " << picture.bounds.getY() << " " << picture.bounds.getWidth() << " "
                  << picture.bounds.getHeight() << " " << picture.colourShare << " "
                  << area.getPixelAt(0, 0).toDisplayString(false) << "\n";
        return 0;
    }
    if (command == "notice" && needs(1))
    {
        const auto area = viewArea(screen.windowSize(window));
        const auto notice = waitNotice(screen.grab(window, area));
        if (notice.isEmpty())
            return 1;
        // waitNotice counts from the view's corner, the caller from the window's. The view starts
        // at y 87, so a notice found at y 10 is printed as 97.
        const auto placed = notice.translated(area.getX(), area.getY());
        std::cout << placed.getX() << " " << placed.getY() << " " << placed.getWidth() << " " << placed.getHeight()
                  << "\n";
        return 0;
    }
    // Both commands judge the same settled view, so they share the wait and its failure.
    if (command == "view" || command == "zoom-factor")
    {
        const auto view = settled(screen, window, viewArea(screen.windowSize(window)), sleepUntil);
        if (!view.isValid())
            return 1;
        if (command == "view")
            return yes(needs(2) && savePng(view, juce::File(a[2])));
        if (!needs(2))
            return 2;
        if (needs(3))
            savePng(view, juce::File(a[3]));
        // BEFORE must have the size of the view now; with another size, or when it can't be read,
        // zoomFactor answers 1.
        std::cout << zoomFactor(loadPng(juce::File(a[2])), view) << "\n";
        return 0;
    }
    std::cerr << usage;
    return 2;
}
} // namespace

// Leaves out the program's own name, so that entry 0 is the command in run(). Arguments are read
// as UTF-8 to keep file names with other letters intact.
int main(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    if (arguments.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }
    return run(arguments);
}
