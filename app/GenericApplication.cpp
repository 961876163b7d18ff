#include "app/GenericApplication.h"

#include "app/CommandLineParsing.h"
#include "app/ForegroundFocusKeeper.h"
#include "app/GenericAppComponent.h"
#include "app/QuitApplication.h"
#include "app/TamsorAppComponent.h"
#include "app/WindowPlacement.h"
#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxProcessSettings.h"
#include "platform/FrameworkDisplay.h"
#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"
#include "platform/ProcessInfo.h"
#include "platform/RawCommandLine.h"
#include "platform/SingleInstanceChannel.h"
#include "platform/WindowMaximised.h"
#include "services/crash/CrashReport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace
{
std::atomic<GenericApplication*> applicationInstance{nullptr};
std::atomic<crash::CrashDumpHandler*> crashHandler{nullptr};

void installCrashHandler(const juce::File& dumpFolder)
{
    if (crashHandler.load() != nullptr)
        return;
    // Lives for the rest of the process: a crash may come during any tear-down.
    crashHandler = new crash::CrashDumpHandler(dumpFolder.getFullPathName() + juce::File::getSeparatorString(), nullptr,
                                               &showCrashMessageBox, nullptr, crash::handleEverything, 0,
                                               "\\\\.\\pipe\\BreakpadCrashServices\\TestServer", crashClientInfo, 2);
}
} // namespace

crash::CrashDumpHandler* installedCrashHandler()
{
    return crashHandler.load();
}

// ---- GenericApplication -------------------------------------------------------------------------

GenericApplication::GenericApplication()
{
    // The crash handler writes its dumps here; a folder that cannot be made is not reported (the
    // handler then writes no dumps).
    platform::makeFolders(getCrashDumpFolder());
    installCrashHandler(getCrashDumpFolder());
    mAppComponent = nullptr;
    applicationInstance = this;
}

GenericApplication::~GenericApplication()
{
    mMainWindow.reset();
    if (mDefaultLookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    mInstanceChannel.reset();
    GenericApplication* self = this;
    applicationInstance.compare_exchange_strong(self, nullptr);
}

GenericApplication* GenericApplication::getInstance()
{
    return applicationInstance.load();
}

juce::File GenericApplication::getCrashDumpFolder()
{
    return services::crashDumpFolder();
}

void GenericApplication::initialise(const juce::String& commandLine)
{
    installQuitWakeUp();
    // An automated run that can draw nothing says why and ends before it shows a window or draws:
    // nobody sees the window, and whoever started the run waits for its status.
    if (const auto arguments = platform::rawArguments(); isAutomationRun(arguments))
    {
        const auto paths = automationPathsOf(arguments, platform::fileFromOutside(platform::workingFolderBytes()));
        if (const auto problem = automationRunProblem(paths, getApplicationName()); problem.isNotEmpty())
        {
            std::fprintf(stderr, "%s: %s\n", getApplicationName().toRawUTF8(), problem.toRawUTF8());
            setApplicationReturnValue(GenericAppComponent::automationFailedExitCode);
            quitApplication();
            return;
        }
    }
    // Without a display there is no window to show: say so and end instead of failing later.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::fprintf(stderr, "%s cannot start: no display could be opened. Set DISPLAY to a running X server.\n",
                     getApplicationName().toRawUTF8());
        setApplicationReturnValue(1);
        quitApplication();
        return;
    }

    // Later launches hand their command line over through this channel (see the entry point); a
    // copy the plug-in started works for the image editor only and takes none, nor does an
    // automated run, which ends when its drawing is saved.
    mInstanceChannel = std::make_unique<platform::SingleInstanceChannel>(getApplicationName());
    const auto arguments = platform::rawArguments();
    // The framework quotes an argument with a blank, so the plug-in's marker is read as given.
    const bool startedByPlugin = commandLine == pluginCommandLine || platform::rawCommandLine() == pluginCommandLine;
    const bool takesLaunches = !startedByPlugin && !isAutomationRun(arguments);
    const auto takeLine = [this](const juce::String& message) { return takeHandedOverLine(message); };
    if (takesLaunches && !mInstanceChannel->listen(takeLine))
    {
        // A launch started at the same moment listens: this one hands its path over, as a later
        // launch does at the entry point, and ends before it shows a window. Runs on when it can't.
        const auto workingFolder = platform::fileFromOutside(platform::workingFolderBytes());
        if (platform::SingleInstanceChannel::sendToRunningInstance(
                getApplicationName(),
                arguments.isEmpty() ? juce::String() : absoluteLaunchArgument(arguments[0], workingFolder)))
        {
            quitApplication();
            return;
        }
        // The program that listens took nothing: it is ending. Once it is gone this one takes the
        // later starts, which would otherwise each open a program of their own.
        mInstanceChannel->listenOnceFree(takeLine);
    }

    // Events a round trip read into Xlib's queue are handled, not left for the next one to come.
    mEventQueueWake = std::make_unique<platform::XEventQueueWake>();

    // Alert boxes and the framework's dialogs take the default look.
    mDefaultLookAndFeel = std::make_unique<SxAlertLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(mDefaultLookAndFeel.get());

    useDesktopGL = false;
    {
        const GfxContextScope createContext; // sets the GPU context up now, and hands it back
    }

    mCommandLine = commandLine;
    juce::Desktop::getInstance().setOrientationsEnabled(juce::Desktop::upright);
    readMaxTextureSize();

    mMainWindow.reset();
    mMainWindow = std::make_unique<HalvMainWindow>();
    // The arguments as they were given: the framework's line joins them, so a name that holds or
    // ends in blanks, quotes or "-r" could not be told from the rest.
    mMainWindow->handleCommandLine(platform::rawArguments());
    (new InitializeCompleteMessage(mAppComponent))->post();
}

