// Bound sliders: the bound field is written once, at mouse release, before listeners hear of it
// (while a render reads the fields, once it has ended); update() shows the field without telling
// anybody; text conversions; byte binding; row geometry.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxComponent.h"
#include "widgets/SxSettingsGate.h"
#include "widgets/SxSlider.h"

#include <gtest/gtest.h>

#include <vector>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
class ChangeLog : public juce::Slider::Listener
{
public:
    void sliderValueChanged(juce::Slider* slider) override { values.add(slider->getValue()); }
    juce::Array<double> values;
};

// A slider row in a window, bound to a float, with a listener registered like an owner does.
struct SliderScene
{
    SliderScene()
    {
        window.root.addAndMakeVisible(slider);
        slider.setBounds(0, 0, 305, 20); // the inner slider spans 300 pixels
        slider.setValuePointer(&bound);
        slider.addSliderListener(&log);
    }

    // The window position of a value on the inner slider's track.
    juce::Point<float> at(double value)
    {
        return {slider.getSlider()->getX() + slider.getSlider()->getPositionOfValue(value), 10.0f};
    }

    TestWindow window{400, 100};
    TestAppHost host{window.root};
    SxSlider slider{"strokeLength", nullptr};
    ChangeLog log;
    float bound = 0.2f;
};
} // namespace

