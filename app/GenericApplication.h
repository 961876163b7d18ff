#pragma once
// The framework application object and the one main window. The application probes the GPU once,
// creates the window (which creates and starts the application component), handles the command
// line, takes command lines from later launches, and routes every quit request through the
// component. Message thread only, except where said.
#include "app/LaunchHandOvers.h"
#include "app/WindowPlacement.h"
#include "services/crash/CrashDumpHandler.h"
#include "widgets/SxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ForegroundFocusKeeper;
class GenericAppComponent;
class SxAlertLookAndFeel;
class SxMainWindowLookAndFeel;
namespace platform
{
class SingleInstanceChannel;
class XEventQueueWake;
} // namespace platform

class HalvMainWindow;

class GenericApplication : public juce::JUCEApplication
{
public:
    /** Makes the crash-dump folder, installs the crash handler (once per process) and publishes
        the application object. */
    GenericApplication();
    /** Deletes the main window, and with it the component. */
    ~GenericApplication() override;

    /** The running application object, or null. */
    static GenericApplication* getInstance();

    const juce::String getApplicationName() override { return "GenericApp"; }
    const juce::String getApplicationVersion() override { return "1.1.7"; }
    /** A later launch hands its command line to the running instance, through the entry point's
        own per-user channel. The framework's own check is not used: on Linux it takes a lock
        shared by every user of the machine and makes a later launch end silently, handing nothing
        over. */
    bool moreThanOneInstanceAllowed() override { return true; }
    /** Checks for a display, probes the GPU, creates the main window, sets its title, handles the
        command line and posts the completion message. */
    void initialise(const juce::String& commandLine) override;
    /** Closes the channel, hands the photos it confirmed but never opened to a copy of the program
        of their own (openInProgramOfItsOwn), and lets the component save and close. */
    void shutdown() override;
    /** A later launch's line, opened in the main window once the document is free. */
    void anotherInstanceStarted(const juce::String& commandLine) override;
    /** Paths handed over by the system. */
    virtual void openFiles(const juce::StringArray& paths);
    /** Asks the component; quits only when it agrees. From the request on, later launches open
        windows of their own; they are handed over again when the quit did not come (a save that
        was not written, a component that refused). */
    void systemRequestedQuit() override;
    void suspended() override { setSuspended(true); }
    void resumed() override;
    void unhandledException(const std::exception*, const juce::String&, int) override {}
    void setSuspended(bool isSuspended) { mSuspended = isSuspended; }
    bool isSuspended() const { return mSuspended; }
    /** A new component for the main window, which owns it. An existing component belongs to its
        window already, so it is never handed out a second time. The window calls this once. */
    virtual std::unique_ptr<GenericAppComponent> createAppComponent();

    juce::String getCommandLine() const { return mCommandLine; }
    HalvMainWindow* getMainWindow() const { return mMainWindow.get(); }
    GenericAppComponent* getAppComponent() const { return mAppComponent; }
    void setAppComponent(GenericAppComponent* component) { mAppComponent = component; }
    /** "<appdata>/HalvaneCommon/CrashDumps". */
    static juce::File getCrashDumpFolder();
    /** The program that opens a handed-over photo this one could not open before it ended; set by
        the entry point. Without one (a program hosted elsewhere, the tests) none is started. */
    static void setProgramForHandOvers(const juce::File& program);
    /** The launch lines taken and not yet opened. */
    LaunchHandOvers& getLaunchHandOvers() { return mLaunchHandOvers; }

protected:
    /** Starts a copy of the program, with `path` as its argument, for a photo handed over to this
        one that it ends without opening. */
    virtual void openInProgramOfItsOwn(const juce::String& path);

private:
    /** Takes a line the channel received, on the channel's thread; false when refused. */
    std::function<void(bool)> takeHandedOverLine(const juce::String& line);
    void openHandedOverLine(const juce::String& line, std::uint64_t number);

    juce::String mCommandLine;
    std::unique_ptr<HalvMainWindow> mMainWindow;
    std::unique_ptr<SxAlertLookAndFeel> mDefaultLookAndFeel;
    GenericAppComponent* mAppComponent = nullptr;
    bool mSuspended = false;
    // Declared before the channel, whose thread reaches it until the channel is gone.
    LaunchHandOvers mLaunchHandOvers;
    std::unique_ptr<platform::SingleInstanceChannel> mInstanceChannel;
    std::unique_ptr<platform::XEventQueueWake> mEventQueueWake;
};

/** The product's application: its name and its component. */
class TamsorApp : public GenericApplication
{
public:
    const juce::String getApplicationName() override { return "Tamsor"; }
    std::unique_ptr<GenericAppComponent> createAppComponent() override;
};

