// The press-reporting image button, the arrow caption button, the tool holder and the captioned
// combo box row.
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxFurtherButtons.h"
#include "widgets/SxInterfaceArt.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// The application component: records which control told it and the button's pressed state then.
class PressRecorder : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override
    {
        // The state is read during the call, so two "pressed" entries in a row mean two calls with
        // the button still down. A control of another type is noted as "released".
        auto* button = dynamic_cast<SxOriginalButton*>(control);
        told.add(button != nullptr && button->isPressed() ? "pressed" : "released");
    }
    juce::StringArray told;
};

// The button under test is given no callback of its own; it reaches the recorder through this
// host, which therefore has to exist before the first press.
class RecordingHost : public TestAppHost
{
public:
    using TestAppHost::TestAppHost;
    SxControlChangedCallback* getControlChangedCallback() override { return &recorder; }
    PressRecorder recorder;
};

// Paints the component and its children off screen over an opaque grey. Translucent pixels then
// blend with the same base each time, so two renderings can be compared pixel by pixel.
juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(52, 52, 52));
    component.paintEntireComponent(g, true);
    return image;
}
} // namespace

TEST(OriginalButton, ReportsPressReleaseAndLeavingWhilePressed)
{
    // Leaving the button while it is held gives a call of its own, so dragging out is told as
    // pressed, pressed again on leaving, then released. A disabled button tells nothing for either
    // gesture.
    const struct
    {
        const char* gesture;
        bool enabled;
        juce::StringArray told;
    } cases[] = {
        {"click", true, {"pressed", "released"}},
        {"drag out", true, {"pressed", "pressed", "released"}},
        {"click", false, {}},
        {"drag out", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.gesture) + (c.enabled ? " enabled" : " disabled"));
        TestWindow window;
        RecordingHost host(window.root);
        SxOriginalButton button("originalButton");
        EXPECT_EQ(button.getName(), "originalButton");
        juce::Image picture(juce::Image::ARGB, 40, 40, true);
        picture.clear(picture.getBounds(), juce::Colours::grey);
        // One picture serves all three button states, as only the calls matter in this test and
        // not the look.
        button.setImages(false, true, true, picture, 1.0f, {}, picture, 1.0f, {}, picture, 1.0f, {});
        window.root.addAndMakeVisible(button);
        button.setBounds(10, 10, 40, 40);
        button.setEnabled(c.enabled);

        // The button covers 10 to 50 in both directions, so this is its centre, while 200, 200
        // further down lies well outside it.
        window.press({30, 30});
        if (juce::String(c.gesture) == "drag out")
        {
            window.drag({200, 200});
            EXPECT_EQ(button.isPressed(), c.enabled) << "still pressed until the release";
            window.release({200, 200});
        }
        else
            window.release({30, 30});
        // Leaves time for a late or surplus call to arrive before the whole list is compared.
        pump(30);
        EXPECT_FALSE(button.isPressed());
        EXPECT_EQ(host.recorder.told, c.told);
    }
}