void GenericApplication::shutdown()
{
    // The last settings save may wait for another process's lock: a start meanwhile must open its
    // own window rather than hand its photo to a program that is ending. The channel's thread has
    // ended here, so nothing is taken after the owed lines are.
    mInstanceChannel.reset();
    for (const auto& line : mLaunchHandOvers.stopAndTakeOwed())
        if (const auto path = pathOfLaunchArgument(line); juce::File::isAbsolutePath(path))
            openInProgramOfItsOwn(path);
    // The manager may have changed the window's state after its last move or resize.
    if (mMainWindow != nullptr)
        mMainWindow->keepWindowStateForNextStart();
    if (mAppComponent != nullptr)
        mAppComponent->shutDown();
    mEventQueueWake.reset();
    removeQuitWakeUp();
}

void GenericApplication::anotherInstanceStarted(const juce::String& commandLine)
{
    if (mMainWindow != nullptr)
        mMainWindow->openFromAnotherInstance(commandLine);
}

std::function<void(bool)> GenericApplication::takeHandedOverLine(const juce::String& line)
{
    const auto number = mLaunchHandOvers.take(line);
    if (number == 0)
        return {};
    // Owed from the receipt on: a start that confirmed it has ended. One that had stopped waiting
    // opens the photo itself.
    return [this, line, number](bool handedOver)
    {
        if (!handedOver)
        {
            mLaunchHandOvers.settle(number);
            return;
        }
        juce::MessageManager::callAsync(
            [line, number]
            {
                if (auto* app = GenericApplication::getInstance())
                    app->openHandedOverLine(line, number);
            });
    };
}

void GenericApplication::openHandedOverLine(const juce::String& line, std::uint64_t number)
{
    // Without a window the line stays owed, and goes to a program of its own at the end.
    if (mMainWindow != nullptr)
        mMainWindow->openFromAnotherInstance(line, [this, number] { mLaunchHandOvers.settle(number); });
}

namespace
{
juce::File& programForHandOvers()
{
    static juce::File program;
    return program;
}
} // namespace

void GenericApplication::setProgramForHandOvers(const juce::File& program)
{
    programForHandOvers() = program;
}

void GenericApplication::openInProgramOfItsOwn(const juce::String& path)
{
    const auto program = programForHandOvers();
    if (program == juce::File())
        return;
    // The bytes the launch named: a name that is not UTF-8 must still reach its file.
    if (!platform::startDetachedProcess({platform::pathBytesOf(program), platform::pathBytesOf(juce::File(path))}))
        std::fprintf(stderr, "%s: \"%s\" was handed over but could not be opened in a new window\n",
                     getApplicationName().toRawUTF8(), path.toRawUTF8());
}

void GenericApplication::openFiles(const juce::StringArray& paths)
{
    if (mMainWindow != nullptr)
        mMainWindow->openFiles(paths);
}

