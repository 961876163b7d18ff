#pragma once
// The small window shown while the plug-in waits for the application: "Tamsor Plugin", a moving
// bar and Cancel, placed over the host's window. Drawn with Xlib and Xft (the plug-in links no
// framework); with no X display there is no window and the wait runs unseen. Host's thread only.
#include <memory>

class WaitWindow
{
public:
    /** The control ids a command carries: Return answers ok, Cancel, Escape and the close box cancel. */
    static constexpr int okId = 1, cancelId = 2;
    /** Client size in pixels: 221 x 25 dialog units of the 8-point dialog font. */
    static constexpr int width = 332, height = 41;

    WaitWindow();
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

    /** Shows the window over the host's window (an X window id; 0 places it over the screen).
        False, with nothing shown, when there is no display. */
    bool open(unsigned long hostWindow);
    void close();
    bool isOpen() const;

    /** Handles the window's events for up to `milliseconds`; returns early with okId or cancelId
        when the user gives a command, else 0. Without a window it only sleeps. */
    int waitForCommand(int milliseconds);
    /** Moves the bar one step and redraws it. */
    void advance();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
