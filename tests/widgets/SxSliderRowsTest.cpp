// The further slider rows: where their parts go, their ranges, what enabling touches, and what
// their chips and buttons tell the owner.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxSliderRows.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Keeps the senders in order of arrival, repeats included. Tests compare the whole list, so a
// missing, extra or swapped call fails.
class SliderRowsOwner : public SxControlChangedCallback, public juce::Slider::Listener
{
public:
    void controlChanged(juce::Component* control) override { told.add(control); }
    void sliderValueChanged(juce::Slider* slider) override { moved.add(slider); }
    juce::Array<juce::Component*> told;
    juce::Array<juce::Slider*> moved;
};

// Rows are added to the background without handing over ownership. Tests declare them after the
// Panel, so they are destroyed first and take themselves out of their parent.
struct Panel
{
    explicit Panel(int width = 300, int height = 400) : window(width, height), host(window.root)
    {
        background.mColour = juce::Colour(52, 52, 52);
        window.root.addAndMakeVisible(background);
        background.setBounds(window.root.getLocalBounds());
    }
    // Gives the point in root coordinates, which is what the window's click() is called with. Call
    // it after the row has its final place.
    juce::Point<float> centreOf(juce::Component& c)
    {
        return window.root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }
    // The host is constructed from window.root, so the window has to stay declared before it.
    TestWindow window;
    TestAppHost host;
    ColorComponent background;
};
} // namespace

TEST(SxNegativeToOneLabelSlider, StartsAtZeroAndShowsPerCent)
{
    Panel panel;
    SxNegativeToOneLabelSlider row("balance", nullptr, "Cool", "Warm");
    panel.background.addAndMakeVisible(row);
    auto& slider = *row.getSlider();
    EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(0, 0, 295, 44));
    EXPECT_EQ(slider.getMinimum(), -1.0);
    EXPECT_EQ(slider.getMaximum(), 1.0);
    EXPECT_EQ(slider.getValue(), 0.0);
    EXPECT_EQ(slider.getTextFromValue(slider.getValue()), "0");
    // The text is the value times 100: -1.0 shows as -100, and the middle as 0.
    EXPECT_EQ(slider.getTextFromValue(-1.0), "-100");
    EXPECT_EQ(slider.getComponentID(), "sliderControlComponent");
    // The slider reaches the row's right edge (5 + 290 = 295) and its bottom (10 + 34 = 44).
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(5, 10, 290, 34));
    EXPECT_EQ(row.getSecondLabel().getX(), 295 - 53);
    // The mark sits at the middle, behind the slider so that the thumb draws over it.
    auto& mark = row.getCentreMark();
    // 147.5 - 1 + 3 = 149.5. The position is a whole number, so the tolerance of 1.0 lets it be
    // 149 or 150.
    EXPECT_NEAR(mark.getX(), 295 / 2.0 - 1 + 3, 1.0);
    // x was checked above and is taken out of the comparison here. The mark ends at 26 + 18 = 44,
    // the row's bottom.
    EXPECT_EQ(mark.getBounds().withX(0), juce::Rectangle<int>(0, 26, 2, 18));
    EXPECT_LT(row.getIndexOfChildComponent(&mark), row.getIndexOfChildComponent(&slider));
    EXPECT_EQ(mark.getImage().getWidth(), 2);
    EXPECT_EQ(mark.getImage().getHeight(), 35);
}

