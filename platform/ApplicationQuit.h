#pragma once
// Ending the framework's message loop so that it really ends.
//
// The framework's Linux loop can miss its own quit message: when a message callback has run a
// nested modal loop (a busy overlay, say) and asks to quit afterwards, the quit message is taken
// within that same callback, the outer loop wrongly believes nothing was dispatched and sleeps
// until the next event without looking at the quit flag. Once quit is asked the framework posts no
// more messages, so a window with nothing happening on it never closed.

namespace platform
{
/** Asks the message loop to stop (juce::JUCEApplicationBase::quit) and then wakes it through a
    file descriptor of its own, so a loop asleep after missing the quit message sees it. Message
    thread only. */
void quitMessageLoop();
} // namespace platform
