#pragma once
// The application started inside the calling process, as the framework would start it, with
// settings, data and runtime folders of its own: the application's tests and the benchmarks that
// time the running program share it. Needs an X display and the framework's message manager.
#include "app/GenericApplication.h"
#include "foundation/FileProblems.h"
#include "platform/RawCommandLine.h"
#include "tests/support/KnownInputState.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManagerAtoms.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
extern int juce_argc;
extern const char* const* juce_argv;
} // namespace juce

namespace test_support
{
/** Points the settings, data and runtime folders of this process into a scratch folder, and
    restores the previous values when it goes. */
class ScratchUserFolders
{
public:
    ScratchUserFolders()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        {
            const char* value = std::getenv(name);
            saved.push_back({name, value != nullptr ? value : "", value != nullptr});
        }
        // Not HOME's ".config": the program must follow XDG_CONFIG_HOME.
        config = scratch.file("config");
        runtime = scratch.file("runtime");
        config.createDirectory();
        runtime.createDirectory();
        scratch.file("data").createDirectory();
        setenv("HOME", scratch.folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_DATA_HOME", scratch.file("data").getFullPathName().toRawUTF8(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchUserFolders()
    {
        for (const auto& entry : saved)
        {
            if (entry.wasSet)
                setenv(entry.name, entry.value.c_str(), 1);
            else
                unsetenv(entry.name);
        }
    }

    juce::File settingsFile() const { return config.getChildFile("Tamsor").getChildFile("Tamsor.plist"); }

    TempFolder scratch;
    juce::File config, runtime;

private:
    struct Saved
    {
        const char* name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> saved;
};

/** Mouse events through the main window's peer, as the system would send them. */
class WindowMouse
{
public:
    explicit WindowMouse(juce::Component& window) : mWindow(window) { movePointerAway(*mWindow.getPeer(), mTime); }

    void press(juce::Component& target, juce::Point<int> local) { send(at(target, local), true); }
    void dragTo(juce::Component& target, juce::Point<int> local) { send(at(target, local), true); }
    void release(juce::Component& target, juce::Point<int> local) { send(at(target, local), false); }
    void click(juce::Component& target)
    {
        const auto centre = target.getLocalBounds().getCentre();
        press(target, centre);
        release(target, centre);
        // What the click posted arrives even when the machine is too busy to turn the loop often.
        flushMessages();
        pump(100);
    }

private:
    juce::Point<float> at(juce::Component& target, juce::Point<int> local)
    {
        return mWindow.getLocalPoint(&target, local).toFloat();
    }
    void send(juce::Point<float> position, bool down)
    {
        // Event times follow the clock: the framework reads a press whose time lies far behind the
        // last event's as a new gesture.
        mTime = std::max(mTime + 20, juce::Time::currentTimeMillis());
        // The shared state holds the button as the framework's own X handling sets it for a real
        // press: the server's events about the real pointer (another program's window coming and
        // going over it on the shared test display) then leave the press held instead of ending it.
        const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = mods;
        mWindow.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, mTime);
    }

    juce::Component& mWindow;
    juce::int64 mTime = juce::Time::currentTimeMillis();
};

/** An Application (a GenericApplication) started as the framework would start it, then shut down
    and deleted. */
template <typename Application> class InProcessApp
{
public:
    explicit InProcessApp(const juce::String& commandLine = {})
    {
        ensureWindowManagerAtoms();
        dropEarlierNotices();
        // As in the program: the framework then knows it runs a standalone application.
        juce::JUCEApplicationBase::createInstance = &createApplication;
        app = std::make_unique<Application>();
        app->initialise(commandLine);
    }

    /** Started with these arguments (after the program's path), as the entry point records them
        and with the framework's own command line made of them. */
    explicit InProcessApp(const juce::StringArray& arguments)
    {
        std::vector<std::string> storage{"Tamsor"};
        for (const auto& argument : arguments)
            storage.push_back(argument.toStdString());
        std::vector<const char*> argv;
        for (const auto& text : storage)
            argv.push_back(text.c_str());
        argv.push_back(nullptr);
        platform::setRawArguments((int)storage.size(), argv.data());
        const int oldCount = juce::juce_argc;
        const auto* const oldArguments = juce::juce_argv;
        juce::juce_argc = (int)storage.size();
        juce::juce_argv = argv.data();
        const auto commandLine = juce::JUCEApplicationBase::getCommandLineParameters();
        juce::juce_argc = oldCount;
        juce::juce_argv = oldArguments;

        ensureWindowManagerAtoms();
        dropEarlierNotices();
        juce::JUCEApplicationBase::createInstance = &createApplication;
        app = std::make_unique<Application>();
        app->initialise(commandLine);
    }

    /** Shuts the application down and deletes it, unless a test did (shutdown, then app.reset(),
        as the framework ends it). */
    ~InProcessApp()
    {
        if (app != nullptr)
            app->shutdown();
        app.reset();
        platform::setRawArguments(0, nullptr);
    }

    /** Runs the message loop until start-up has completed (the right column slid in). */
    bool waitForStartUp()
    {
        return pumpUntil(
            [this]
            {
                auto* component = app->getAppComponent();
                auto* column = component != nullptr ? component->getEffectControlComponent() : nullptr;
                return column != nullptr && column->getRight() == component->getWidth();
            },
            30000);
    }

    HalvMainWindow& window() { return *app->getMainWindow(); }

    std::unique_ptr<Application> app;

private:
    /** The file problems an earlier test left waiting for a window are not this program's. */
    static void dropEarlierNotices()
    {
        setFileProblemNotices([](const juce::String&) {});
        setFileProblemNotices({});
    }
};
} // namespace test_support
