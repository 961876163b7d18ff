// The colour picker in a real window: its modal pop-over, what it writes and whom it tells, its
// dialog panel, the rows built on it, and the selector's gestures as undo steps.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/widgets/PackedColour.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxSettingsGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Drives the colour picker and its selector with clicks and drags in a window, and checks what is
// written, who is told and in which order. A call-out box runs a modal loop inside the click that
// opens it, so what is to happen in the open box is queued with runLater() before the click; the
// narrow dialog panel is not modal and is handled after it. Selector changes are broadcast from
// the message loop, so tests pump or flush before they look. The selector tests pair a listener
// with an undo host to see whether a step ends after its last colour was heard.
class PickerOwner : public SxColorPickerCallback, public SxControlChangedCallback
{
public:
    void colourPicked(SxColorPicker*, std::uint32_t colour) override
    {
        reported.add(colour);
        // Samples the bound colour at the time of the report: a write made afterwards would leave
        // the old value here. 0 stands for no bound colour.
        boundWhenTold.add(bound != nullptr ? *bound : 0u);
    }
    void controlChanged(juce::Component* control) override { changed.add(control); }

    // Watched, not owned. PickerScene points it at the same variable as the picker, so both look
    // at one colour.
    std::uint32_t* bound = nullptr;
    juce::Array<std::uint32_t> reported;
    juce::Array<std::uint32_t> boundWhenTold;
    juce::Array<juce::Component*> changed;
};

// A step of runLater: `run` once `ready` holds (at once when it is empty).
struct LaterStep
{
    std::function<void()> run;
    // Asked again at each poll until it holds, so it should only look and change nothing.
    std::function<bool()> ready;
};

// Runs `steps` one after another from the message loop, at least 60 ms apart and each only when it
// is ready (polled, at most 20 s): they run inside the picker's nested modal loop while the click
// that opened it is still being handled. Waiting on readiness keeps a loaded machine from running a
// step before the pop-over is up or before the previous step's report arrived.
void runLater(std::vector<LaterStep> steps)
{
    // The steps, the index and the deadline live on the heap because this function returns before
    // the first step runs; the timer callbacks share them.
    auto shared = std::make_shared<std::vector<LaterStep>>(std::move(steps));
    auto index = std::make_shared<size_t>(0);
    auto deadline = std::make_shared<juce::uint32>(0);
    // The function captures its own pointer, which keeps it alive between timer calls. That is a
    // reference cycle, so it has to be cleared at the end.
    auto next = std::make_shared<std::function<void()>>();
    *next = [shared, index, deadline, next]
    {
        if (*index >= shared->size())
        {
            *next = nullptr; // break the cycle
            return;
        }
        auto& step = (*shared)[*index];
        const auto now = juce::Time::getMillisecondCounter();
        // Zero means that the clock for this step has not started. It starts at the first poll and
        // is cleared when the step runs, so each step gets its own 20 s.
        if (*deadline == 0)
            *deadline = now + 20000;
        // Past the deadline the step runs although it is not ready. A closing step that was left
        // out would keep the click waiting in the modal loop for good; this way the loop ends and
        // the checks fail instead.
        const bool ready = !step.ready || step.ready() || now > *deadline;
        if (ready)
        {
            ++*index;
            *deadline = 0;
            step.run();
        }
        // 60 ms after a step that ran, 20 ms between polls. The timer is set only after run() has
        // returned, so two steps never overlap, even if one of them runs the message loop.
        juce::Timer::callAfterDelay(ready ? 60 : 20,
                                    [next]
                                    {
                                        if (*next)
                                            (*next)();
                                    });
    };
    // Delayed as well, so that runLater() returns first and the test can go on to the click that
    // opens the box.
    juce::Timer::callAfterDelay(60, [next] { (*next)(); });
}