TEST(RightArrowButton, DrawsTheArrowPictureForItsStateOverTheCaptionButton)
{
    const auto arrow = getInterfaceArt("buttonArrowR");
    const auto arrowDown = getInterfaceArt("buttonArrowR-down");
    ASSERT_EQ(arrow.getBounds(), juce::Rectangle<int>(0, 0, 24, 28));
    // The 24 by 28 picture is shown at half size, 12 by 14. It ends 5 pixels before the right edge
    // (100 - 5 - 12 = 83) and is centred in the height ((30 - 14) / 2 = 8).
    EXPECT_EQ(SxRightArrowThreeImageButton::arrowArea(100, 30, arrow), juce::Rectangle<int>(83, 8, 12, 14));

    // Oracle: the plain caption button, then the expected arrow drawn where it belongs.
    const struct
    {
        bool enabled, selected;
        const juce::Image& expectedArrow;
        float opacity;
    } cases[] = {
        {true, false, arrow, 1.0f},
        {false, false, arrow, 0.5f},
        {true, true, arrowDown, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.enabled ? "enabled" : "disabled") + (c.selected ? " selected" : ""));
        SxRightArrowThreeImageButton button("nextButton", {});
        SxThreeImageButton plain("nextButton", {}, false);
        // Both buttons get the same size and state through their common base, so the arrow is the
        // only difference left between the two renderings.
        for (auto* b : {(SxThreeImageButton*)&button, &plain})
        {
            b->setSize(100, 30);
            b->setEnabled(c.enabled);
            b->mSelected = c.selected;
        }
        auto expected = render(plain);
        {
            juce::Graphics g(expected);
            // A disabled button shows the normal arrow at half strength; there is no separate
            // disabled picture in the cases.
            g.setOpacity(c.opacity);
            g.drawImage(c.expectedArrow, 83, 8, 12, 14, 0, 0, 24, 28);
        }
        const auto actual = render(button);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(actual.getPixelAt(x, y), expected.getPixelAt(x, y)) << x << "," << y;
        // An entirely transparent arrow would satisfy the pixel comparison above. Counting the
        // pixels that differ from the plain button, out of 12 * 14 = 168, proves that something is
        // really drawn.
        if (c.enabled && !c.selected)
        {
            int changed = 0;
            const auto base = render(plain);
            for (int y = 8; y < 22; ++y)
                for (int x = 83; x < 95; ++x)
                    changed += actual.getPixelAt(x, y) != base.getPixelAt(x, y) ? 1 : 0;
            EXPECT_GT(changed, 10) << "the arrow shows";
        }
    }

    // The caption is gold and ends clear of the arrow.
    TestWindow window(200, 60);
    SxRightArrowThreeImageButton captioned("nextButton", "Next");
    window.root.addAndMakeVisible(captioned);
    captioned.setBounds(10, 10, 100, 30);
    auto* label = captioned.getCaptionLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 88, 28));
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colour::fromFloatRGBA(0.95f, 0.81f, 0.3f, 1.0f));
    test_support::writeSnapshot(render(captioned), "widgets_right_arrow_button.png");
}

TEST(ToolHoldingComponent, PlacesOneOrTwoToolsOnTheDividerAndOwnsThem)
{
    TestWindow window(300, 100);
    juce::Component panel;
    window.root.addAndMakeVisible(panel);
    panel.setBounds(0, 0, 256, 100);

    {
        // Without a first tool: an empty component without layout; a second tool is dropped.
        auto second = std::make_unique<juce::Component>("second");
        // Watches the tool after its ownership has moved into the holder.
        juce::Component::SafePointer<juce::Component> secondTool(second.get());
        SxToolHoldingComponent empty("toolHolder", "Tools", nullptr, std::move(second));
        EXPECT_EQ(empty.getNumChildComponents(), 0);
        EXPECT_TRUE(empty.getBoundsExpression().isEmpty());
        EXPECT_EQ(empty.getDivider(), nullptr);
        // Checked while the holder is still alive, so the tool is deleted during construction and
        // not kept until the holder's destructor.
        EXPECT_EQ(secondTool.getComponent(), nullptr);
    }

    const struct
    {
        int tools;
        const char* divider;
        // Left edges within the 251 wide divider. One tool 50 wide is centred: (251 - 50) / 2 is
        // about 100. Two have their centres at 38.5% and 61% of the width, which gives about 71.6
        // and 128.1, so the first ends near 122, before the second begins.
        double lefts[2];
    } cases[] = {{1, "tool_divider_1", {100.0, 0.0}}, {2, "tool_divider_2or4", {251 * 0.385 - 25, 251 * 0.61 - 25}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tools);
        juce::Array<juce::Component::SafePointer<juce::Component>> tools;
        auto first = std::make_unique<juce::Component>("eraser");
        auto second = c.tools == 2 ? std::make_unique<juce::Component>("smudge") : nullptr;
        tools.add(first.get());
        if (second != nullptr)
            tools.add(second.get());
        auto holder =
            std::make_unique<SxToolHoldingComponent>("toolHolder", "Brush Tools", std::move(first), std::move(second));
        panel.addAndMakeVisible(*holder);
        // The test never sets bounds on the holder; it takes its place from the panel it was added
        // to, here the full width of 256.
        EXPECT_EQ(holder->getBounds(), juce::Rectangle<int>(0, 0, 256, 50));
        auto* divider = holder->getDivider();
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->getBounds(), juce::Rectangle<int>(5, 15, 251, 47));
        // Compares only the size of the picture with that of the expected art, not its pixels.
        EXPECT_TRUE(divider->getImage().getBounds() == getInterfaceArt(c.divider).getBounds());
        ASSERT_EQ(holder->getNumTools(), c.tools);
        for (int i = 0; i < c.tools; ++i)
        {
            auto* tool = holder->getTool(i);
            // The tools are children of the divider and not of the holder, so the positions
            // checked next are relative to the divider.
            EXPECT_EQ(tool->getParentComponent(), divider);
            // The computed edges are fractions while component positions are whole pixels, so one
            // pixel of rounding is allowed.
            EXPECT_NEAR(tool->getX(), c.lefts[i], 1.0);
            EXPECT_EQ(tool->getY(), 0);
            EXPECT_EQ(tool->getWidth(), 50);
            EXPECT_EQ(tool->getHeight(), 30);
        }
        holder.reset();
        for (auto& tool : tools)
            EXPECT_EQ(tool.getComponent(), nullptr) << "deleted with the holder";
    }
}

