#pragma once
// A real desktop window (under the test X server) whose peer receives injected mouse events, and a
// test stand-in for the application component.
#include "tests/support/KnownInputState.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WindowManagerAtoms.h"
#include "widgets/GenericImageList.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxLayoutController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace widgets_test
{
using test_support::pump;
using test_support::pumpUntil;

/** Whether a stacked column has no show, hide or restack step waiting and no row moving or fading. */
inline bool layoutSettled(const SxLayoutComponent& column)
{
    const auto* controller = column.getController();
    if (controller == nullptr)
        return true;
    for (int id :
         {SxLayoutController::showTimerId, SxLayoutController::restackShowingTimerId, SxLayoutController::fadeInTimerId,
          SxLayoutController::restackTimerId, SxLayoutController::clearTimerId})
        if (controller->isTimerRunning(id))
            return false;
    return !controller->mAnimator.isAnimating();
}

/** Whether an image list's panel has ended its slide and the step that follows it. */
inline bool imageListSettled(GenericImageList& list)
{
    for (int id : {GenericImageList::openedTimer, GenericImageList::closedTimer, GenericImageList::leaveModalTimer})
        if (list.isTimerRunning(id))
            return false;
    return !list.getAnimator().isAnimating();
}

/** The framework alert that is modal now (a question waiting for its answer), or null. */
inline juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}

/** Clicks the alert's button of that caption (its answer arrives through the message loop);
    false when it has none. */
inline bool answerAlert(juce::AlertWindow& alert, const juce::String& caption)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child);
            button != nullptr && button->getButtonText() == caption)
        {
            button->triggerClick();
            return true;
        }
    return false;
}

using test_support::ensureWindowManagerAtoms;

/** A window on the desktop holding `root`; mouse events go through its peer like real ones. */
class TestWindow
{
public:
    explicit TestWindow(int width = 400, int height = 300)
    {
        ensureWindowManagerAtoms();
        root.setBounds(50, 50, width, height);
        root.addToDesktop(0);
        root.setVisible(true);
        test_support::movePointerAway(peer(), nextTime(16));
        test_support::releaseKeysAndFocus();
        nextTime(1000); // far from the previous window's clicks: no press counts as a double click
    }

    ~TestWindow() { root.removeFromDesktop(); }

    juce::ComponentPeer& peer() { return *root.getPeer(); }

    void send(juce::Point<float> position, juce::ModifierKeys mods, juce::int64 time)
    {
        // Events read the keyboard modifiers from the shared state, as a real event's would be.
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    }

    /** `keys` adds keyboard modifiers (Ctrl, Shift ...) to the event. */
    void press(juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        send(p, keys.withFlags(juce::ModifierKeys::leftButtonModifier), nextTime(16));
    }
    void drag(juce::Point<float> p, int afterMs = 16)
    {
        send(p, juce::ModifierKeys::leftButtonModifier, nextTime(afterMs));
    }
    void release(juce::Point<float> p, int afterMs = 16, juce::ModifierKeys keys = {})
    {
        send(p, keys, nextTime(afterMs));
    }

    /** The mouse moves to `p` with no button held, as the display's pointer resting there. */
    void hover(juce::Point<float> p) { send(p, {}, nextTime(16)); }

    /** The window's content in `area` as drawn with no control under the mouse. Test programs share
        the display, and its pointer rests wherever another one left it, also over this window: a
        control under it would be drawn lit. */
    juce::Image picture(juce::Rectangle<int> area)
    {
        test_support::movePointerAway(peer(), nextTime(16));
        return root.createComponentSnapshot(area, true, 1.0f);
    }

    /** A full click at `p`, with the message loop run afterwards. */
    void click(juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        press(p, keys);
        release(p, 16, keys);
        // What the click posted arrives even when the machine is too busy to turn the loop often.
        test_support::flushMessages();
        pump(150);
    }

    juce::Component root;

private:
    // Event times advance by what the caller says and never go back, across windows too.
    static juce::int64 nextTime(int ms)
    {
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += ms;
        return time;
    }
};

/** The application component as the tests see it: modal children enter the framework's modal
    state exactly as the application does it. */
class TestAppHost : public SxAppHost
{
public:
    explicit TestAppHost(juce::Component& appComponent) : app(appComponent) { SxAppHost::setInstance(this); }
    ~TestAppHost() { SxAppHost::setInstance(nullptr); }

    juce::Component& getAppComponent() override { return app; }
    void showModalChild(juce::Component& child, int flag) override
    {
        lastFlag = flag;
        child.enterModalState(false, nullptr, false);
    }
    void removeModalChild(juce::Component* child) override
    {
        ++removals;
        if (child != nullptr)
            child->exitModalState(0);
    }

    bool isQuitRequested() const override { return quitRequested; }
    std::shared_ptr<void> holdDocumentWhileAsking() override { return countedHold(questionHolds); }
    std::shared_ptr<void> holdDocumentForConfirmedWork() override { return countedHold(workHolds); }
    juce::Component* getMainWindow() override { return app.getTopLevelComponent(); }
    juce::Component* getEffectControlComponent() override { return nullptr; }
    juce::ApplicationProperties& getAppProperties() override { return properties; }
    void setUseImageLocation(bool) override {}
    void setShowTooltips() override {}
    void hideTooltips() override {}
    void rebuildDefaultPresets() override {}
    SxControlChangedCallback* getControlChangedCallback() override { return nullptr; }
    void focusDocumentView() override {}
    juce::Component* getDocumentView() override { return documentView; }
    juce::Array<SxKitTool*> getAppTools() override { return {}; }
    SxKitTool* getDefaultTool() override { return nullptr; }
    void setActiveTool(SxKitTool*) override {}

    juce::Component& app;
    juce::ApplicationProperties properties;
    int lastFlag = -1;
    bool quitRequested = false;
    int removals = 0;
    /** The document holds that live now, of each kind. */
    int questionHolds = 0, workHolds = 0;
    /** The picture view a test names, or null. Not owned. */
    juce::Component* documentView = nullptr;

private:
    static std::shared_ptr<void> countedHold(int& count)
    {
        ++count;
        return std::shared_ptr<void>(&count, [](int* held) { --*held; });
    }
};
} // namespace widgets_test