// For steps without a condition. Each gets an empty ready, which counts as ready at once, so only
// the 60 ms pauses separate them.
void runLater(std::vector<std::function<void()>> steps)
{
    std::vector<LaterStep> plain;
    for (auto& step : steps)
        plain.push_back({std::move(step), {}});
    runLater(std::move(plain));
}

struct PickerScene
{
    explicit PickerScene(bool dialogMode, int width = 500, int height = 420)
        : window(width, height), host(window.root),
          picker("charcoalColorPicker", juce::Colours::white, juce::Colours::white, false, dialogMode)
    {
        // The effect control column's grey, for the pictures.
        background.mColour = juce::Colour(52, 52, 52);
        window.root.addAndMakeVisible(background);
        background.setBounds(window.root.getLocalBounds());
        window.root.addAndMakeVisible(picker);
        // The swatch covers 40 to 62 in both directions, so the clicks at (50, 50) in the tests
        // land on it.
        picker.setBounds(40, 40, 23, 23);
        owner.bound = &bound;
        picker.setColourValue(&bound);
        picker.setColourPickerCallback(&owner);
        // Brings the bound colour into the swatch; the tests rely on it as the starting colour.
        picker.update();
    }
    // Declared before the picker that is bound to it, so it is destroyed after the picker.
    std::uint32_t bound = packed(10, 20, 30);
    TestWindow window;
    ColorComponent background;
    TestAppHost host;
    SxColorPicker picker;
    PickerOwner owner;
};
} // namespace

TEST(SxColorPicker, PlainPopOverWritesTheBoundColourBeforeTellingTheOwnerAndIsFreedWhenClosed)
{
    PickerScene scene(false);
    EXPECT_EQ(scene.picker.getColour(), packed(10, 20, 30));

    // Set inside the steps and checked after the click. A step that never ran leaves its flag
    // false, so its checks cannot be skipped unnoticed.
    bool wasModal = false, snapshotWritten = false;
    runLater({[&]
              {
                  auto* box = scene.picker.getCallOutBox();
                  // A failing ASSERT in a step leaves only this lambda; the test itself and the
                  // later steps go on.
                  ASSERT_NE(box, nullptr);
                  // With false, any place in the stack of modal components counts, not just the
                  // front one.
                  wasModal = box->isCurrentlyModal(false);
                  // The box holds the picker's own selector and not a copy, which is why the
                  // selector can still be asked after the box is gone.
                  EXPECT_EQ(&box->getContent(), &scene.picker.getColourSelector());
                  EXPECT_EQ(scene.picker.getColourSelector().getBounds().getWidth(), 300);
                  EXPECT_GE(box->getY(), scene.picker.getBottom()) << "the box opens below the swatch";
                  // Asynchronous, as with a real gesture: the picker hears of it from the message
                  // loop, in the pause before the next step.
                  scene.picker.getColourSelector().setCurrentColour(juce::Colour(200, 100, 50),
                                                                    juce::sendNotificationAsync);
              },
              [&]
              {
                  const auto image =
                      scene.window.root.createComponentSnapshot(scene.window.root.getLocalBounds(), true, 1.0f);
                  snapshotWritten = test_support::writeSnapshot(image, "widgets_colour_popover.png");
                  EXPECT_TRUE(test_support::matchesGolden(image, "widgets/colour_popover",
                                                          test_support::golden::textRendering));
                  // Handed straight to the box, so the test does not depend on which component has
                  // the keyboard focus.
                  scene.picker.getCallOutBox()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
              }});
    scene.window.click({50, 50});
    // The click returned only after the box had closed.
    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(snapshotWritten);
    EXPECT_EQ(scene.bound, packed(200, 100, 50));
    // One change gives one report. Closing this plain box adds none, unlike closing the narrow
    // dialog panel.
    ASSERT_EQ(scene.owner.reported.size(), 1);
    EXPECT_EQ(scene.owner.reported[0], packed(200, 100, 50));
    EXPECT_EQ(scene.owner.boundWhenTold[0], packed(200, 100, 50)) << "written before the owner heard of it";
    EXPECT_EQ(scene.picker.getCallOutBox(), nullptr) << "the dismissed box is freed";
    // The selector outlives the box, so it must have been taken out of it.
    EXPECT_EQ(scene.picker.getColourSelector().getParentComponent(), nullptr);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ(scene.picker.getShownColour(), juce::Colour(200, 100, 50));

    // A second opening works the same way with the same selector.
    runLater({[&] { scene.picker.getCallOutBox()->dismiss(); }});
    scene.window.click({50, 50});
    EXPECT_EQ(scene.picker.getCallOutBox(), nullptr);
}

