#pragma once
// The main window's saved place, as the framework's window state text holds it: "X Y WIDTH HEIGHT",
// the inside's bounds (after "fs " for a full-screen window), then optionally "frame TOP LEFT BOTTOM
// RIGHT", the manager's frame.
#include <juce_graphics/juce_graphics.h>

/** The frame named in a window state text, none when it names none. */
juce::BorderSize<int> frameInWindowState(const juce::String& state);

/** `state` brought onto the screens, whose user areas `screens` lists with the main screen first.
    A window whose frame lies on them stays as it is. Otherwise it is fitted into the screen it
    covers most (the main one when it covers none): no larger than that screen, then moved onto it.
    A window saved on a larger screen (an 8K one), or one moved off every screen, would otherwise
    come back with its title bar and controls out of reach. */
juce::String windowStateOnScreens(const juce::String& state, const juce::Array<juce::Rectangle<int>>& screens);
