#pragma once
// How the widget kit reaches the one application component without depending on the application:
// the application component implements this interface and publishes itself at construction; tests
// publish their own. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class SxAppHost
{
public:
    /** The published application component, or null before one is published. Not owned. */
    static SxAppHost* getInstance();

    /** Publishes `host` (null withdraws it). The host must outlive its publication. */
    static void setInstance(SxAppHost* host);

    /** The application component itself: the parent of the kit's window-wide overlays. */
    virtual juce::Component& getAppComponent() = 0;

    /** Puts `child`, already visible in the window, into the framework's modal state (no keyboard
        focus taken, no completion callback, not deleted when the state ends) and disables the
        window's tool and command buttons until no modal child is left. `flag` is kept by the
        application (1 for drop-down dialogs, 0 for pop-overs and panels). */
    virtual void showModalChild(juce::Component& child, int flag) = 0;

    /** Takes `child` (may be null) out of the modal state; neither hides nor deletes it. */
    virtual void removeModalChild(juce::Component* child) = 0;

protected:
    ~SxAppHost() = default;
};