TEST(SxColorPicker, UnboundPickerWithoutOwnerChangesOnlyItsSwatch)
{
    TestWindow window;
    TestAppHost host(window.root);
    SxColorPicker picker("p", juce::Colours::white, juce::Colours::white, false, false);
    window.root.addAndMakeVisible(picker);
    picker.setBounds(10, 10, 23, 23);
    // The pause between the two steps gives the asynchronous change time to reach the picker
    // before the box is dismissed.
    runLater({[&] { picker.getColourSelector().setCurrentColour(juce::Colours::red, juce::sendNotificationAsync); },
              [&] { picker.getCallOutBox()->dismiss(); }});
    window.click({20, 20});
    EXPECT_EQ(picker.getShownColour(), juce::Colours::red);
}

TEST(SxColorPicker, InactivePickerOpensNothingIgnoresSetColourAndIsDimGrey)
{
    PickerScene scene(false);
    scene.picker.setActive(false);
    scene.picker.setColour(packed(1, 2, 3));
    // Still the colour that update() loaded in the scene's constructor, so the call above was
    // ignored.
    EXPECT_EQ(scene.picker.getColour(), packed(10, 20, 30));
    // No closing step is queued, because an inactive picker opens nothing and the click returns at
    // once.
    scene.window.click({50, 50});
    EXPECT_EQ(scene.picker.getCallOutBox(), nullptr);
    const auto image = scene.picker.createComponentSnapshot(scene.picker.getLocalBounds(), false);
    // The swatch is 23 by 23, so (11, 11) is its centre. The next two checks walk in from the left
    // edge, one pixel per frame.
    EXPECT_EQ(image.getPixelAt(11, 11), juce::Colour(0xff696969));
    EXPECT_EQ(image.getPixelAt(0, 11), juce::Colours::white) << "white outer frame";
    EXPECT_EQ(image.getPixelAt(1, 11), juce::Colours::black) << "black inner frame";
}

TEST(SxColorPicker, ReportsAlphaOnlyWhenAllowed)
{
    PickerScene scene(false);
    // The fourth value slider is the one for alpha; its visibility follows setAlphaAllowed().
    EXPECT_FALSE(scene.picker.getColourSelector().getValueSliders()[3]->isVisible());
    scene.picker.setAlphaAllowed(false);
    EXPECT_FALSE(scene.picker.getColourSelector().getValueSliders()[3]->isVisible());

    scene.picker.setAlphaAllowed(true);
    EXPECT_TRUE(scene.picker.getColourSelector().getValueSliders()[3]->isVisible());
    // The box pointer is null until the click has opened it, so both the pointer and the modal
    // state are asked.
    const auto boxIsOpen = [&]
    {
        auto* box = scene.picker.getCallOutBox();
        return box != nullptr && box->isCurrentlyModal(false);
    };
    // The type is spelled out to choose the overload with conditions. The second change has to
    // wait for the first report: change messages are merged while one is pending, so two quick
    // changes could reach the picker as one and leave a single report.
    runLater(std::vector<LaterStep>{
        {[&]
         {
             scene.picker.getColourSelector().setCurrentColour(
                 juce::Colour((juce::uint8)1, (juce::uint8)2, (juce::uint8)3, (juce::uint8)128),
                 juce::sendNotificationAsync);
         },
         boxIsOpen},
        {[&]
         {
             scene.picker.setAlphaAllowed(false); // while open: the selector is kept
             scene.picker.getColourSelector().setCurrentColour(
                 juce::Colour((juce::uint8)4, (juce::uint8)5, (juce::uint8)6, (juce::uint8)64),
                 juce::sendNotificationAsync);
         },
         [&] { return scene.owner.reported.size() >= 1; }},
        {[&] { scene.picker.getCallOutBox()->dismiss(); }, [&] { return scene.owner.reported.size() >= 2; }}});
    scene.window.click({50, 50});
    ASSERT_EQ(scene.owner.reported.size(), 2);
    EXPECT_EQ(scene.owner.reported[0], packed(1, 2, 3, 128));
    EXPECT_EQ(scene.owner.reported[1], packed(4, 5, 6, 255)) << "not allowed: reported opaque";
    EXPECT_EQ(scene.bound, packed(4, 5, 6, 64)) << "the bound colour keeps the real alpha";
}