void GenericApplication::systemRequestedQuit()
{
    // A start from now on opens its own window: this program may end before it could open the photo.
    mLaunchHandOvers.stopTaking();
    // A quit asked for during a save ends the program once the picture is written; when it was
    // not, the program stays with the drawing open and the save's alert saying why. An open
    // question does not hold a quit.
    if (mAppComponent != nullptr && mAppComponent->getBusyGate().isWorking())
    {
        mAppComponent->getBusyGate().runWhenWorkDone([this] { systemRequestedQuit(); },
                                                     [this] { mLaunchHandOvers.resumeTaking(); });
        return;
    }
    if (mAppComponent == nullptr || mAppComponent->quitRequested())
        quitApplication();
    else
        mLaunchHandOvers.resumeTaking();
}

void GenericApplication::resumed()
{
    if (mAppComponent != nullptr)
        mAppComponent->appResumed();
    setSuspended(false);
}

std::unique_ptr<GenericAppComponent> GenericApplication::createAppComponent()
{
    return std::make_unique<GenericAppComponent>();
}

std::unique_ptr<GenericAppComponent> TamsorApp::createAppComponent()
{
    return std::make_unique<TamsorAppComponent>();
}

juce::JUCEApplicationBase* createApplication()
{
    return new TamsorApp();
}

// ---- HalvMainWindow -----------------------------------------------------------------------------

namespace
{
/** The displays' user areas, the main display's first. */
juce::Array<juce::Rectangle<int>> screenUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.isMain)
            areas.insert(0, display.userArea);
        else
            areas.add(display.userArea);
    return areas;
}
} // namespace

HalvMainWindow::HalvMainWindow()
    : juce::DocumentWindow("HalvMainWindow", juce::Colour(211, 211, 211), juce::DocumentWindow::allButtons, false)
{
    setResizable(true, false);
    limitSize({});
    setTitleBarHeight(22);

    auto* app = GenericApplication::getInstance();
    std::unique_ptr<GenericAppComponent> component =
        app != nullptr ? app->createAppComponent() : std::make_unique<TamsorAppComponent>();
    mAppComponent = component.get();
    // Titled before it is first shown: the manager shows the title a window had when it was mapped.
    setName(mAppComponent->getAppName());
    if (app != nullptr)
    {
        app->setAppComponent(mAppComponent);
        mAppComponent->setCommandLine(platform::rawCommandLine().isNotEmpty() ? platform::rawCommandLine()
                                                                              : app->getCommandLine());
    }
    mAppComponent->startUp();
    mAppComponent->buildInterface();
    mAppComponent->setTooltipTexts();

    const int desktopWidth = juce::Desktop::getInstance().getDisplays().getTotalBounds(true).getWidth();
    const auto size = mainComponentSizeForDesktop(desktopWidth);
    mAppComponent->setSize(size.x, size.y);

    setContentOwned(component.release(), true);
    setMenuBar(mAppComponent);
    centreWithSize(getWidth(), getHeight());

    mLookAndFeel = std::make_unique<SxMainWindowLookAndFeel>();
    setLookAndFeel(mLookAndFeel.get());
    // The window goes on the desktop only once it is titled and placed: on the desktop, the switch to
    // the native title bar maps it at once, where it was centred, and the manager then framed it while
    // the saved place was applied.
    setUsingNativeTitleBar(true);

    bool maximised = false;
    if (auto* settings = mAppComponent->getSettings())
    {
        // The maximised mark is ours to act on: the framework's own request to maximise reaches
        // no window manager before the window shows, and leaves the framework believing it done.
        auto savedState = settings->getValue("windowSavedState");
        maximised = savedState.startsWith(maximisedMark);
        if (maximised)
            savedState = savedState.substring(maximisedMark.length());
        if (savedState.isNotEmpty())
        {
            // Kept on a larger screen (an 8K one) or off every screen, the window would come back with
            // its title bar and controls out of reach.
            savedState = mSavedPlace.atStart(savedState, screenUserAreas());
            // Until the manager frames the window the framework knows no frame and holds the least
            // size for the inside alone, also in the hints the manager reads: a window kept at its
            // least size grew by its frame at the next start. The frame it had is left out until
            // it has one again.
            if (const auto frame = frameInWindowState(savedState); !frame.isEmpty())
            {
                limitSize(frame);
                mLimitsHoldFrame = false;
            }
            restoreWindowStateFromString(savedState);
        }
        mUnmaximisedState = savedState;
        settings->setValue("freshProject", true);
    }
    addToDesktop();
    placedItself();
    mWindowStateRestored = true;
    setVisible(true);
    // Once the manager has framed it: the request is then answered, not dropped, and the framework
    // reads the frame of the window unmaximised.
    mShownAt = juce::Time::getMillisecondCounter();
    mMaximiseOnceFramed = maximised;
    settleOnceFramed();
    mFocusKeeper = std::make_unique<ForegroundFocusKeeper>();
}

