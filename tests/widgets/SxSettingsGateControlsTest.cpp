// Every control that writes a bound setting keeps the write, and the news of it, while a render on
// another thread reads the settings (the settings gate closed), and does both once the gate opens.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxColorPicker.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxOffsetControl.h"
#include "widgets/SxSettingsGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Logs the control passed to each call, so a test can check who was named and how often.
class ControlLog : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override { controls.add(control); }
    juce::Array<juce::Component*> controls;
};

/** Makes a change while the gate is closed: neither the bound setting nor the owner may see it
    until the gate opens, and then both do, the owner once. */
void expectHeldUntilTheGateOpens(const std::function<void()>& change, const std::function<bool()>& written,
                                 const ControlLog& log, juce::Component& control)
{
    // The gate stays closed for as long as this object lives. It is held by a pointer so that it
    // can be opened in the middle of the function.
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    change();
    EXPECT_FALSE(written()) << "the render under way reads the setting as it was";
    EXPECT_TRUE(log.controls.isEmpty()) << "the owner hears of it only when the render has ended";
    // Opens the gate. No message loop runs between here and the checks, so the held write and the
    // call to the owner must both happen inside this reset.
    closed.reset();
    EXPECT_TRUE(written());
    // Comparing the whole list checks two things at once: the owner was told exactly once, and it
    // was given the right control.
    EXPECT_EQ(log.controls, juce::Array<juce::Component*>({&control}));
}
} // namespace

TEST(SxSettingsGate, EveryBoundControlWritesAndTellsOnlyOnceTheGateOpens)
{
    TestWindow window(300, 300);
    TestAppHost host(window.root);
    {
        SCOPED_TRACE("a segment row");
        int style = 0;
        ControlLog log;
        SxLabelSegmentController row("drawTypeSegmentController", "Style", &style, false, false);
        row.setControlChangedCallback(&log);
        row.addSegments("Fill", 1);
        row.addSegments("Detail", 1);
        // The segments have to be added before the row is built from them.
        row.buildSegments();
        // Reports the second segment directly, with no button, and the row must then write its
        // index, 1, into style.
        expectHeldUntilTheGateOpens([&] { row.segmentChanged(1, nullptr); }, [&] { return style == 1; }, log, row);
    }
    {
        SCOPED_TRACE("a colour row with a caption");
        std::uint32_t colour = 0xff000000;
        ControlLog log;
        SxLabelColorPicker row("mediaColor", "Colour", &colour, false, false);
        row.setControlChangedCallback(&log);
        // The handler is called directly with a null picker, so only the colour carries
        // information here.
        expectHeldUntilTheGateOpens([&] { row.colourPicked(nullptr, 0xff336699); },
                                    [&] { return colour == 0xff336699; }, log, row);
    }
    {
        SCOPED_TRACE("a colour picker alone");
        std::uint32_t colour = 0xff000000;
        ControlLog log;
        SxColorPickerStandAlone picker("paperColor", "", &colour, false);
        picker.setControlChangedCallback(&log);
        expectHeldUntilTheGateOpens([&] { picker.colourPicked(nullptr, 0xff996633); },
                                    [&] { return colour == 0xff996633; }, log, picker);
    }
    {
        SCOPED_TRACE("the direction pad, by the mouse");
        // Both values start at 0.3, which differs from the results expected below, so a write that
        // does not happen cannot pass unseen.
        float angle = 0.3f;
        float distance = 0.3f;
        ControlLog log;
        SxOffsetControl pad("directionSlider");
        window.root.addAndMakeVisible(pad);
        pad.setBounds(100, 100, 54, 54);
        pad.mLockToRim = true;
        pad.setAngleValue(&angle);
        pad.setDistanceValue(&distance);
        pad.setControlChangedCallback(&log);
        expectHeldUntilTheGateOpens(
            [&]
            {
                // The pad is 54 wide and starts at 100, so its centre is at 127, 127 and this
                // press is 8 pixels to the right of it. That gives an angle of 0, and the lock to
                // the rim makes the distance 1 however near the centre the press is.
                window.press({135.0f, 127.0f});
                // Press and release both happen while the gate is closed, and the owner must still
                // hear of them only once.
                window.release({135.0f, 127.0f});
            },
            [&] { return std::abs(angle) < 1e-5f && std::abs(distance - 1.0f) < 1e-5f; }, log, pad);
    }
}

TEST(SxSettingsGate, AControlDeletedBeforeTheGateOpensWritesNothing)
{
    int style = 0;
    ControlLog log;
    // Held by a pointer so the control can be deleted while its change is still waiting.
    auto row = std::make_unique<SxLabelSegmentController>("drawTypeSegmentController", "Style", &style, false, false);
    row->setControlChangedCallback(&log);
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    row->segmentChanged(1, nullptr);
    // The order matters: the control goes first and the gate opens after it. The waiting change
    // must be dropped with its control, because running it would reach into a deleted object.
    row.reset();
    closed.reset();
    EXPECT_EQ(style, 0);
    EXPECT_TRUE(log.controls.isEmpty());
}