TEST(SxColorPicker, NarrowApplicationShowsTheDialogPanelWithDoneAndEscapeClosesIt)
{
    PickerScene scene(true, 320, 480);
    // Returns with the panel still open, since nothing is modal here. That is why this test needs
    // no queued steps.
    scene.window.click({50, 50});
    auto* panel = scene.picker.getDialogPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(scene.picker.isPanelInCallOut());
    EXPECT_EQ(scene.picker.getCallOutBox(), nullptr);
    EXPECT_EQ(panel->getParentComponent(), &scene.window.root);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 320, 480));
    EXPECT_EQ(panel->getTitle(), "Select Color");
    auto* done = scene.picker.getDoneButton();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isVisible());
    EXPECT_EQ(done->getName(), "sxAlertDoneButton");
    // Centred across the panel: (320 - 97) / 2 is 111 in whole pixels. The button's top lies at
    // 480 - 31 - 36 = 413.
    EXPECT_EQ(done->getBounds(), juce::Rectangle<int>(111, 480 - 31 - 36, 97, 31));
    // Leaves 15 free on either side (320 - 30 = 290) and ends at 45 + 340 = 385, above the button.
    EXPECT_EQ(scene.picker.getColourSelector().getBounds(), juce::Rectangle<int>(15, 45, 290, 340));
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);

    scene.picker.getColourSelector().setCurrentColour(juce::Colour(9, 8, 7), juce::sendNotificationAsync);
    // The change must be reported before Escape closes the panel, or the two reports counted below
    // could not be told apart.
    pumpUntil([&] { return !scene.owner.reported.isEmpty(); });
    // The picker is called in its role as key listener on the panel; true means that it used the
    // key.
    EXPECT_TRUE(scene.picker.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), panel));
    EXPECT_EQ(scene.picker.getDialogPanel(), nullptr);
    EXPECT_EQ(scene.picker.getDoneButton(), nullptr);
    EXPECT_EQ(scene.picker.getColourSelector().getParentComponent(), nullptr) << "the selector survives";
    ASSERT_EQ(scene.owner.reported.size(), 2) << "the change, then the closing";
    // The report made on closing repeats the last colour chosen.
    EXPECT_EQ(scene.owner.reported[1], packed(9, 8, 7));
    // The panel is gone and the key is not Escape, so it is left for others to handle.
    EXPECT_FALSE(scene.picker.keyPressed(juce::KeyPress('x'), nullptr));
}

