#include "app/LeaseWait.h"

#include "platform/RegularFile.h"
#include "widgets/SxKitColours.h"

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

LeaseWait::LeaseWait(juce::Component& window, std::function<juce::Rectangle<int>()> area)
    : mWindow(window), mArea(std::move(area))
{
}

LeaseWait::~LeaseWait()
{
    stopTimer();
}

juce::String LeaseWait::describe(const juce::File& file)
{
    return "Waiting for another program to let go of \"" + file.getFileName() + "\"";
}

void LeaseWait::waitFor(const juce::File& file, std::function<void()> open)
{
    mFile = file;
    mOpen = std::move(open);
    mNotice = std::make_unique<LeaseNotice>(describe(file));
    mWindow.addAndMakeVisible(mNotice.get());
    placeNotice();
    startTimer(retryMilliseconds);
}

void LeaseWait::cancel()
{
    stopTimer();
    mOpen = nullptr;
    mNotice.reset();
}

void LeaseWait::placeNotice()
{
    if (mNotice == nullptr)
        return;
    const auto area = mArea != nullptr ? mArea() : mWindow.getLocalBounds();
    mNotice->setTopLeftPosition(area.getCentreX() - mNotice->getWidth() / 2, area.getY() + 20);
}

void LeaseWait::timerCallback()
{
    // Follows the window's size.
    placeNotice();
    if (platform::isLeaseHeldElsewhere(mFile))
        return;
    // Ended before the open, which may wait again.
    auto open = std::move(mOpen);
    cancel();
    open();
}
