#pragma once
// A display of its own with a window manager on it (Xvfb and openbox), for the real program's
// windows as a user meets them: framed, focused and raised by the manager, whose answers arrive
// when it gets to them. The test process looks at the screen and moves windows through a
// connection of its own; input goes through xdotool.
#include "tests/screen/ScreenJudges.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/TempFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support
{
class ManagedDisplay
{
public:
    /** Starts the server and the window manager and waits until the manager runs. */
    ManagedDisplay();
    /** Ends the manager and the server. */
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    /** False when the server or the manager did not start (missing, or no free display). */
    bool running() const { return mScreen != nullptr && mScreen->isOpen() && mManagerRunning; }
    /** The entry that puts a child program on this display: "DISPLAY=:N". */
    std::string environmentEntry() const { return "DISPLAY=" + mName; }

    /** A viewable window titled exactly `title`; 0 when there is none. */
    unsigned long findWindow(const juce::String& title) const;
    /** Where the window's top-left corner lies on the screen. */
    juce::Point<int> windowPosition(unsigned long window) const;
    /** The frame the manager put around the window (its _NET_FRAME_EXTENTS); none before it did. */
    juce::BorderSize<int> frameOf(unsigned long window) const;
    /** Whether the X input focus lies in the window. */
    bool hasInputFocus(unsigned long window) const;
    /** Asks for the window to move by (dx, dy), as a user dragging its title bar does; the manager
        moves it and tells the program. Returns once the server has the request. */
    void moveWindowBy(unsigned long window, int dx, int dy) const;
    /** Takes the pointer for the test's own connection, as another client (a screen grabber, the
        manager) does, or gives it back; the program's windows meanwhile hear of pointer moves only
        as the grab's. */
    void grabPointer(bool grab) const;
    /** The screen's pixels in `area`, RGB. */
    juce::Image grab(juce::Rectangle<int> area) const { return mScreen->grab(area); }
    /** The screen as the judges read it (tests/screen/ScreenJudges.h). */
    const screen_judges::Screen& screen() const { return *mScreen; }
    /** Input for the judges that act: xdotool on this display. */
    screen_judges::Input input() const;
    /** The judges' waits, through the test's message loop. */
    static bool wait(const std::function<bool()>& condition, int milliseconds);

    /** Runs xdotool with `arguments` on this display; true when it ended well. Its output goes to
        `output` when given. */
    bool xdotool(std::vector<std::string> arguments, juce::String* output = nullptr) const;

private:
    TempFolder mFolder;
    std::unique_ptr<SpawnedProcess> mServer, mManager;
    std::string mName;
    std::unique_ptr<screen_judges::Screen> mScreen;
    void* mConnection = nullptr;
    bool mManagerRunning = false;
};
} // namespace test_support