HalvMainWindow::~HalvMainWindow()
{
    if (mAppComponent != nullptr)
        mAppComponent->shutDown();
    if (auto* app = GenericApplication::getInstance(); app != nullptr && app->getAppComponent() == mAppComponent)
        app->setAppComponent(nullptr);
    // Deleting the content resizes the window: nothing may save through the component after this.
    mAppComponent = nullptr;
    // The bar lets go of the component it shows, but stays: removing it would resize the content
    // one last time, and the component stores its layout on every resize.
    if (auto* bar = dynamic_cast<juce::MenuBarComponent*>(getMenuBarComponent()))
        bar->setModel(nullptr);
    // Off the screen before the content goes: the settings' last save, as the component closes
    // them, may wait for another program to let go of their file, and the user has quit.
    removeFromDesktop();
    clearContentComponent();
    setLookAndFeel(nullptr);
}

bool HalvMainWindow::keyPressed(const juce::KeyPress& key)
{
    if (auto* manager = GenericAppComponent::getCommandManager())
        if (manager->getKeyMappings()->keyPressed(key, this))
            return true;
    if (mAppComponent != nullptr && mAppComponent->keepGetPhotoKeyDuringRender(key))
        return true;
    return juce::DocumentWindow::keyPressed(key);
}

void HalvMainWindow::saveWindowState()
{
    auto* settings = mAppComponent != nullptr ? mAppComponent->getSettings() : nullptr;
    if (settings == nullptr)
        return;
    // A window the manager maximised is, to the framework, one of the screen's size: the manager is
    // asked, and the place kept is the last one the window had unmaximised, for the manager to
    // return to.
    auto* peer = getPeer();
    const bool maximised = peer != nullptr && platform::isMaximisedByManager(peer->getNativeHandle());
    // Until the manager has framed the window the framework's state is the place it asked for, not
    // the one the manager gave, and names no frame: a state that names one is kept until then. A
    // maximised start kept that state as the place to return to, without its frame.
    const bool placedByManager = isFramed() || frameInWindowState(mUnmaximisedState).isEmpty();
    if ((!maximised && placedByManager) || mUnmaximisedState.isEmpty())
        mUnmaximisedState = getWindowStateAsString();
    settings->setValue("windowSavedState", maximised ? maximisedMark + mUnmaximisedState : mUnmaximisedState);
    saveSettingsIfNeeded(settings);
}

void HalvMainWindow::limitSize(juce::BorderSize<int> leftOut)
{
    setResizeLimits(leastWidth - leftOut.getLeftAndRight(), leastHeight - leftOut.getTopAndBottom(),
                    mostSide - leftOut.getLeftAndRight(), mostSide - leftOut.getTopAndBottom());
}

void HalvMainWindow::holdSizeLimitsForManager()
{
    // The framework's own move or resize replaced the limits in the manager's hints by the new
    // bounds alone; the manager's own moves leave them, and writing them again changes nothing.
    // Until the manager has framed the window, the hints carry the place it is to be shown at.
    if (isFramed())
        platform::holdSizeLimitsForManager(getPeer()->getNativeHandle());
}

bool HalvMainWindow::isFramed() const
{
    auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    return frame && (frame->getLeftAndRight() != 0 || frame->getTopAndBottom() != 0);
}

void HalvMainWindow::limitSizeWithFrameOnceFramed()
{
    if (mLimitsHoldFrame)
        return;
    if (!isFramed())
        return;
    mLimitsHoldFrame = true;
    limitSize({});
}

void HalvMainWindow::fitOnScreensOnceFramed()
{
    if (!mSavedPlace.isFitOwed() || !isFramed())
        return;
    const bool maximised = platform::isMaximisedByManager(getPeer()->getNativeHandle());
    if (const auto onScreens = mSavedPlace.onceFramed(getWindowStateAsString(), maximised, screenUserAreas());
        onScreens.isNotEmpty())
    {
        const juce::ScopedValueSetter<bool> placing(mPlacingItself, true);
        restoreWindowStateFromString(onScreens);
        placedItself();
    }
}

