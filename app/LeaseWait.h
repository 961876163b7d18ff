#pragma once
// The window's wait for a file another program holds a lease on (a file-sync program, a file
// server's oplock): the window's opens do not wait for the holder (platform::LeaseWaiting), so it
// goes on painting and answering while a notice over it says what it waits for, and what was to
// be opened opens once the holder lets go. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class LeaseWait : private juce::Timer
{
public:
    /** How often the file is tried while it is waited for. */
    static constexpr int retryMilliseconds = 75;

    /** The notice goes on `window`, at the top of the part `area` gives (window coordinates). */
    LeaseWait(juce::Component& window, std::function<juce::Rectangle<int>()> area);
    ~LeaseWait() override;

    /** Waits for `file` instead of whatever was waited for: it is tried without waiting (each try
        asks the holder again) and once it opens, the wait ends and `open` runs, once. */
    void waitFor(const juce::File& file, std::function<void()> open);
    /** Ends the wait: what was to be opened is not opened. */
    void cancel();
    bool isWaiting() const { return mOpen != nullptr; }
    const juce::File& getFile() const { return mFile; }
    /** The notice while it waits; null otherwise. */
    juce::Component* getNotice() const { return mNotice.get(); }

    /** What the notice says while `file` is waited for. */
    static juce::String describe(const juce::File& file);

private:
    void timerCallback() override;
    void placeNotice();

    juce::Component& mWindow;
    std::function<juce::Rectangle<int>()> mArea;
    juce::File mFile;
    std::function<void()> mOpen;
    std::unique_ptr<juce::Component> mNotice;
};
