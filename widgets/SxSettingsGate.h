#pragma once
// Holds the changes the user makes to layer settings while a render on another thread reads them.
#include <functional>

namespace juce
{
class Component;
}

/** While a render of the layer stack runs on another thread it reads the layers' settings, so the
    message thread must not write them. The stack's owner closes the gate for the render's whole run
    by holding a Closed guard; a control that changes a setting meanwhile hands the write (and the
    news of it) to hold instead of doing it, and the owner, once it has joined the render, lets the
    guard go: the held changes then run in the order they came. Message thread only, except
    isClosed; one gate for the process (one render of the document at a time), as the controls
    do not know which stack they belong to. */
class SxSettingsGate
{
public:
    /** Closes the gate for as long as it lives; the end of the last guard opens it, and the held changes run, in
        order, until one of them closes the gate again (it started the next render), which keeps the
        rest. `changeHeld` runs on every change held meanwhile (the owner asks the render to stop
        early), and may be empty. */
    class Closed
    {
    public:
        explicit Closed(std::function<void()> changeHeld = {});
        ~Closed();
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;
    };

    /** Any thread: a render reads it to check that it runs behind the gate. */
    static bool isClosed();

    /** Runs the change now when the gate is open, else keeps it for the opening. */
    static void hold(std::function<void()> change);
    /** hold, for a change that `control` makes to its bound settings and tells its owner of: it is
        dropped if the control is gone by the time the gate opens. */
    static void holdFrom(juce::Component& control, std::function<void()> change);
    /** Runs `then` now when the gate is open, else after the changes held so far. It changes no
        setting, so the render is not asked to stop for it. */
    static void afterHeld(std::function<void()> then);

private:
    static void close(std::function<void()> changeHeld);
    static void open();
};
