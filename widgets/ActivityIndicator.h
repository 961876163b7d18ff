#pragma once
// The spinning wheel of the busy overlays. It turns by giving the whole component a rotation about
// its centre, a sixteenth of a turn every 50 ms; once finished it stops turning and shows a second
// picture. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class ActivityIndicator : public juce::Component, private juce::Timer
{
public:
    ActivityIndicator();
    ~ActivityIndicator() override;

    /** Starts turning from angle 0 (a running indicator restarts). */
    void start();
    /** Stops turning; the current rotation stays. Harmless when not running. */
    void stop();
    /** Freezes the rotation and selects the finished picture (from the next repaint); the timer
        keeps running. */
    void setFinished(bool finished) { mFinished = finished; }
    bool isFinished() const { return mFinished; }
    bool isRunning() const { return isTimerRunning(); }
    /** The sixteenth of a turn the next tick will set. */
    int getStep() const { return mStep; }
    /** One tick of the timer, as the timer runs it. */
    void tick() { timerCallback(); }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;

    juce::Image mSpinnerImage;
    juce::Image mFinishedImage;
    int mStep = 0;
    bool mFinished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ActivityIndicator)
};