TEST(SxColorPicker, WideApplicationShowsThePanelInACallOutBox)
{
    PickerScene scene(true, 1024, 700);
    bool checked = false, snapshotWritten = false;
    runLater({[&]
              {
                  auto* panel = scene.picker.getDialogPanel();
                  ASSERT_NE(panel, nullptr);
                  EXPECT_TRUE(scene.picker.isPanelInCallOut());
                  // The box decides where the panel sits, so the origin is stripped and only the
                  // size is compared.
                  EXPECT_EQ(panel->getBounds().withZeroOrigin(), juce::Rectangle<int>(320, 405));
                  ASSERT_NE(scene.picker.getCallOutBox(), nullptr);
                  EXPECT_EQ(panel->getParentComponent(), scene.picker.getCallOutBox());
                  EXPECT_FALSE(scene.picker.getDoneButton()->isVisible());
                  EXPECT_TRUE(scene.picker.getCallOutBox()->isCurrentlyModal(false));
                  // Set last, so it stays false if an ASSERT above left the step early.
                  checked = true;
              },
              [&]
              {
                  snapshotWritten = test_support::writeSnapshot(
                      scene.window.root.createComponentSnapshot({0, 0, 460, 560}, true, 2.0f),
                      "widgets_colour_dialog_popover.png");
                  scene.picker.getCallOutBox()->dismiss();
              }});
    scene.window.click({50, 50});
    EXPECT_TRUE(checked);
    EXPECT_TRUE(snapshotWritten);
    EXPECT_EQ(scene.picker.getCallOutBox(), nullptr);
    EXPECT_EQ(scene.picker.getDialogPanel(), nullptr);
    EXPECT_EQ(scene.picker.getColourSelector().getParentComponent(), nullptr);
    // No colour was changed here, so any entry would have come from closing the box.
    EXPECT_TRUE(scene.owner.reported.isEmpty()) << "closing reports only with notify-on-close";
}

TEST(SxLabelColorPicker, WritesAndReportsOnlyADifferentColour)
{
    std::uint32_t bound = packed(81, 196, 212);
    PickerOwner owner;
    juce::Component parent;
    // Sized before the rows are added, because they take their width from the parent. There is no
    // window in this test, as the picks are called directly.
    parent.setSize(256, 100);
    SxLabelColorPicker row("mediaColorPicker", "Media Color", &bound, false, false);
    parent.addAndMakeVisible(row);
    row.setControlChangedCallback(&owner);
    EXPECT_EQ(row.getHeight(), 35);
    EXPECT_EQ(row.getColourPicker().getName(), "mediaColorPickerColor");
    // 232 + 23 = 255, so the swatch stops one pixel short of the right edge, as the large one
    // below does with 205 + 50.
    EXPECT_EQ(row.getColourPicker().getBounds(), juce::Rectangle<int>(232, 0, 23, 23));
    EXPECT_EQ(row.getColourPicker().getColour(), bound);

    // Picking the colour that is already bound counts as no change, so the owner is not bothered.
    row.colourPicked(&row.getColourPicker(), bound);
    EXPECT_TRUE(owner.changed.isEmpty());

    row.colourPicked(&row.getColourPicker(), packed(1, 2, 3));
    EXPECT_EQ(bound, packed(1, 2, 3));
    ASSERT_EQ(owner.changed.size(), 1);
    EXPECT_EQ(owner.changed[0], &row);
    EXPECT_EQ(row.getColourPicker().getColour(), packed(1, 2, 3));

    // Unbound: nothing is written and nobody is told.
    row.setColourPointer(nullptr);
    row.colourPicked(&row.getColourPicker(), packed(4, 5, 6));
    row.update();
    EXPECT_EQ(owner.changed.size(), 1);

    SxLabelColorPicker large("backgroundColorChip", "Background Color", &bound, true, false);
    parent.addAndMakeVisible(large);
    EXPECT_EQ(large.getHeight(), 60);
    EXPECT_EQ(large.getColourPicker().getBounds(), juce::Rectangle<int>(205, 10, 50, 50));

    SxColorPickerStandAlone alone("alone", "unused", &bound, false);
    parent.addAndMakeVisible(alone);
    alone.setControlChangedCallback(&owner);
    EXPECT_EQ(alone.getColourPicker().getBounds(), parent.getLocalBounds());
    alone.colourPicked(&alone.getColourPicker(), packed(7, 7, 7));
    EXPECT_EQ(bound, packed(7, 7, 7));
    // One report from the first row and one from the stand-alone picker; the unbound pick in
    // between added nothing.
    EXPECT_EQ(owner.changed.size(), 2);
}

