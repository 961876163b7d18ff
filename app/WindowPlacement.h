#pragma once
// The main window's saved place, as the framework's window state text holds it: "X Y WIDTH HEIGHT",
// the inside's bounds (after "fs " for a full-screen window), then optionally "frame TOP LEFT BOTTOM
// RIGHT", the manager's frame.
#include <juce_graphics/juce_graphics.h>

/** The frame named in a window state text, none when it names none or one with a negative side. */
juce::BorderSize<int> frameInWindowState(const juce::String& state);

/** `state` brought onto the screens, whose user areas `screens` lists with the main screen first.
    A window whose frame lies on them stays as it is. One that the least move puts on them (across
    them still, say, but for a panel's band) is moved so. Otherwise it is fitted into the screen it
    covers most (the main one when it covers none): no larger than that screen, then moved onto it.
    A window saved on a larger screen (an 8K one), or one moved off every screen, would otherwise
    come back with its title bar and controls out of reach. A state holding anything but whole
    numbers no farther than a million pixels, a frame with a negative side, or one that leaves the
    window no inside on the screens is dropped: an empty text, for the default place. */
juce::String windowStateOnScreens(const juce::String& state, const juce::Array<juce::Rectangle<int>>& screens);

/** The saved place of the main window brought onto the screens as it starts, and once more when the
    manager has framed it: a saved place that names no frame is brought onto them without knowing
    the frame the window gets, which may then reach off them. */
class SavedWindowPlace
{
public:
    /** The state to restore as the window starts, from the saved one. */
    juce::String atStart(const juce::String& saved, const juce::Array<juce::Rectangle<int>>& screens);
    /** Whether the window's place is still to be brought onto the screens once it is framed. */
    bool isFitOwed() const noexcept { return fitOwed; }
    /** Once the manager has framed the window: the state to restore, the framework's `current` one
        brought onto the screens with its frame, or an empty text when it needs none. A window the
        manager maximised lies on the screen; its place to return to is the one fitted at the start.
        Answers once. */
    juce::String onceFramed(const juce::String& current, bool maximised,
                            const juce::Array<juce::Rectangle<int>>& screens);

private:
    bool fitOwed = false;
};
