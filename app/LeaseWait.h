#pragma once
// The window's wait for a file another program holds a lease on (a file-sync program, a file
// server's oplock): the window's opens do not wait for the holder (platform::LeaseWaiting), so it
// goes on painting and answering while a notice over it says what it waits for, and what was to
// be opened opens once the holder lets go. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class BusyGate;

/** Files another program holds a lease on, each tried again (without waiting: each try asks the
    holder again) until it can be opened, when what was to be done with it runs, once. */
class LeaseWatch : private juce::Timer
{
public:
    /** How often the files are tried while they are watched. */
    static constexpr int retryMilliseconds = 75;

    LeaseWatch() = default;
    ~LeaseWatch() override;

    /** Watches `file` (instead of an earlier watch of it): `letGo` runs once it can be opened. */
    void watch(const juce::File& file, std::function<void()> letGo);
    /** Stops watching: nothing that was to run runs. */
    void forget();
    bool isWatching() const { return !mWatched.empty(); }
    bool isWatching(const juce::File& file) const;

protected:
    /** Whether what was let go may run now; when not, it runs at a later try. */
    virtual bool mayRunNow() const { return true; }
    /** At each try, before the files are tried. */
    virtual void aboutToTry() {}

private:
    void timerCallback() override;

    struct Watched
    {
        juce::File file;
        std::function<void()> letGo;
    };
    std::vector<Watched> mWatched;
};

class LeaseWait : private LeaseWatch
{
public:
    using LeaseWatch::retryMilliseconds;

    /** The notice goes on `window`, at the top of the part `area` gives (window coordinates). With
        a `gate`, the open takes its turn there (mayRunNow). */
    LeaseWait(juce::Component& window, std::function<juce::Rectangle<int>()> area, BusyGate* gate = nullptr);

    /** Waits for `file` instead of whatever was waited for: once it opens, the wait ends and
        `open` runs, once. */
    void waitFor(const juce::File& file, std::function<void()> open);
    /** Ends the wait: what was to be opened is not opened. */
    void cancel();
    bool isWaiting() const { return isWatching(); }
    const juce::File& getFile() const { return mFile; }
    /** The notice while it waits; null otherwise. */
    juce::Component* getNotice() const { return mNotice.get(); }

    /** What the notice says while `file` is waited for. */
    static juce::String describe(const juce::File& file);

private:
    /** The open changes the document: it takes its turn as any such change does, never inside a
        save, a question or a window of its own in a loop (a file dialog), nor before what already
        waits for their end; a newer choice made meanwhile ends the wait. */
    bool mayRunNow() const override;
    /** Follows the window's size. */
    void aboutToTry() override { placeNotice(); }
    void placeNotice();

    juce::Component& mWindow;
    std::function<juce::Rectangle<int>()> mArea;
    BusyGate* mGate;
    juce::File mFile;
    std::unique_ptr<juce::Component> mNotice;
};