void HalvMainWindow::settleOnceFramed()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    if (!isFramed() && juce::Time::getMillisecondCounter() - mShownAt < framingWait)
    {
        if (!isTimerRunning())
            startTimer(20);
        return;
    }
    stopTimer();
    // The manager may tell the frame without moving the window: the framework then took the frame
    // off limits that already left it out.
    {
        const juce::ScopedValueSetter<bool> placing(mPlacingItself, true);
        limitSizeWithFrameOnceFramed();
        holdSizeLimitsForManager();
        placedItself();
    }
    if (std::exchange(mMaximiseOnceFramed, false))
        platform::askManagerToMaximise(peer->getNativeHandle());
}

void HalvMainWindow::timerCallback()
{
    settleOnceFramed();
}

void HalvMainWindow::keepWindowStateForNextStart()
{
    if (mAppComponent != nullptr && mWindowStateRestored)
        saveWindowState();
}

void HalvMainWindow::markSizeSetByUser()
{
    // Only a size: the manager moves the window by itself as it frames it, but leaves its size, and
    // the program's own places are taken as it makes them.
    auto* settings = mAppComponent != nullptr ? mAppComponent->getSettings() : nullptr;
    if (settings == nullptr || !mWindowStateRestored || mPlacingItself || !isFramed() || isTimerRunning())
        return;
    // The size limits, once they hold the frame, may grow the place the program gave.
    auto placed = mPlacedSize;
    const auto frame = getPeer()->getFrameSizeIfPresent();
    if (auto* limits = getConstrainer(); limits != nullptr && frame)
    {
        const int across = frame->getLeftAndRight(), down = frame->getTopAndBottom();
        placed.x = juce::jlimit(limits->getMinimumWidth() - across, limits->getMaximumWidth() - across, placed.x);
        placed.y = juce::jlimit(limits->getMinimumHeight() - down, limits->getMaximumHeight() - down, placed.y);
    }
    if (getWidth() == placed.x && getHeight() == placed.y)
        mPlacedSize = placed;
    else if (getWidth() != mPlacedSize.x || getHeight() != mPlacedSize.y)
        markSetByUser(*settings, "windowSavedState");
}

void HalvMainWindow::placedItself()
{
    mPlacedSize = {getWidth(), getHeight()};
}

void HalvMainWindow::followSavedPlace()
{
    const juce::ScopedValueSetter<bool> placing(mPlacingItself, true);
    auto* settings = mAppComponent != nullptr ? mAppComponent->getSettings() : nullptr;
    auto* peer = getPeer();
    if (settings == nullptr || peer == nullptr || !mWindowStateRestored)
        return;
    auto savedState = settings->getValue("windowSavedState");
    const bool maximised = savedState.startsWith(maximisedMark);
    if (maximised)
        savedState = savedState.substring(maximisedMark.length());
    if (savedState.isEmpty())
        return;
    savedState = mSavedPlace.atStart(savedState, screenUserAreas());
    mUnmaximisedState = savedState;
    // A window the manager maximised keeps it: the place is the one it returns to.
    const bool maximisedNow = platform::isMaximisedByManager(peer->getNativeHandle());
    if (!maximisedNow)
        restoreWindowStateFromString(savedState);
    fitOnScreensOnceFramed();
    if (maximised && !maximisedNow)
        platform::askManagerToMaximise(peer->getNativeHandle());
    placedItself();
    saveWindowState();
}

void HalvMainWindow::resized()
{
    limitSizeWithFrameOnceFramed();
    fitOnScreensOnceFramed();
    holdSizeLimitsForManager();
    markSizeSetByUser();
    if (mAppComponent != nullptr && mWindowStateRestored)
        saveWindowState();
    juce::DocumentWindow::resized();
}

void HalvMainWindow::moved()
{
    limitSizeWithFrameOnceFramed();
    fitOnScreensOnceFramed();
    holdSizeLimitsForManager();
    if (mAppComponent != nullptr && mWindowStateRestored && mAppComponent->getSettings() != nullptr)
        saveWindowState();
    juce::DocumentWindow::moved();
}

void HalvMainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void HalvMainWindow::handleCommandLine(const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || mAppComponent == nullptr)
        return;
    const auto workingFolder = platform::fileFromOutside(platform::workingFolderBytes());
    if (isAutomationRun(arguments))
    {
        // A photo that names no file makes a run too: it says on the standard error why nothing
        // was drawn and fails, where a window nobody looks at would wait for ever.
        const auto paths = automationPathsOf(arguments, workingFolder);
        if (paths.imagePath.isNotEmpty() && juce::File::isAbsolutePath(paths.imagePath))
            mAppComponent->setAutomation(paths.imagePath, paths.savePath);
        return;
    }
    // Read as a second start's hand-over is: a path that names no file goes to the opener too,
    // which tells the user why nothing opened.
    const auto path = pathOfLaunchArgument(absoluteLaunchArgument(arguments[0], workingFolder));
    if (juce::File::isAbsolutePath(path))
        mAppComponent->openImage(juce::File(path), true);
}