TEST(SxLabelColorPicker, AnOwnerMayDeleteTheRowWhenTold)
{
    class Deleter : public SxControlChangedCallback
    {
    public:
        // Destroys the row while its colourPicked() is still running, so that method must not
        // touch the row again after it has reported.
        void controlChanged(juce::Component*) override { row.reset(); }
        std::unique_ptr<juce::Component> row;
    };
    std::uint32_t bound = packed(1, 1, 1);
    for (int kind = 0; kind < 2; ++kind)
    {
        Deleter owner;
        // Lets both kinds of row share the call below. It does not own the row and dangles once
        // that call has returned.
        SxColorPickerCallback* callback = nullptr;
        if (kind == 0)
        {
            auto row = std::make_unique<SxLabelColorPicker>("row", "Row", &bound, false, false);
            row->setControlChangedCallback(&owner);
            // Taken before the move below, after which the local pointer is null.
            callback = row.get();
            owner.row = std::move(row);
        }
        else
        {
            auto row = std::make_unique<SxColorPickerStandAlone>("alone", "unused", &bound, false);
            row->setControlChangedCallback(&owner);
            callback = row.get();
            owner.row = std::move(row);
        }
        // Both passes share the field, so it is put back: after the first pass it already holds
        // the colour picked below, and the last check would prove nothing.
        bound = packed(1, 1, 1);
        // No picker is passed, so the rows have to work from the colour alone.
        callback->colourPicked(nullptr, packed(2, 2, 2));
        EXPECT_EQ(owner.row, nullptr) << kind;
        // The field belongs to the test, so it can be read although the row is gone.
        EXPECT_EQ(bound, packed(2, 2, 2)) << kind;
    }
}

//==============================================================================
namespace
{
/** Hears the selector as the picker does, through the settings gate. */
class HeardColours : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override
    {
        // Read at once and copied, because the gate may run the lambda later, when the selector
        // has moved on or is gone. The cast holds because this listener is only added to an
        // SxColorSelector.
        const auto colour = static_cast<SxColorSelector*>(source)->getCurrentColour();
        // While the gate is closed the entry waits until it opens, so heard shows what has really
        // been applied and not just what was broadcast. This object must still exist by then.
        SxSettingsGate::hold([this, colour] { heard.add(colour); });
    }
    juce::Array<juce::Colour> heard;
};

/** Hands out undo tokens and notes, as each goes, the last colour the listener had heard by then. */
class UndoCountingHost : public TestAppHost
{
public:
    UndoCountingHost(juce::Component& app, const HeardColours& heardColours) : TestAppHost(app), colours(heardColours)
    {
    }
    std::shared_ptr<void> gatherUndoSnapshots() override
    {
        ++taken;
        // The value in the token means nothing. What counts is the deleter, which runs when the
        // last holder lets go and so marks the end of the undo step.
        return std::shared_ptr<int>(new int(0),
                                    [this](int* token)
                                    {
                                        delete token;
                                        // Notes how far the listener had got at that moment. A
                                        // token dropped too early would record an older colour, or
                                        // the default one if nothing had been heard.
                                        endedAfter.add(colours.heard.isEmpty() ? juce::Colour()
                                                                               : colours.heard.getLast());
                                    });
    }
    // Each token adds one entry to endedAfter when it goes, so a surplus in taken means that one
    // is still held.
    bool gathering() const { return taken > endedAfter.size(); }

    // Refers to the scene's listener, which therefore has to be declared before the host and
    // outlive it.
    const HeardColours& colours;
    int taken = 0;
    juce::Array<juce::Colour> endedAfter;
};

