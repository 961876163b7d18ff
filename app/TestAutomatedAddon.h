#pragma once
// An automated exerciser of the user interface: each tick runs the next of a fixed sequence of
// actions (choose a preset, move a slider, undo, redo, crop, save, ...) by clicking the application
// component's own buttons and invoking its operations. Nothing in the program creates one: a build
// or test that wants it makes one and calls tick from a timer. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>

class TestAutomatedAddon
{
public:
    TestAutomatedAddon() = default;
    virtual ~TestAutomatedAddon() = default;

    /** One step: nothing while paused, delayed, while a preview renders or a preset loads, or
        before the last step's clicks have arrived; after a crop the panel's Apply, then OK in its
        "Crop Image?" question; nothing while a box is modal; otherwise one action, counted. */
    void tick();

    /** The 21 codes 2, 2, 4, 3, 5, 12, 4, 13, 6, 4, 7, 8, 2, 3, 2, 6, 4, 4, 2, 0, 1, then the
        extra ones. */
    virtual juce::Array<int> buildActionList();
    /** Codes a subclass appends to each cycle; none here. */
    virtual juce::Array<int> getExtraActions() { return {}; }
    virtual void performAction(int code) { runAction(code); }
    /** 0 save, 1 load (only shown), 2 a preset, 3 and 4 randomize globally and locally, 5 crop,
        6 a slider, 7 undo, 8 redo, 14 and 15 zoom; other codes do nothing. */
    virtual void runAction(int code);
    /** Half the time the save button, otherwise a slider of the selected layer. */
    virtual void doRandomAction();

    bool paused = false;
    /** The crop panel is open: the next tick clicks its Apply button. */
    bool cropPending = false;
    /** Apply was clicked: the next ticks answer OK once "Crop Image?" shows (a few ticks at most). */
    bool cropConfirmationPending = false;
    int delayTicks = 0;
    bool randomMode = false;
    /** Shown "Testing Action Count : n" and the running action's name, when set. Not owned. */
    juce::Label* counterLabel = nullptr;
    juce::Label* actionLabel = nullptr;

    int getActionCount() const { return mActionCount; }
    const std::deque<int>& getPendingActions() const { return mPending; }

private:
    void showAction(const juce::String& name);
    void choosePreset();
    /** Moves a random slider of the layer's first control page. */
    void moveSlider(bool fallBackToFirstEffect);

    /** Clicks OK in the "Crop Image?" question when it is showing. */
    bool confirmCrop();
    /** Posts a marker behind the messages this step posted (clicks arrive through the message
        loop); the next step waits until it arrives. */
    void awaitPostedMessages();

    int mActionCount = 0;
    int mConfirmationWaits = 0;
    std::deque<int> mPending;
    std::shared_ptr<bool> mPostedMessagesInFlight;
};