void HalvMainWindow::openFromAnotherInstance(const juce::String& commandLine, std::function<void()> taken)
{
    if (mAppComponent == nullptr)
        return;
    // A later launch of this program hands over its first argument as it was given; a line
    // another launcher quoted is unquoted.
    const auto path = pathOfLaunchArgument(commandLine);
    if (commandLine.isEmpty() || !juce::File::isAbsolutePath(path))
    {
        if (taken)
            taken();
        return;
    }
    mAppComponent->forgetKeptGetPhotoKey();
    // It arrives by a posted message, which a save's loop may run: it opens once that work has
    // ended, after the launches that came before it. A program that ends first never runs this,
    // and hands the line on.
    auto* component = mAppComponent;
    component->getBusyGate().runWhenFree(
        [component, path, taken = std::move(taken)]
        {
            if (taken)
                taken();
            if (isProjectPath(path, component->getProjectExtension()))
                component->openProject(juce::File(path));
            // A path that names no file goes to the opener too, which tells the user why nothing
            // opened.
            else if (!juce::File(path).isDirectory())
                component->openImage(juce::File(path), true);
        });
}

void HalvMainWindow::openFiles(const juce::StringArray& paths)
{
    if (mAppComponent != nullptr)
        mAppComponent->openFiles(paths);
}

// ---- messages and the crash report ---------------------------------------------------------------

const crash::CrashClientInfoEntry crashClientInfo[2] = {{u"prod", u"RidedOduvAva"}, {u"ver", u"1.0"}};

InitializeCompleteMessage::InitializeCompleteMessage(GenericAppComponent* component) : mComponent(component)
{
}

void InitializeCompleteMessage::messageCallback()
{
    if (auto* component = mComponent.getComponent())
        component->initializeComplete();
}

namespace
{
void writeToStandardError(const char* text)
{
    (void)!write(STDERR_FILENO, text, std::strlen(text));
}
} // namespace

namespace
{
constexpr const char* crashMessageCaption = "Exception";
constexpr const char* crashMessageText = "The Application has encountered an error and will now close.";
// Filled before any crash can use it; read only by the crash callback.
char crashMessageProgram[4096] = {};

void showCrashMessageThroughProgram()
{
    if (crashMessageProgram[0] == 0)
        return;
    char* const arguments[] = {crashMessageProgram, const_cast<char*>(crashMessageArgument), nullptr};
    // vfork runs no fork handlers, which could wait for a lock the crashed thread holds.
    const pid_t child = vfork();
    if (child == 0)
    {
        // The crash handler blocks signals while it runs; the message program must not keep them.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Nor any descriptor: the channel's listening socket would outlive this program in it.
        close_range(STDERR_FILENO + 1, ~0U, 0);
        execve(crashMessageProgram, arguments, environ);
        _exit(127);
    }
    if (child < 0)
        return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace

const char* const crashMessageArgument = "--crash-message";

void setCrashMessageProgram(const juce::File& program)
{
    const juce::String path = program.getFullPathName();
    const size_t length = (size_t)path.getNumBytesAsUTF8();
    // A path too long to keep means no message box rather than a cut-off path.
    if (length >= sizeof(crashMessageProgram))
    {
        crashMessageProgram[0] = 0;
        return;
    }
    std::memcpy(crashMessageProgram, path.toRawUTF8(), length + 1);
}

int showCrashMessageAndQuit()
{
    const juce::ScopedJuceInitialiser_GUI framework;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return 0; // nowhere to show it: the lines on standard error are all the user gets
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, crashMessageCaption, crashMessageText);
    return 0;
}

bool showCrashMessageBox(const char* dumpFolder, const char* dumpId, void* context,
                         const crash::CrashExceptionInfo* exceptionInfo, const crash::CrashAssertionRecord* assertion,
                         bool succeeded)
{
    // Only system calls: the crashed thread may hold the allocator's or the framework's locks.
    writeToStandardError(succeeded ? "Dump generation request succeeded\r\n" : "Dump generation request failed\r\n");
    writeToStandardError("Exception: The Application has encountered an error and will now close.\n");
    showCrashMessageThroughProgram();
    return succeeded;
}
