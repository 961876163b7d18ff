#pragma once
// Holds the changes the user makes to layer settings while a render on another thread reads them.
#include <functional>

/** While a render of the layer stack runs on another thread it reads the layers' settings, so the
    message thread must not write them. The code that starts such a render closes the gate; a
    control that changes a setting meanwhile hands the write (and the news of it) to hold instead of
    doing it, and the render's owner, once it has joined the render, opens the gate: the held
    changes then run in the order they came. Message thread only; one gate for the process (one
    render of the document at a time). */
class SxSettingsGate
{
public:
    /** A render that reads the settings starts. `changeHeld` runs on every change held while
        the gate is closed (the owner asks the render to stop early), and may be empty. */
    static void close(std::function<void()> changeHeld);
    /** The render has ended (joined): the held changes run, in order, until one of them closes the
        gate again (it started the next render), which keeps the rest. */
    static void open();
    static bool isClosed();

    /** Runs the change now when the gate is open, else keeps it for open. */
    static void hold(std::function<void()> change);
};