TEST(SxLabelThreeSliders, EachCaptionEndsUpFivePixelsLeftOfItsSlider)
{
    // 421 and 256 do not divide by 3, so the whole-number division in the expected positions
    // matters.
    for (int width : {300, 421, 256})
    {
        SCOPED_TRACE(width);
        Panel panel(width);
        SxLabelThreeSliders row("three", nullptr, "Low", "Mid", "High");
        panel.background.addAndMakeVisible(row);
        EXPECT_EQ(row.getHeight(), 44);
        const std::pair<juce::Label*, juce::Slider*> pairs[] = {{&row.getLabel(), row.getSlider()},
                                                                {&row.getSecondLabel(), &row.getSecondSlider()},
                                                                {&row.getThirdLabel(), &row.getThirdSlider()}};
        for (auto [label, slider] : pairs)
        {
            EXPECT_EQ(label->getX(), slider->getX() - 5) << label->getName();
            // Wider than a third of any width tried here, so neighbouring captions overlap in
            // their bounds.
            EXPECT_EQ(label->getWidth(), 190);
        }
        EXPECT_EQ(row.getSlider()->getX(), 5);
        EXPECT_EQ(row.getSecondSlider().getX(), 5 + width / 3);
        // Divides first, then doubles, and adds no 5 as the second slider does. At width 421 the
        // three sliders start at 5, 145 and 280, and their captions at 0, 140 and 275.
        EXPECT_EQ(row.getThirdSlider().getX(), width / 3 * 2);
    }
}

TEST(SxSliderRows, EnablingTouchesTheSlidersEachRowOwns)
{
    Panel panel;
    SxRGBSlider rgb("filter", nullptr, "unused", false);
    SxLabelThreeSliders three("three", nullptr, "A", "B", "C");
    SxLabelTwoSliders two("two", nullptr, "A", "B");
    // The casts give the list one element type; with three different pointer types it could not be
    // deduced.
    for (auto* row : {(juce::Component*)&rgb, (juce::Component*)&three, (juce::Component*)&two})
        panel.background.addAndMakeVisible(row);

    // In this row the call reaches just the red slider, the one getSlider() returns. An owner who
    // wants the whole row off must disable green and blue separately.
    rgb.setSliderEnabled(false);
    EXPECT_FALSE(rgb.getSlider()->isEnabled()) << "red";
    EXPECT_TRUE(rgb.getGreenSlider().isEnabled());
    EXPECT_TRUE(rgb.getBlueSlider().isEnabled());

    three.setSliderEnabled(false);
    EXPECT_FALSE(three.getSlider()->isEnabled());
    EXPECT_FALSE(three.getSecondSlider().isEnabled());
    EXPECT_FALSE(three.getThirdSlider().isEnabled());
    three.setSliderEnabled(true);
    EXPECT_TRUE(three.getThirdSlider().isEnabled());

    two.setSliderEnabled(false);
    EXPECT_FALSE(two.getSlider()->isEnabled());
    EXPECT_FALSE(two.getSecondSlider().isEnabled());
}

