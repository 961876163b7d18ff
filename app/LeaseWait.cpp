/*
 * Tries files on a timer until no other program holds a lease on them, then runs what was waiting.
 * At each tick LeaseWatch calls aboutToTry, asks mayRunNow, takes the files that are free off its
 * list and runs their steps. LeaseWait uses this for one file at a time: it shows a notice, moves
 * it at each tick, and holds the step back while the gate or another modal window is in the way.
 */
#include "app/LeaseWait.h"

#include "app/BusyGate.h"

#include "platform/RegularFile.h"
#include "widgets/SxKitColours.h"

#include <algorithm>

namespace
{
/** A dark box with one line of text; it takes no input, so that nothing under it is kept from it. */
class LeaseNotice : public juce::Component
{
public:
    explicit LeaseNotice(const juce::String& text) : mText(text)
    {
        setName("leaseWaitNotice");
        setInterceptsMouseClicks(false, false);
        // Measured with the font that paint uses, so the text fits between the margins.
        setSize(juce::roundToInt(font().getStringWidthFloat(text)) + 2 * margin, 36);
    }
    const juce::String& text() const { return mText; }

    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xff1e1e1e));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
        g.setColour(SxKitColours::captionWhite);
        g.setFont(font());
        g.drawText(mText, getLocalBounds().reduced(margin, 0), juce::Justification::centred, true);
    }

private:
    static juce::Font font() { return juce::Font(15.0f); }
    static constexpr int margin = 20;
    juce::String mText;
};
} // namespace

LeaseWatch::~LeaseWatch()
{
    stopTimer();
}

void LeaseWatch::watch(const juce::File& file, std::function<void()> letGo)
{
    for (auto& watched : mWatched)
        if (watched.file == file)
        {
            watched.letGo = std::move(letGo);
            return;
        }
    mWatched.push_back({file, std::move(letGo)});
    // A running timer is left alone: starting it again would put off the try of files already
    // watched.
    if (!isTimerRunning())
        startTimer(retryMilliseconds);
}

bool LeaseWatch::isWatching(const juce::File& file) const
{
    return std::any_of(mWatched.begin(), mWatched.end(), [&](const Watched& watched) { return watched.file == file; });
}

void LeaseWatch::forget()
{
    stopTimer();
    mWatched.clear();
}

void LeaseWatch::timerCallback()
{
    aboutToTry();
    // The files stay listed and the timer goes on, so the next tick asks again.
    if (!mayRunNow())
        return;
    // Taken out before any runs: what runs may watch again, or forget.
    std::vector<std::function<void()>> letGo;
    for (auto it = mWatched.begin(); it != mWatched.end();)
    {
        if (platform::isLeaseHeldElsewhere(it->file))
        {
            ++it;
            continue;
        }
        letGo.push_back(std::move(it->letGo));
        it = mWatched.erase(it);
    }
    if (mWatched.empty())
        stopTimer();
    for (auto& step : letGo)
        step();
}

LeaseWait::LeaseWait(juce::Component& window, std::function<juce::Rectangle<int>()> area, BusyGate* gate)
    : mWindow(window), mArea(std::move(area)), mGate(gate)
{
}

juce::String LeaseWait::describe(const juce::File& file)
{
    return "Waiting for another program to let go of \"" + file.getFileName() + "\"";
}

void LeaseWait::waitFor(const juce::File& file, std::function<void()> open)
{
    // watch would only add to the list, so without this an earlier file would still be opened
    // later.
    forget();
    mFile = file;
    mNotice = std::make_unique<LeaseNotice>(describe(file));
    mWindow.addAndMakeVisible(mNotice.get());
    placeNotice();
    // Ended before the open, which may wait again.
    watch(file,
          [this, open = std::move(open)]
          {
              // The other way round, this would remove the notice of a wait that `open` has just
              // begun.
              mNotice.reset();
              open();
          });
}

void LeaseWait::cancel()
{
    forget();
    mNotice.reset();
}

bool LeaseWait::mayRunNow() const
{
    // Work already queued at the gate goes first, even when the gate is not busy at this moment.
    if (mGate != nullptr && (mGate->isBusy() || mGate->waitingCount() > 0))
        return false;
    // A question box or a file dialog is a window of its own, in a loop of its own.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    // A modal child inside the window does not hold the open back, nor does the window being modal
    // itself.
    return modal == nullptr || !modal->isOnDesktop() || modal == mWindow.getTopLevelComponent();
}

void LeaseWait::placeNotice()
{
    if (mNotice == nullptr)
        return;
    const auto area = mArea != nullptr ? mArea() : mWindow.getLocalBounds();
    // An area 800 wide starting at 0 puts a notice 300 wide at x = 250.
    mNotice->setTopLeftPosition(area.getCentreX() - mNotice->getWidth() / 2, area.getY() + 20);
}
