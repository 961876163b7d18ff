#pragma once
// Tells the user in the window of their own files that could not be read or saved (the notices of
// foundation/FileProblems.h), besides the standard error, which a program started from the desktop
// shows nobody. One alert lists what arrived together; what arrives while it shows waits for the
// next, once it is closed; a text already waiting or showing is not added again.
#include "widgets/SxCallbacks.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

class SxAlertComponent;

class FileProblemAlerts : public SxControlChangedCallback, private juce::AsyncUpdater
{
public:
    /** Receives the notices from now on, the held ones first. Message thread; the application
        component must be published (SxAppHost), as the alerts drop into it. */
    FileProblemAlerts();
    /** Withdraws the receiver; an alert still showing goes too. */
    ~FileProblemAlerts() override;

    /** The alert's component name. */
    static constexpr const char* alertIdentifier = "fileProblemAlert";
    /** The most notices one alert lists: more would not fit its box. */
    static constexpr int mostPerAlert = 3;

    /** The alert's message for these notices: each a sentence of its own. */
    static juce::String describe(const juce::StringArray& texts);

    /** The alert showing, or null. */
    SxAlertComponent* getAlert() const { return mAlert.getComponent(); }

    /** The alert closed: the next waiting notices follow. */
    void controlChanged(juce::Component* control) override;

private:
    void handleAsyncUpdate() override;
    void showNext();

    std::mutex mArrivedLock;
    juce::StringArray mArrived; // under mArrivedLock: any thread adds
    juce::StringArray mWaiting, mShowing;
    juce::Component::SafePointer<SxAlertComponent> mAlert;
};