TEST(LabelComboBox, PassesChangesToItsCallbackAndNeedsNone)
{
    class ComboOwner : public SxComboBoxCallback
    {
    public:
        void comboBoxChanged(SxComboBox* box) override { told.add(box->getSelectedId()); }
        juce::Array<int> told;
    } owner;

    TestWindow window(300, 60);
    juce::Component panel;
    window.root.addAndMakeVisible(panel);
    panel.setBounds(0, 0, 256, 60);
    // The second pass runs the same steps with a null callback: the row has to work as before and
    // the owner must hear nothing.
    for (bool withCallback : {true, false})
    {
        SCOPED_TRACE(withCallback);
        owner.told.clear();
        SxLabelComboBox row("paperCombo", "Paper", withCallback ? &owner : nullptr, 200);
        panel.addAndMakeVisible(row);
        EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(0, 0, 256, 20));
        const int textWidth = row.getCaptionLabel().getTextWidth();
        EXPECT_EQ(row.getCaptionLabel().getBounds(), juce::Rectangle<int>(0, 1, 190, 23));
        // The box begins 5 pixels after the measured caption and fills the rest of the 256. The
        // text width depends on the font, so it is asked for and not written as a number.
        EXPECT_EQ(row.getComboBox().getBounds(), juce::Rectangle<int>(textWidth + 5, 0, 256 - textWidth - 5, 20));
        EXPECT_EQ(row.getComboBox().getMaxPopupHeight(), 200);

        row.addItem("Linen", 1);
        row.addItem("Kraft", 2);
        // Adding items selects none of them.
        EXPECT_EQ(row.getSelectedItemIndex(), -1);
        // The told lists add up over the steps: choosing 2 gives {2}, choosing 2 again adds
        // nothing, and choosing 1 gives {2, 1}.
        const struct
        {
            int id;
            juce::Array<int> told;
        } steps[] = {{2, {2}}, {2, {2}}, {1, {2, 1}}};
        for (const auto& step : steps)
        {
            // The owner is expected to hear of the change even though the call passes
            // dontSendNotification.
            row.setSelectedId(step.id, juce::dontSendNotification);
            // The box tells through a message: wait for it, then a little longer for any second one.
            const auto expected = withCallback ? step.told : juce::Array<int>();
            // For the repeated id, and for the pass without a callback, this holds at once; there
            // it is the pump after it that would bring out an unwanted call.
            pumpUntil([&] { return owner.told == expected; }, 10000);
            pump(50);
            EXPECT_EQ(owner.told, expected) << step.id;
        }
        // The last step chose id 1, which belongs to the item added first, so the index is 0 with
        // or without a callback.
        EXPECT_EQ(row.getSelectedItemIndex(), 0);
    }
}