TEST(SxSliderRows, BoundValuesAndTheOwnersListenerReachEverySlider)
{
    Panel panel;
    // The rows keep pointers to these floats, so they are declared first and outlive the rows.
    float red = 0.1f, green = 0.2f, blue = 0.3f, second = 0.4f, third = 0.6f;
    SxRGBSlider rgb("filter", nullptr, "unused", true);
    SxLabelThreeSliders three("three", nullptr, "A", "B", "C");
    panel.background.addAndMakeVisible(rgb);
    panel.background.addAndMakeVisible(three);
    rgb.setRedValuePointer(&red);
    rgb.setGreenValuePointer(&green);
    rgb.setBlueValuePointer(&blue);
    rgb.update();
    // A tolerance is needed because 0.1f widened to double is not exactly 0.1.
    EXPECT_NEAR(rgb.getSlider()->getValue(), 0.1, 1e-6);
    EXPECT_NEAR(rgb.getGreenSlider().getValue(), 0.2, 1e-6);
    EXPECT_NEAR(rgb.getBlueSlider().getValue(), 0.3, 1e-6);
    // The same field as the first row's red. Two rows may show one value, and each takes it over
    // in its own update().
    three.setValuePointer(&red);
    three.setSecondValuePointer(&second);
    three.setThirdValuePointer(&third);
    three.update();
    EXPECT_NEAR(three.getThirdSlider().getValue(), 0.6, 1e-6);

    SliderRowsOwner owner;
    three.addSliderListener(&owner);
    // A null listener is accepted and adds nothing, so the owner still hears each change once.
    three.addSliderListener(nullptr);
    // The synchronous notification calls the listeners before setValue() returns, so the checks
    // need no message loop.
    three.getThirdSlider().setValue(0.9, juce::sendNotificationSync);
    EXPECT_NEAR(third, 0.9f, 1e-6) << "the bound field is written before the listeners hear";
    three.getSecondSlider().setValue(0.7, juce::sendNotificationSync);
    // Third before second, in the order the values were set and not the order of the sliders in
    // the row.
    EXPECT_EQ(owner.moved, (juce::Array<juce::Slider*>{&three.getThirdSlider(), &three.getSecondSlider()}));

    // The compact row's captions and tool-tips.
    EXPECT_EQ(rgb.getRedLabel().getText(), "R");
    EXPECT_EQ(rgb.getRedLabel().getWidth(), 20);
    // With a width of 20 and a start 15 to the left, the letter's label reaches 5 pixels into the
    // slider's bounds.
    EXPECT_EQ(rgb.getRedLabel().getX(), rgb.getSlider()->getX() - 15);
    // The gap of 30 between the sliders leaves room for the next letter.
    EXPECT_EQ(rgb.getGreenSlider().getX(), rgb.getSlider()->getRight() + 30);
    // The part's name is the row's name with the colour added, so renaming the row renames this
    // slider too.
    EXPECT_EQ(rgb.getGreenSlider().getName(), "filterGreen");
    EXPECT_EQ(rgb.getBlueSlider().getTooltip(), "Blue Filter Strength.");
}

TEST(SxSliderRows, ChipAndButtonClicksReachTheOwnerWithTheClickedControl)
{
    Panel panel;
    SxBlackAndWhiteButtonSlider chips("tone", nullptr, "Tone");
    SxLabelSliderButton button("amount", nullptr, "Amount", "Go");
    panel.background.addAndMakeVisible(chips);
    panel.background.addAndMakeVisible(button);
    // Moves the second row below the chips. It was added later and lies on top, so left at the
    // same place it could take their clicks.
    button.setTopLeftPosition(0, 60);
    SliderRowsOwner owner;
    chips.setControlChangedCallback(&owner);
    button.setControlChangedCallback(&owner);

    ASSERT_NE(chips.getBlackButton(), nullptr);
    EXPECT_EQ(chips.getBlackButton()->getName(), "toneblack");
    // White spans 206 to 250 and black 255 to 299, which leaves 5 pixels between them and 1 at the
    // right edge.
    EXPECT_EQ(chips.getWhiteButton()->getBounds(), juce::Rectangle<int>(300 - 94, 12, 44, 23));
    EXPECT_EQ(chips.getBlackButton()->getBounds(), juce::Rectangle<int>(300 - 45, 12, 44, 23));
    panel.window.click(panel.centreOf(*chips.getBlackButton()));
    panel.window.click(panel.centreOf(button.getButton()));
    // Compares pointers: the owner is told which control inside the row was clicked, not which
    // row.
    EXPECT_EQ(owner.told, (juce::Array<juce::Component*>{chips.getBlackButton(), &button.getButton()}));
    EXPECT_EQ(button.getButton().getName(), "amountButton");
    EXPECT_EQ(button.getSlider()->getX(), 80);
    EXPECT_EQ(button.getHeight(), 23);

    // Without a caption the chips are not built.
    SxBlackAndWhiteButtonSlider bare("bare", nullptr, "");
    // An owner must therefore test both pointers before using the chips.
    EXPECT_EQ(bare.getBlackButton(), nullptr);
    EXPECT_EQ(bare.getWhiteButton(), nullptr);
}