struct SelectorScene
{
    SelectorScene() : window(320, 320), host(window.root, colours)
    {
        window.root.addAndMakeVisible(*selector);
        selector->setBounds(0, 0, 300, 300);
        // Set silently and before the listener is added, so the starting colour is never among
        // those heard.
        selector->setCurrentColour(juce::Colour(200, 60, 60), juce::dontSendNotification);
        selector->addChangeListener(&colours);
    }
    /** The colour field (0) or the hue strip (1): the tall parts, the field the wider. */
    juce::Rectangle<int> part(int which) const
    {
        juce::Array<juce::Rectangle<int>> tall;
        // The field and the strip are internal parts of the selector, so they are found by shape:
        // children that are not sliders and are taller than 100.
        for (auto* child : selector->getChildren())
            if (dynamic_cast<juce::Slider*>(child) == nullptr && child->getHeight() > 100)
                tall.add(child->getBounds());
        // An empty rectangle says that the two parts could not be told apart; the gesture test
        // stops on it.
        if (tall.size() != 2)
            return {};
        const bool firstWider = tall[0].getWidth() > tall[1].getWidth();
        // Works for either child order: if the strip comes first, 0 picks the second entry and 1
        // the first.
        return tall[which == 0 ? (firstWider ? 0 : 1) : (firstWider ? 1 : 0)];
    }
    juce::Point<float> at(juce::Rectangle<int> area, float fx, float fy) const
    {
        // Turns fractions of a part into a point in the window. In an area at (10, 20) of size 200
        // by 100, (0.5, 0.5) gives (110, 70) in the selector, which is then converted to the
        // root's coordinates.
        return window.root.getLocalPoint(selector.get(), area.getRelativePoint(fx, fy)).toFloat();
    }

    HeardColours colours;
    TestWindow window;
    UndoCountingHost host;
    // Declared last and so destroyed first: a token it still holds writes to the host and reads
    // the heard colours as it goes.
    std::unique_ptr<SxColorSelector> selector = std::make_unique<SxColorSelector>(plainSelectorFlags, 4, 7);

    static constexpr int plainSelectorFlags = juce::ColourSelector::showColourAtTop |
                                              juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;
};
} // namespace