/** The one top-level window. It owns the application component and its own look. */
class HalvMainWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    /** Creates the component and runs its start-up, sizes it from the desktop, restores the saved
        window state and shows itself. */
    HalvMainWindow();
    ~HalvMainWindow() override;

    void resized() override;
    void moved() override;
    void closeButtonPressed() override;
    /** The menu keys, for presses that reach the window past the component: with nothing focused,
        or the window itself focused (at start-up, or after the focused control was deleted). */
    bool keyPressed(const juce::KeyPress& key) override;

    /** The program's arguments, each as it was given: "-r" stores an automated run in the
        component; else the first argument, when it names an existing file, is opened. */
    void handleCommandLine(const juce::StringArray& arguments);
    /** A later launch's path: a project file is opened as a project, any other path but a folder's
        as an image (one that cannot be opened is reported). `taken` runs when the path is opened,
        or passed over as no path: until then the launch is owed. */
    void openFromAnotherInstance(const juce::String& commandLine, std::function<void()> taken = {});
    void openFiles(const juce::StringArray& paths);

    GenericAppComponent* getAppComponent() const { return mAppComponent; }

    /** Set once the saved window state has been restored; until then moves and resizes save nothing. */
    bool isWindowStateRestored() const { return mWindowStateRestored; }
    /** Saves the window's place and whether it is maximised, as moves and resizes do. */
    void keepWindowStateForNextStart();
    /** Goes to the place the settings keep, as a start does: once a settings file read late has
        its say, the window leaves the place it took without it. */
    void followSavedPlace();

private:
    static constexpr int leastWidth = 1024, leastHeight = 660, mostSide = 15000;
    /** How long a maximised start waits for the manager to frame the window, in milliseconds. */
    static constexpr juce::uint32 framingWait = 5000;
    /** Leads the saved state of a maximised window, as in the framework's own state text. */
    inline static const juce::String maximisedMark{"fs "};

    void saveWindowState();
    /** The least and most size of the window with its frame, less `leftOut`. */
    void limitSize(juce::BorderSize<int> leftOut);
    /** Limits the size with the frame once the manager has framed the window. */
    void limitSizeWithFrameOnceFramed();
    /** Gives the manager the size limits again after the window moved or changed size. */
    void holdSizeLimitsForManager();
    /** Brings the window onto the screens with its frame once the manager has framed it, when its
        saved place was brought onto them without knowing the frame it would get. */
    void fitOnScreensOnceFramed();
    /** Whether the framework knows the frame the manager put around the window. It reads the frame
        once, and keeps the first it reads. */
    bool isFramed() const;
    /** Once the manager has framed the window, limits its size with the frame in the manager's
        hints too, and when it is to start maximised, asks the manager to maximise it; or
        framingWait after it was shown, for a manager that frames no window. Maximised before it
        was framed, the window gave the framework the frame of a maximised window (openbox draws no
        sides around one), which it then named in every saved state and took off every place it
        asked for: each maximised start moved the window by the difference, one pixel right and one
        down. */
    void settleOnceFramed();
    void timerCallback() override;
    /** Marks the window's saved state as the user's own when its size is no longer the one the
        program placed it at: a settings file read late then keeps it over the file's. */
    void markSizeSetByUser();
    void placedItself();

    GenericAppComponent* mAppComponent = nullptr;
    std::unique_ptr<SxMainWindowLookAndFeel> mLookAndFeel;
    std::unique_ptr<ForegroundFocusKeeper> mFocusKeeper;
    bool mWindowStateRestored = false;
    /** False while the size limits leave out the frame the window had at its last start. */
    bool mLimitsHoldFrame = true;
    /** When the window was shown, by juce::Time::getMillisecondCounter(). */
    juce::uint32 mShownAt = 0;
    bool mMaximiseOnceFramed = false;
    /** The saved place, brought onto the screens at the start and, when it named no frame, once framed. */
    SavedWindowPlace mSavedPlace;
    /** The framework's state text for the window's last unmaximised place. */
    juce::String mUnmaximisedState;
    /** The size the program last gave the window itself, and whether it is giving one now. */
    juce::Point<int> mPlacedSize;
    bool mPlacingItself = false;
};

/** Posted at the end of initialise; runs the completion of start-up of the component it was posted
    for. Held by that component rather than looked up when it arrives: a message that outlived its
    application would otherwise complete the start-up of the next one a second time. */
class InitializeCompleteMessage : public juce::CallbackMessage
{
public:
    explicit InitializeCompleteMessage(GenericAppComponent* component);
    void messageCallback() override;

private:
    juce::Component::SafePointer<GenericAppComponent> mComponent;
};

/** What the crash handler reports about this client to a crash server: "prod" = "RidedOduvAva"
    and "ver" = "1.0". */
extern const crash::CrashClientInfoEntry crashClientInfo[2];

/** The crash handler's dump-written callback: tells the user that the program will close, on
    standard error and, when a message program was set, in its message box ("Exception": "The
    Application has encountered an error and will now close."), waiting until it is closed. A
    crashed process must not open windows itself, so the box is shown by a fresh copy of the
    program. Returns `succeeded` unchanged. Runs on the dump-writing thread; async-signal-safe. */
bool showCrashMessageBox(const char* dumpFolder, const char* dumpId, void* context,
                         const crash::CrashExceptionInfo* exceptionInfo, const crash::CrashAssertionRecord* assertion,
                         bool succeeded);

/** The program the crash message box is shown by: `program` started with crashMessageArgument.
    Only the product's own entry point sets it, and not for runs without a user (automation), which
    must end rather than wait for a click. */
void setCrashMessageProgram(const juce::File& program);
/** "--crash-message". */
extern const char* const crashMessageArgument;
/** The message program's whole run: the crash message box on the display, if there is one. */
int showCrashMessageAndQuit();

/** The process's crash handler, installed by the application's constructor and never deleted;
    null before. */
crash::CrashDumpHandler* installedCrashHandler();

/** The application factory the entry point installs: a new TamsorApp. */
juce::JUCEApplicationBase* createApplication();
