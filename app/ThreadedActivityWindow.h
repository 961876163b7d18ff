#pragma once
// A worker thread behind a modal busy overlay on the document view: the caller blocks in the
// overlay's modal loop while the message loop keeps running, and returns once the work has ended.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class GenericAppComponent;
class GenericAppComponentLayers;
class SxActivityContainer;
class SxImageRgbaBytes;
namespace services
{
class SxProShareSendToAppController;
}

/** Subclasses supply run() (the work, on the worker thread). Construction, runActivity, the timer
    and destruction belong to the message thread. The status text is the one value both threads
    touch; it is guarded by the window's own lock. */
class ThreadedActivityWindow : public juce::Thread, public juce::Timer
{
public:
    /** Puts the overlay titled `message` over the document view as the modal child (removing the
        shared activity indicator a preview may have left). `stopTimeoutMs` bounds every wait for
        the thread's exit. */
    ThreadedActivityWindow(const juce::String& message, int stopTimeoutMs);
    /** Stops the thread (within the time-out) and deletes the overlay. */
    ~ThreadedActivityWindow() override;

    /** Starts the work at `priority` (0..10, 5 = normal) and blocks in the overlay's modal loop
        until it has ended. True when the loop ended with a non-zero result, as it does when the
        thread's end closed it. */
    bool runActivity(int priority);

    /** Stores the text for the next tick (within 50 ms); any thread. */
    void setStatusText(const juce::String& text);
    /** Stores and shows the text at once; message thread only, before the work starts. */
    void setStatusTextNow(const juce::String& text);
    juce::String getStatusText() const;

    virtual void startActivityThread(int priority);
    virtual bool isActivityRunning() const { return isThreadRunning(); }

    /** While the work runs, shows the status text; once it has ended, releases the overlay from the
        modal slot, which ends runActivity's loop. */
    void timerCallback() override;

    SxActivityContainer* getOverlay() const { return mOverlay.get(); }

private:
    std::unique_ptr<SxActivityContainer> mOverlay;
    juce::CriticalSection mLock;
    juce::String mStatusText;
    int mStopTimeoutMs;
};

/** Writes the project behind "Saving Project...": the worker hands a copy of projectFile to the
    component's writeProjectFile. The creator sets projectFile before runActivity. */
class SaveProjectActivityWindow : public ThreadedActivityWindow
{
public:
    explicit SaveProjectActivityWindow(GenericAppComponentLayers* component);
    ~SaveProjectActivityWindow() override;

    void run() override;

    juce::File projectFile;

private:
    GenericAppComponentLayers* mComponent;
};

/** Writes a preset behind "Saving Preset...": the worker hands copies of presetName and presetKind
    (0 effect preset, 1 layer preset) to the component's writePresetFile. The creator sets the
    three fields before runActivity. */
class SavePresetActivityWindow : public ThreadedActivityWindow
{
public:
    SavePresetActivityWindow();
    ~SavePresetActivityWindow() override;

    void run() override;

    int presetKind = 0;
    juce::String presetName;
    GenericAppComponent* component = nullptr;
    /** Set by the worker: the preset file was written. */
    std::atomic<bool> written{false};
};

/** Sends the picture to another of the maker's applications behind "Saving...": the worker writes
    `picture` as "<name>.png" (or "<name>(n).png") into `folder` and starts `application` with its
    path (SxProShareSendToAppController::saveAndLaunch). The message thread does not touch the
    picture until runActivity has returned. */
class SaveFileActivityWindow : public ThreadedActivityWindow
{
public:
    SaveFileActivityWindow(services::SxProShareSendToAppController* controller, const juce::String& name,
                           const juce::File& application, const SxImageRgbaBytes& picture, const juce::File& folder);
    ~SaveFileActivityWindow() override;

    void run() override;

    /** The picture written, or an empty file when nothing was (read after runActivity). */
    juce::File written;

private:
    services::SxProShareSendToAppController* mController;
    juce::String mName;
    juce::File mApplication;
    const SxImageRgbaBytes& mPicture;
    juce::File mFolder;
};