TEST(SxSliderRows, TheHueRowKeepsItsLookWhenEnabledAndHandsItBackWhenDeleted)
{
    Panel panel;
    // Held by pointer so that the test can delete the row while the panel lives on.
    auto hue = std::make_unique<SxHueSelectionSlider>("hue", nullptr, "Hue");
    panel.background.addAndMakeVisible(hue.get());
    auto* look = hue->getSlider()->getSliderLookAndFeel();
    EXPECT_NE(look, getSharedSliderLookAndFeel());
    EXPECT_NE(dynamic_cast<SxHueSelectSliderLookAndFeel*>(look), nullptr);
    // Enabling and disabling must not put the shared look back, or the slider would lose its hue
    // drawing.
    hue->setSliderEnabled(false);
    EXPECT_EQ(&hue->getSlider()->getLookAndFeel(), look);
    EXPECT_EQ(hue->getBounds(), juce::Rectangle<int>(10, 0, 300, 67));
    EXPECT_EQ(hue->getSlider()->getBounds(), juce::Rectangle<int>(0, 19, 300, 48));
    // No expectation follows. The step checks that a row can be deleted while it is still a child
    // of the background.
    hue.reset(); // the slider outlives the row's look only with the shared one
}

TEST(SxSliderRows, SnapshotOfTheRows)
{
    Panel panel(256, 420);
    // Shared out in order: 0 and 1 to the two-slider row, 2 to 4 to the three-slider row, 5 to 7
    // to the colour row. The other rows show the values they start with.
    float values[8] = {0.2f, 0.5f, 0.8f, 0.35f, 0.65f, 0.1f, 0.9f, 0.45f};
    SxLabelRoundSlider round("round", nullptr, "Angle");
    SxNegativeToOneLabelSlider negative("balance", nullptr, "Cool", "Warm");
    SxLabelTwoSliders two("two", nullptr, "Width", "Height");
    SxLabelThreeSliders three("three", nullptr, "Low", "Mid", "High");
    SxRGBSlider rgb("rgb", nullptr, "", false);
    SxHueSelectionSlider hue("hue", nullptr, "Hue");
    SxBlackAndWhiteButtonSlider chips("tone", nullptr, "Tone");
    SxLabelSliderButton button("amount", nullptr, "Amount", "Reset");
    int y = 4;
    for (auto* row : std::initializer_list<SxSlider*>{&round, &negative, &two, &three, &rgb, &hue, &chips, &button})
    {
        panel.background.addAndMakeVisible(row);
        // Once the positioner is gone, this loop alone decides where the row stands, and the
        // stacking below is not undone.
        row->setPositioner(nullptr);
        if (row == &rgb) // the row sets no size of its own: its owner gives it one
            row->setBounds(0, 0, 256, 44);
        // x is kept as the row chose it, so a row's own indent stays visible in the picture.
        row->setTopLeftPosition(row->getX(), y);
        // Leaves 4 pixels between rows: one of height 44 placed at 4 ends at 48, and the next
        // starts at 52. After the loop, y is the height of the whole stack.
        y += row->getHeight() + 4;
    }
    two.setValuePointer(&values[0]);
    two.setSecondValuePointer(&values[1]);
    three.setValuePointer(&values[2]);
    three.setSecondValuePointer(&values[3]);
    three.setThirdValuePointer(&values[4]);
    rgb.setRedValuePointer(&values[5]);
    rgb.setGreenValuePointer(&values[6]);
    rgb.setBlueValuePointer(&values[7]);
    // The sliders take over their bound values here, so this has to come after the binding and
    // before the picture.
    for (auto* row : std::initializer_list<SxSlider*>{&two, &three, &rgb})
        row->update();

    // The height follows the stack, not the window. The area is clipped to the background, so a
    // stack taller than 420 would be cut off. Scale 1 keeps one image pixel per component pixel.
    const auto image = panel.background.createComponentSnapshot({0, 0, 256, y}, true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_slider_rows.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/slider_rows", test_support::golden::textRendering));
}
