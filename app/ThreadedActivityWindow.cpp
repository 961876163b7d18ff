/*
 * Keeps the window responsive while one piece of work runs on its own thread. The thread's end is
 * found by polling: runActivity starts the thread and a 50 ms timer and then sits in the overlay's
 * modal loop, and the tick that sees the thread gone ends that loop with 1. The three subclasses
 * at the end take their input from fields set on the message thread beforehand, and two of them
 * leave a result that is read once runActivity has returned.
 */
#include "app/ThreadedActivityWindow.h"

#include "app/GenericAppComponent.h"
#include "app/GenericAppComponentLayers.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageRgbaBytes.h"
#include "services/online/SxShareSendTo.h"
#include "widgets/SxMenuButtons.h"

#include <optional>

namespace
{
// Turns the 0 to 10 scale of the callers into the framework's steps, each bound belonging to the
// lower step: 2 gives background, 4 low, 5 and 6 normal, 7 and above high.
juce::Thread::Priority priorityFromLevel(int level)
{
    if (level <= 2)
        return juce::Thread::Priority::background;
    if (level <= 4)
        return juce::Thread::Priority::low;
    if (level <= 6)
        return juce::Thread::Priority::normal;
    return juce::Thread::Priority::high;
}
} // namespace

ThreadedActivityWindow::ThreadedActivityWindow(const juce::String& message, int stopTimeoutMs)
    : juce::Thread("Activity Window"), mStopTimeoutMs(stopTimeoutMs)
{
    mOverlay = std::make_unique<SxActivityContainer>();
    auto* component = GenericAppComponent::getInstance();
    if (component != nullptr)
        component->hideActivityIndicator();
    if (component != nullptr && component->getDocumentView() != nullptr)
        component->getDocumentView()->addAndMakeVisible(mOverlay.get());
    mOverlay->setCentreRelative(0.5f, 0.5f);
    mStatusText = message;
    mOverlay->setTitle(message);
    if (component != nullptr)
        component->showModalChild(*mOverlay, 0);
}

ThreadedActivityWindow::~ThreadedActivityWindow()
{
    // The timer goes first, so that no later tick works on an overlay that is being taken down.
    stopTimer();
    stopThread(mStopTimeoutMs);
    if (auto* component = GenericAppComponent::getInstance())
        component->removeModalChild(mOverlay.get());
    if (auto* parent = mOverlay->getParentComponent())
        parent->removeChildComponent(mOverlay.get());
}

void ThreadedActivityWindow::startActivityThread(int priority)
{
    startThread(priorityFromLevel(priority));
}

bool ThreadedActivityWindow::runActivity(int priority)
{
    // The worker reads the document: what arrives inside the loop below waits for its end.
    auto* owner = GenericAppComponent::getInstance();
    // Optional because the gate belongs to a component that may not exist. It is held until the
    // function returns, so past the stopThread below.
    std::optional<BusyGate::Scope> busy;
    if (owner != nullptr)
        busy.emplace(owner->getBusyGate());
    startActivityThread(priority);
    startTimer(50);
    mOverlay->startIndicator();
    {
        const juce::ScopedLock lock(mLock);
        mOverlay->setTitle(mStatusText);
    }
    // A worker that ends before the loop starts is closed by the first tick inside it.
    const int result = mOverlay->runModalLoop();
    stopTimer();
    // The loop can also end by something other than the tick, with the work still going; this asks
    // the thread to exit and waits for it.
    stopThread(mStopTimeoutMs);
    mOverlay->stopIndicator();
    mOverlay->setVisible(false);
    if (auto* component = GenericAppComponent::getInstance())
        component->removeModalChild(mOverlay.get());
    return result != 0;
}

void ThreadedActivityWindow::setStatusText(const juce::String& text)
{
    const juce::ScopedLock lock(mLock);
    mStatusText = text;
}

void ThreadedActivityWindow::setStatusTextNow(const juce::String& text)
{
    {
        const juce::ScopedLock lock(mLock);
        mStatusText = text;
    }
    // Outside the lock, which guards the text and not the overlay: a worker asking for the lock
    // does not wait for the repaint.
    mOverlay->setTitle(text);
}

juce::String ThreadedActivityWindow::getStatusText() const
{
    const juce::ScopedLock lock(mLock);
    return mStatusText;
}

void ThreadedActivityWindow::timerCallback()
{
    if (isActivityRunning())
    {
        const juce::ScopedLock lock(mLock);
        mOverlay->setTitle(mStatusText);
        return;
    }
    mOverlay->stopIndicator();
    stopTimer();
    // The argument makes an overlay that lies under another modal component count as modal too;
    // otherwise the loop in runActivity would not be ended.
    if (mOverlay->isCurrentlyModal(false))
        mOverlay->exitModalState(1);
    if (auto* component = GenericAppComponent::getInstance())
        component->removeModalChild(mOverlay.get());
    mOverlay->setVisible(false);
}

//==================================================================================================

SaveProjectActivityWindow::SaveProjectActivityWindow(GenericAppComponentLayers* component)
    : ThreadedActivityWindow("Saving Project...", 10000), mComponent(component)
{
}

SaveProjectActivityWindow::~SaveProjectActivityWindow()
{
    // The work must be over before the window's fields go.
    stopThread(-1);
}

void SaveProjectActivityWindow::run()
{
    if (mComponent != nullptr)
        mComponent->writeProjectFile(juce::File(projectFile));
}

SavePresetActivityWindow::SavePresetActivityWindow() : ThreadedActivityWindow("Saving Preset...", 10000)
{
}

SavePresetActivityWindow::~SavePresetActivityWindow()
{
    // Waits without a limit: presetName and written are destroyed right after this body, before
    // the base destructor gets to stop the thread.
    stopThread(-1);
}

void SavePresetActivityWindow::run()
{
    if (component != nullptr)
        written = component->writePresetFile(juce::String(presetName), presetKind);
}

SaveFileActivityWindow::SaveFileActivityWindow(services::SxProShareSendToAppController* controller,
                                               const juce::String& name, const juce::File& application,
                                               const SxImageRgbaBytes& picture, const juce::File& folder)
    : ThreadedActivityWindow("Saving...", 10000), mController(controller), mName(name), mApplication(application),
      mPicture(picture), mFolder(folder)
{
}

SaveFileActivityWindow::~SaveFileActivityWindow()
{
    stopThread(-1);
}

void SaveFileActivityWindow::run()
{
    if (mController == nullptr)
        return;
    // mPicture is a reference, so the caller's picture must outlive the work. The result is a
    // plain file object without a lock, which is why it is read after the thread has ended.
    written = services::SxProShareSendToAppController::saveAndLaunch(mPicture.createJuceImage(), mFolder, mName,
                                                                     mApplication);
}