TEST(SxSlider, StartsAtHalfWithTheKitsSettings)
{
    SxSlider slider("seedSlider", nullptr);
    auto& inner = *slider.getSlider();
    EXPECT_EQ(inner.getValue(), 0.5);
    EXPECT_EQ(inner.getTextFromValue(inner.getValue()), "50");
    EXPECT_EQ(inner.getName(), "seedSlider");
    EXPECT_EQ(inner.getRange(), juce::Range<double>(0.0, 1.0));
    EXPECT_EQ(inner.getInterval(), 0.01);
    EXPECT_EQ(inner.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(inner.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ(&inner.getLookAndFeel(), getSharedSliderLookAndFeel());
    EXPECT_FALSE(inner.isScrollWheelEnabled());
}

TEST(SxSlider, DraggingWritesTheBoundFloatOnceAtReleaseBeforeListenersHear)
{
    SliderScene scene;
    scene.slider.update();
    ASSERT_NEAR(scene.slider.getSlider()->getValue(), 0.2, 1e-6);

    scene.window.press(scene.at(0.2));
    for (double v : {0.3, 0.45, 0.6, 0.7})
    {
        scene.window.drag(scene.at(v));
        EXPECT_EQ(scene.bound, 0.2f) << "nothing is written while dragging";
    }
    EXPECT_NEAR(scene.slider.getSlider()->getValue(), 0.7, 1e-9) << "the slider itself follows the mouse";
    pump(50);
    EXPECT_TRUE(scene.log.values.isEmpty());

    scene.window.release(scene.at(0.7));
    EXPECT_FLOAT_EQ(scene.bound, 0.7f) << "written at release, at once";
    EXPECT_TRUE(scene.log.values.isEmpty()) << "listeners hear of it afterwards";
    ASSERT_TRUE(pumpUntil([&] { return !scene.log.values.isEmpty(); }));
    pump(50);
    ASSERT_EQ(scene.log.values.size(), 1);
    EXPECT_NEAR(scene.log.values[0], 0.7, 1e-9);
}

TEST(SxSlider, ADragThatEndsWhereItStartedWritesNothing)
{
    SliderScene scene;
    scene.slider.update();
    scene.window.press(scene.at(0.2));
    scene.window.drag(scene.at(0.6));
    scene.window.drag(scene.at(0.2));
    scene.bound = 0.25f; // changed by the owner meanwhile: a write would overwrite it
    scene.window.release(scene.at(0.2));
    pump(100);
    EXPECT_EQ(scene.bound, 0.25f);
    EXPECT_TRUE(scene.log.values.isEmpty());
}

TEST(SxSlider, WhileTheGateIsClosedAReleaseMovesTheThumbAndReachesTheFieldWhenItOpens)
{
    SliderScene scene;
    scene.slider.update();
    int held = 0;
    auto closed = std::make_unique<SxSettingsGate::Closed>([&] { ++held; });

    scene.window.press(scene.at(0.2));
    scene.window.drag(scene.at(0.7));
    scene.window.release(scene.at(0.7));
    EXPECT_EQ(scene.bound, 0.2f) << "the render under way keeps reading the old value";
    EXPECT_NEAR(scene.slider.getSlider()->getValue(), 0.7, 1e-9) << "the thumb stays where it was let go";
    EXPECT_EQ(held, 1) << "the owner hears at once that a change waits";

    // A second release before the gate opens: the field gets the last value.
    scene.window.press(scene.at(0.7));
    scene.window.drag(scene.at(0.4));
    scene.window.release(scene.at(0.4));
    EXPECT_EQ(held, 2);
    closed.reset();
    EXPECT_FLOAT_EQ(scene.bound, 0.4f);
    EXPECT_FALSE(SxSettingsGate::isClosed());

    // Open, the write is at once again.
    scene.window.press(scene.at(0.4));
    scene.window.drag(scene.at(0.9));
    scene.window.release(scene.at(0.9));
    EXPECT_FLOAT_EQ(scene.bound, 0.9f);
    EXPECT_EQ(held, 2);
}

TEST(SxSettingsGate, HeldChangesRunInOrderUntilOneClosesTheGateAgain)
{
    std::vector<int> ran;
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    std::unique_ptr<SxSettingsGate::Closed> next;
    SxSettingsGate::hold([&] { ran.push_back(1); });
    SxSettingsGate::hold(
        [&]
        {
            ran.push_back(2);
            next = std::make_unique<SxSettingsGate::Closed>(); // the change started the next render
        });
    SxSettingsGate::hold([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty());

    closed.reset();
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "the third waits for the next render's end";
    EXPECT_TRUE(SxSettingsGate::isClosed());
    next.reset();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(SxSettingsGate::isClosed());
}

TEST(SxSettingsGate, AGuardReplacedByTheNextKeepsTheGateClosedBetweenThem)
{
    std::vector<int> ran;
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    SxSettingsGate::hold([&] { ran.push_back(1); });
    closed = std::make_unique<SxSettingsGate::Closed>();
    EXPECT_TRUE(ran.empty()) << "the new guard closed the gate before the old one went";
    EXPECT_TRUE(SxSettingsGate::isClosed());
    closed.reset();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_FALSE(SxSettingsGate::isClosed());
}

TEST(SxSlider, UpdateShowsTheFieldWithoutNotifyingAnybody)
{
    SliderScene scene;
    scene.bound = 0.83f;
    scene.slider.update();
    EXPECT_NEAR(scene.slider.getSlider()->getValue(), 0.83, 1e-6);
    pump(100);
    EXPECT_TRUE(scene.log.values.isEmpty());

    scene.bound = 7.0f; // outside the range: shown clamped, the field keeps its value
    scene.slider.update();
    EXPECT_EQ(scene.slider.getSlider()->getValue(), 1.0);
    EXPECT_EQ(scene.bound, 7.0f);
}

TEST(SxSliderBase, ConvertsValuesToText)
{
    struct Case
    {
        double minimum, maximum, value;
        const char* suffix;
        const char* text;
    } cases[] = {
        {0.0, 1.0, 0.5, "", "50"},   {0.0, 1.0, 0.125, "", "12"}, // ties go to the even neighbour
        {0.0, 1.0, 0.135, "", "14"}, {10.0, 250.0, 37.6, "", "38"},
        {0.0, 3.0, 2.0, "", "2"}, // a range of exactly 3 is not scaled
        {0.0, 2.99, 1.5, "", "150"}, {0.0, 1.0, 0.42, "%", "42%"},
    };
    for (const auto& c : cases)
    {
        SxSliderBase slider("s");
        slider.setRange(c.minimum, c.maximum);
        slider.setTextValueSuffix(c.suffix);
        EXPECT_EQ(slider.getTextFromValue(c.value), juce::String(c.text)) << c.value;
    }
}

TEST(SxSliderBase, ReadsTheLeadingNumberOfTypedText)
{
    struct Case
    {
        double maximum;
        const char* suffix;
        const char* text;
        double value;
    } cases[] = {
        {1.0, "%", "  +75%", 0.75}, {1.0, "%", "abc", 0.0},     {1.0, "%", "1,5", 0.01}, // the number ends at the comma
        {1.0, "%", "+ +20 %", 0.2}, // plus signs with blanks between them
        {1.0, "", "-30", -0.3},     {1.0, "%", "12.5%", 0.125}, {250.0, "", "  ++ 120px", 120.0}, {250.0, "", "", 0.0},
    };
    for (const auto& c : cases)
    {
        SxSliderBase slider("s");
        slider.setRange(0.0, c.maximum);
        slider.setTextValueSuffix(c.suffix);
        EXPECT_DOUBLE_EQ(slider.getValueFromText(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(SxSliderBase, WritesBoundBytesAndFloatsAsBound)
{
    SxSliderBase slider("opacity");
    slider.setRange(0.0, 255.0);
    float f = -1.0f;
    std::uint8_t byte = 0;

    slider.setByteValuePointer(&byte);
    slider.setValue(127.9, juce::sendNotificationSync);
    EXPECT_EQ(byte, 127) << "truncated, not rounded";

    // A float bound after the byte: both are written.
    slider.setValuePointer(&f);
    slider.setValue(200.0, juce::sendNotificationSync);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(f, 200.0f);

    // A byte bound after the float drops the float.
    std::uint8_t other = 0;
    slider.setByteValuePointer(&other);
    EXPECT_EQ(slider.getValuePointer(), nullptr);
    slider.setValue(12.0, juce::sendNotificationSync);
    EXPECT_EQ(other, 12);
    EXPECT_EQ(f, 200.0f);

    // Refreshing shows the byte and writes nothing.
    other = 99;
    slider.refreshFromBoundValue();
    EXPECT_EQ(slider.getValue(), 99.0);
    EXPECT_EQ(other, 99);

    // Unbound: a plain slider.
    SxSliderBase unbound("plain");
    unbound.setValue(0.3, juce::sendNotificationSync);
    unbound.refreshFromBoundValue();
    EXPECT_EQ(unbound.getValue(), 0.3);
}

TEST(SxLabelSlider, PlacesCaptionAndSliderAboveOrInline)
{
    juce::Component panel;
    panel.setSize(256, 200);

    SxLabelSlider above("brushSizeSlider", nullptr, "Brush Size", false);
    panel.addAndMakeVisible(above);
    EXPECT_EQ(above.getBounds(), juce::Rectangle<int>(0, 0, 256, 44));
    EXPECT_EQ(above.getSlider()->getBounds(), juce::Rectangle<int>(5, 14, 251, 26));
    EXPECT_EQ(above.getLabel()->getName(), "SxLabelSliderLabel");
    EXPECT_EQ(above.getLabel()->getBounds(), juce::Rectangle<int>(0, 0, 190, 23));
    bool clicks = true, childClicks = true;
    above.getLabel()->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "clicks pass through the caption";

    SxLabelSlider beside("seedSlider", nullptr, "Seed", true);
    panel.addAndMakeVisible(beside);
    const int textWidth = beside.getLabel()->getTextWidth();
    EXPECT_EQ(beside.getHeight(), 34);
    EXPECT_EQ(beside.getLabel()->getPosition(), juce::Point<int>(0, 5));
    EXPECT_EQ(beside.getSlider()->getBounds(), juce::Rectangle<int>(textWidth, 2, 256 - textWidth, 34));

    beside.setInlineCaption(false);
    EXPECT_EQ(beside.getHeight(), 34) << "the row keeps its height";
    EXPECT_EQ(beside.getSlider()->getBounds(), juce::Rectangle<int>(5, 20, 251, 14)) << "inside the low row";
    EXPECT_EQ(beside.getLabel()->getPosition(), juce::Point<int>(0, 0));
}

// The slider is only as high as its thumb needs, under the caption, so that it never reaches into
// the next row of a column (rows overlap by a few pixels) nor past a row lower than its own 44
// pixels (40 beside a link button); the track stays at the same height. A half-width row keeps
// its caption inside.
TEST(SxLabelSlider, ALowOrNarrowRowKeepsCaptionAndSliderInside)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> slider;
        int captionWidth;
    } cases[] = {
        {256, 44, {5, 14, 251, 26}, 190}, {224, 40, {5, 14, 219, 26}, 190}, {256, 36, {5, 18, 251, 18}, 190},
        {120, 44, {5, 14, 115, 26}, 120}, {256, 60, {5, 14, 251, 26}, 190},
    };
    SxLabelSlider row("colorEnhanceSlider", nullptr, "Color Enhance", false);
    sx::setPositioner(row, nullptr); // sized by its column, as a panel's rows are
    for (const auto& c : cases)
    {
        row.setSize(c.width, c.height);
        EXPECT_EQ(row.getSlider()->getBounds(), c.slider) << c.width << " x " << c.height;
        EXPECT_EQ(row.getSlider()->getBounds().getCentreY(), 27) << "the track stays put";
        EXPECT_EQ(row.getLabel()->getWidth(), c.captionWidth) << c.width << " x " << c.height;
    }
}
