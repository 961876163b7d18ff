#pragma once
// Where the mouse and the keyboard stand when a test starts, whatever the test before it did.
#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
/** Moves the mouse far outside every window with no button held, at `eventTime` (no earlier than
    the last mouse event's). The framework replays the last mouse position whenever components
    appear, so without this a window would open with whatever an earlier test's click left under it
    hovered. */
inline void movePointerAway(juce::ComponentPeer& peer, juce::int64 eventTime)
{
    peer.handleMouseEvent(
        juce::MouseInputSource::InputSourceType::mouse, peer.globalToLocal(juce::Point<float>(-20000.0f, -20000.0f)),
        {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
}

/** No keyboard modifier held and no component with the keyboard focus; the test entry point does
    this before every test. */
inline void releaseKeysAndFocus()
{
    juce::ModifierKeys::currentModifiers = {};
    juce::Component::unfocusAllComponents();
}
} // namespace test_support
