/*
 * Carries notices from the reporting thread to alerts on the message thread. The receiver fills
 * mArrived under the lock, handleAsyncUpdate moves new texts to mWaiting, and showNext takes the
 * next few into mShowing. A closed alert leads through controlChanged back to showNext.
 */
#include "app/FileProblemAlerts.h"

#include "foundation/FileProblems.h"
#include "widgets/SxAlerts.h"

FileProblemAlerts::FileProblemAlerts()
{
    setFileProblemNotices(
        [this](const juce::String& text)
        {
            {
                std::lock_guard<std::mutex> hold(mArrivedLock);
                mArrived.add(text);
            }
            triggerAsyncUpdate();
        });
}

FileProblemAlerts::~FileProblemAlerts()
{
    // Under the notices' lock: no call into this object is under way once it returns.
    setFileProblemNotices({});
    cancelPendingUpdate();
    delete mAlert.getComponent();
}

juce::String FileProblemAlerts::describe(const juce::StringArray& texts)
{
    juce::StringArray sentences;
    for (auto text : texts)
    {
        // " disk full " becomes "Disk full.", and a blank text adds nothing.
        text = text.trim();
        if (text.isEmpty())
            continue;
        text = text.substring(0, 1).toUpperCase() + text.substring(1);
        if (!text.endsWithChar('.'))
            text << ".";
        sentences.add(text);
    }
    return sentences.joinIntoString(" ");
}

void FileProblemAlerts::handleAsyncUpdate()
{
    juce::StringArray arrived;
    {
        std::lock_guard<std::mutex> hold(mArrivedLock);
        arrived.swapWith(mArrived);
    }
    // mWaiting grows as the loop runs, so repeats within one batch are dropped too.
    for (const auto& text : arrived)
        if (!mWaiting.contains(text) && !mShowing.contains(text))
            mWaiting.add(text);
    if (mAlert == nullptr)
        showNext();
}

void FileProblemAlerts::showNext()
{
    // Emptied even when nothing waits, so a text can be shown again if it arrives after its alert
    // closed.
    mShowing.clear();
    if (mWaiting.isEmpty())
        return;
    for (int i = 0; i < mostPerAlert && !mWaiting.isEmpty(); ++i)
    {
        mShowing.add(mWaiting[0]);
        mWaiting.remove(0);
    }
    mAlert = SxAlertComponent::show(alertIdentifier, "Your Settings", describe(mShowing), this);
}

void FileProblemAlerts::controlChanged(juce::Component* control)
{
    if (control == nullptr || control != mAlert.getComponent())
        return;
    // Cleared before showNext, which may return early: a pointer still set would make
    // handleAsyncUpdate hold back later notices.
    mAlert = nullptr;
    showNext();
}