TEST(SxColorSelector, ADragOrAClickIsOneUndoStepEndedOnceItsLastColourIsHeard)
{
    struct Case
    {
        const char* what;
        int part;                                  // 0 the field, 1 the hue strip, 2 the red slider
        std::vector<std::pair<float, float>> path; // the press, the moves; released at the last
    };
    const Case cases[] = {
        {"a drag across the colour field",
         0,
         {{0.2f, 0.2f}, {0.35f, 0.3f}, {0.5f, 0.45f}, {0.65f, 0.6f}, {0.8f, 0.7f}}},
        {"a drag along the hue strip", 1, {{0.5f, 0.1f}, {0.5f, 0.3f}, {0.5f, 0.5f}, {0.5f, 0.7f}}},
        {"a drag along a value slider", 2, {{0.4f, 0.5f}, {0.55f, 0.5f}, {0.7f, 0.5f}, {0.9f, 0.5f}}},
        {"a click in the colour field", 0, {{0.6f, 0.4f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, so the counts of tokens and colours start at zero.
        SelectorScene scene;
        const auto area = c.part < 2 ? scene.part(c.part) : scene.selector->getValueSliders()[0]->getBounds();
        ASSERT_FALSE(area.isEmpty());
        scene.window.press(scene.at(area, c.path[0].first, c.path[0].second));
        EXPECT_TRUE(scene.host.gathering()) << "the press takes the token";
        for (size_t i = 1; i < c.path.size(); ++i)
        {
            // Delivers the change from the previous point before the next move, so that changes do
            // not merge into one. The last move is deliberately left without a flush before the
            // release.
            test_support::flushMessages();
            scene.window.drag(scene.at(area, c.path[i].first, c.path[i].second));
        }
        // Counted before the release. A path of five points has four flushes by now, which deliver
        // the press and the first three moves.
        const int heardDuringDrag = scene.colours.heard.size();
        // Released before the last move's change was broadcast: it must still be in the step.
        scene.window.release(scene.at(area, c.path.back().first, c.path.back().second));
        test_support::flushMessages();
        pump(50);

        const auto last = scene.selector->getCurrentColour();
        // Makes sure that the gesture changed the colour at all; otherwise the checks below would
        // compare the starting colour with itself.
        EXPECT_NE(last, juce::Colour(200, 60, 60));
        ASSERT_FALSE(scene.colours.heard.isEmpty());
        EXPECT_EQ(scene.colours.heard.getLast(), last);
        // A click has a path of one point, so nothing was flushed before its release and there is
        // no live colour to ask for.
        if (c.path.size() > 2)
        {
            EXPECT_GE(heardDuringDrag, 2) << "the colour is heard live, during the drag";
        }
        // The moves take no further tokens: the one from the press covers the whole gesture.
        EXPECT_EQ(scene.host.taken, 1);
        ASSERT_EQ(scene.host.endedAfter.size(), 1) << "one step, ended by the release";
        // Ending the step straight at the release would record an earlier colour here, as the last
        // change had not been broadcast by then.
        EXPECT_EQ(scene.host.endedAfter[0], last) << "the step holds the last colour";
    }
}

TEST(SxColorSelector, TheStepWaitsForTheLastColourTheSettingsGateHolds)
{
    SelectorScene scene;
    const auto field = scene.part(0);
    scene.window.press(scene.at(field, 0.3f, 0.3f));
    // The colour from the press gets through while the gate is still open, so only the one from
    // the drag will be held back.
    test_support::flushMessages();
    // Keeps the gate closed for as long as it exists. It is held by pointer so that the test can
    // open the gate at a chosen moment.
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    scene.window.drag(scene.at(field, 0.7f, 0.6f));
    scene.window.release(scene.at(field, 0.7f, 0.6f));
    // The last colour is broadcast now, but the gate holds it back, so the token must be kept as
    // well.
    test_support::flushMessages();
    EXPECT_TRUE(scene.host.gathering()) << "a render reads the settings: the last colour is not written yet";
    // Opening the gate runs what it held within this call, so the result is checked without
    // pumping messages.
    closed.reset();
    ASSERT_EQ(scene.host.endedAfter.size(), 1);
    // The colour was applied first and the step ended after it; the other order would show the
    // colour from the press.
    EXPECT_EQ(scene.host.endedAfter[0], scene.selector->getCurrentColour());
}

TEST(SxColorSelector, AGestureWithoutItsReleaseEndsWithTheSelectorOrItsPlaceOnScreen)
{
    for (const bool deleted : {true, false})
    {
        SCOPED_TRACE(deleted ? "the selector deleted mid-drag" : "the selector taken off the screen mid-drag");
        SelectorScene scene;
        const auto field = scene.part(0);
        scene.window.press(scene.at(field, 0.3f, 0.3f));
        test_support::flushMessages();
        scene.window.drag(scene.at(field, 0.6f, 0.5f));
        test_support::flushMessages();
        ASSERT_TRUE(scene.host.gathering());
        // In both cases the mouse button is still down, so no release has told the selector that
        // the gesture is over.
        if (deleted)
            scene.selector.reset();
        else
            scene.window.root.removeChildComponent(scene.selector.get());
        // Checked without running the message loop: the token is let go within the deletion or the
        // removal itself.
        EXPECT_FALSE(scene.host.gathering());
        EXPECT_EQ(scene.host.endedAfter.size(), 1);
        // The late release must neither start nor end another step. After a deletion the selector
        // pointer is null and JUCE reads the point as a screen position, which does not matter, as
        // only the button going up counts.
        scene.window.release(scene.at(field, 0.6f, 0.5f));
        test_support::flushMessages();
        EXPECT_EQ(scene.host.taken, 1);
    }
}
