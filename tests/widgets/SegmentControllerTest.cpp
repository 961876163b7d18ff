// Segment rows: titles, widths, selection rules, clicks through a real window, dimming, the
// scrolling strip with its arrows, and the labelled row bound to an int field.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SegmentController.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabelSegmentController.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Records each notification. The two arrays grow together, so entry i of both belongs to the same
// call.
class SegmentLog : public SegmentControllerCallback
{
public:
    void segmentChanged(int index, juce::Component* controller) override
    {
        indices.add(index);
        controllers.add(controller);
    }
    juce::Array<int> indices;
    juce::Array<juce::Component*> controllers;
};

class ControlLog : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override { controls.add(control); }
    juce::Array<juce::Component*> controls;
};

// Lists the button widths in row order, so that a whole layout can be compared in one expectation.
juce::Array<int> widths(const SegmentController& row)
{
    juce::Array<int> result;
    for (auto* button : row.mButtons)
        result.add(button->getWidth());
    return result;
}

// Gives the point to click for a component at any depth. Its bounds are relative to its parent, so
// the conversion starts from the parent, which must exist. For a row at (10, 10) with 80 pixel
// segments, button 2 at (160, 0, 80, 27) becomes (170, 10, 80, 27) and the centre is (210, 23).
juce::Point<float> centreInWindow(TestWindow& window, juce::Component& component)
{
    return window.root.getLocalArea(component.getParentComponent(), component.getBounds()).getCentre().toFloat();
}

// Paints the component over opaque black.
juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    // Over black, a colour drawn at 40 % opacity reads as 40 % of its channel values, which lets
    // the tests measure dimming from one pixel.
    g.fillAll(juce::Colours::black);
    component.paintEntireComponent(g, true);
    return image;
}

const juce::Colour teal(81, 196, 212);
} // namespace

TEST(SegmentController, TitlesFromEmptyTextAreTheirPositions)
{
    SegmentController numbers(true);
    numbers.addSegments("", 3);
    EXPECT_EQ(numbers.mTitles, juce::StringArray({"1", "2", "3"}));

    SegmentController named(true);
    named.addSegments("Single", 1);
    named.addSegments("Double", 1);
    // The number is the position in the whole row, not in this call: two titles are there already,
    // so the untitled one becomes "3".
    named.addSegments("", 1);
    EXPECT_EQ(named.mTitles, juce::StringArray({"Single", "Double", "3"}));
}

TEST(SegmentController, SharesTheWidthAndEndsAtTheRightEdge)
{
    struct Case
    {
        // Segments get the whole-number share and the last takes what is left. For 100 and 3 that
        // is 33, 33 and 100 - 66 = 34; without fillsWidth the share is 90 / 3 = 30 and the last
        // gets 100 - 60 = 40.
        int width, count;
        bool fillsWidth;
        juce::Array<int> expected;
    } cases[] = {
        {90, 3, true, {30, 30, 30}},
        {100, 3, true, {33, 33, 34}},
        {100, 3, false, {30, 30, 40}}, // shares width - 10, the last still reaches the edge
        {77, 1, true, {77}},
    };
    for (const auto& c : cases)
    {
        SegmentController row(c.fillsWidth);
        row.setSize(c.width, 27);
        row.addSegments("", c.count);
        // Turns the titles into buttons; the size and the segments are both in place by now.
        row.buildSegments();
        EXPECT_EQ(widths(row), c.expected) << c.width << " / " << c.count;
        EXPECT_EQ(row.mButtons.getLast()->getRight(), c.width);
        EXPECT_EQ(row.getSelectedIndex(), 0) << "a built row selects segment 0";
    }
}

// A row built before its panel had its final width (a panel sized at the smallest window, then
// widened) must follow the panel, or its last segments are cut off or leave a gap.
TEST(SegmentController, ARowResizedAfterItsBuildSharesTheNewWidth)
{
    SegmentController row(true);
    row.setSize(100, 27);
    row.addSegments("", 5);
    row.buildSegments();
    // First wider, then narrower than the build width. Both divide evenly by 5, giving shares of
    // 50 and 12, and no second buildSegments call is made: the resize alone must move the buttons.
    for (int width : {250, 60})
    {
        row.setSize(width, 27);
        EXPECT_EQ(row.mButtons.getFirst()->getWidth(), width / 5) << width;
        EXPECT_EQ(row.mButtons.getLast()->getRight(), width) << width;
        for (auto* button : row.mButtons)
        {
            auto* caption = button->getCaptionLabel();
            ASSERT_NE(caption, nullptr);
            // One pixel of play allows for rounding when a caption is centred in whole pixels.
            EXPECT_NEAR(caption->getBounds().getCentreX(), button->getWidth() / 2, 1) << width;
            EXPECT_LE(caption->getWidth(), button->getWidth()) << width;
        }
    }
}

TEST(SegmentController, BuildsShapedNamedButtonsWithCaptionsAndTooltips)
{
    SegmentController row(true);
    row.setSize(150, 27);
    // The shared tooltip and the font height are set before buildSegments, which creates the
    // buttons and captions checked below.
    row.mSharedTooltip = "shared";
    row.mCaptionFontHeight = 14;
    row.addSegments("Fill", 1);
    row.addSegments("Detail", 1);
    row.addSegments("Both", 1);
    row.buildSegments();

    ASSERT_EQ(row.mButtons.size(), 3);
    // The button class depends on the place in the row: the first is a left piece, the last a
    // right piece and those between are centre pieces.
    EXPECT_NE(dynamic_cast<SxSegmentLeftButton*>(row.mButtons[0]), nullptr);
    EXPECT_NE(dynamic_cast<SxSegmentCenterButton*>(row.mButtons[1]), nullptr);
    EXPECT_NE(dynamic_cast<SxSegmentRightButton*>(row.mButtons[2]), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        auto* button = row.mButtons[i];
        EXPECT_EQ(button->getName(), juce::String(i));
        EXPECT_EQ(button->getOwner(), &row);
        EXPECT_EQ(button->getTooltip(), "shared");
        // Relies on the caption being the button's first child.
        auto* caption = dynamic_cast<juce::Label*>(button->getChildComponent(0));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->getName(), "SxSegmentButtonsLabel");
        EXPECT_EQ(caption->getText(), row.mTitles[i]);
        EXPECT_EQ(caption->getFont().getHeight(), 14.0f);
        // The buttons are 150 / 3 = 50 wide and the caption 45. The 5 spare pixels cannot be
        // halved evenly, so the centre check below allows a distance of 1.
        EXPECT_EQ(caption->getWidth(), 45);
        EXPECT_LE(caption->getBounds().getCentre().getDistanceFrom(button->getLocalBounds().getCentre()), 1);
    }

    // Per-segment tooltips replace the shared one; a single segment is a left button.
    row.clearSegments();
    EXPECT_TRUE(row.mButtons.isEmpty());
    // With no segments left there is no selection, which is reported as -1.
    EXPECT_EQ(row.getSelectedIndex(), -1);
    row.addSegmentTooltip("only");
    row.addSegments("Alone", 1);
    row.buildSegments();
    ASSERT_EQ(row.mButtons.size(), 1);
    EXPECT_NE(dynamic_cast<SxSegmentLeftButton*>(row.mButtons[0]), nullptr);
    EXPECT_EQ(row.mButtons[0]->getTooltip(), "only");

    // Changes a built row in place: both the stored title and the visible caption follow without
    // another build.
    row.setSegmentTitle(0, "Renamed");
    EXPECT_EQ(row.mTitles[0], "Renamed");
    EXPECT_EQ(dynamic_cast<juce::Label*>(row.mButtons[0]->getChildComponent(0))->getText(), "Renamed");
}

TEST(SegmentController, SelectsWithoutNotifyingAndClampsPastTheEnd)
{
    SegmentLog log;
    SegmentController row(true);
    // Connected before anything else, so that a notification from the build or from
    // setSelectedIndex would be caught by the final check that the log is empty.
    row.setSegmentCallback(&log);
    row.setSelectedIndex(1); // before a build: nothing happens
    EXPECT_EQ(row.getSelectedIndex(), -1);
    row.setSize(90, 27);
    row.addSegments("", 3);
    row.buildSegments();

    // Three segments have the indices 0 to 2, so 7 is brought down to 2.
    row.setSelectedIndex(7);
    EXPECT_EQ(row.getSelectedIndex(), 2);
    EXPECT_EQ(row.getSelectedButton(), row.mButtons[2]);
    // As an unsigned number -1 is the largest value, thus past the end. It does not clear the
    // selection; the last segment stays selected.
    row.setSelectedIndex((unsigned int)-1);
    EXPECT_EQ(row.getSelectedIndex(), 2);
    row.setSelectedIndex(1);
    EXPECT_EQ(row.getSelectedIndex(), 1);
    // Selecting another segment has to clear the flag on the button selected before.
    EXPECT_FALSE(row.mButtons[2]->mSelected);
    EXPECT_TRUE(log.indices.isEmpty());
}

TEST(SegmentController, ClicksChooseOtherSegmentsAndTellTheOwner)
{
    TestWindow window(300, 100);
    SegmentLog log;
    SegmentController row(true);
    window.root.addAndMakeVisible(row);
    row.setBounds(10, 10, 240, 27);
    row.addSegments("", 3);
    row.buildSegments();
    row.setSegmentCallback(&log);

    // The build selected segment 0, so this click is a real change and is expected to notify once.
    window.click(centreInWindow(window, *row.mButtons[2]));
    EXPECT_EQ(log.indices, juce::Array<int>({2}));
    EXPECT_EQ(log.controllers.getFirst(), &row);
    EXPECT_EQ(row.getSelectedIndex(), 2);

    window.click(centreInWindow(window, *row.mButtons[2]));
    EXPECT_EQ(log.indices.size(), 1) << "the selected segment calls nobody";

    // This does not touch the component's own enabled state, as the next line shows; the row just
    // stops reacting to clicks.
    row.setEnabled(false);
    EXPECT_TRUE(row.isEnabled()) << "only clicks are turned off";
    window.click(centreInWindow(window, *row.mButtons[0]));
    EXPECT_EQ(row.getSelectedIndex(), 2);
    EXPECT_EQ(log.indices.size(), 1);

    // Without an owner callback a click still selects and nothing is called.
    row.setEnabled(true);
    row.setSegmentCallback(nullptr);
    window.click(centreInWindow(window, *row.mButtons[1]));
    EXPECT_EQ(row.getSelectedIndex(), 1);
}

TEST(SegmentController, DimsInsideADisabledParentExceptASelectedRightSegment)
{
    SxComponent parent("parent");
    parent.setSize(120, 27);
    auto* row = new SegmentController(true);
    parent.addAndMakeVisible(row);
    // Two segments of 60 pixels: the left one covers x 0 to 59 and the right one 60 to 119, so the
    // sample points at x 30 and x 90 lie in the middle of each.
    row->setBounds(0, 0, 120, 27);
    row->addSegments("", 2);
    row->buildSegments();
    row->setSelectedIndex(1);

    // The left segment's top outline row and the right segment's filled middle.
    const auto outlineAt = juce::Point<int>(30, 0);
    const auto fillAt = juce::Point<int>(90, 20);
    auto image = render(parent);
    EXPECT_EQ(image.getPixelAt(outlineAt.x, outlineAt.y), teal);
    EXPECT_EQ(image.getPixelAt(fillAt.x, fillAt.y), teal);

    // Turning the row itself off must not dim it. Dimming is expected below, once the parent is
    // disabled.
    row->setEnabled(false); // clicks off only: full opacity
    image = render(parent);
    EXPECT_EQ(image.getPixelAt(outlineAt.x, outlineAt.y), teal);

    parent.setEnabled(false);
    image = render(parent);
    // 212 is the blue of teal, so about 212 * 0.4 = 84.8 is expected; the margin of 2 covers
    // rounding in the blending.
    EXPECT_NEAR(image.getPixelAt(outlineAt.x, outlineAt.y).getBlue(), 212 * 0.4, 2) << "dimmed to 40 %";
    EXPECT_EQ(image.getPixelAt(fillAt.x, fillAt.y), teal) << "a selected right-hand segment keeps full opacity";

    // The parent is still disabled. With the left segment selected, (30, 20) lies in its filled
    // middle, which shows that full opacity belongs to a selected right segment and not to
    // selection as such.
    row->setSelectedIndex(0);
    image = render(parent);
    EXPECT_NEAR(image.getPixelAt(30, 20).getBlue(), 212 * 0.4, 2) << "a selected left segment is dimmed";
}

namespace
{
// A left segment that notes which slice size its drawing asks for.
class SizeProbeButton : public SxSegmentLeftButton
{
public:
    SizeProbeButton() : SxSegmentLeftButton("0") {}
    // Notes the requested size and returns the real slices, so the drawing goes on as usual.
    Slices getSlices(bool selected, bool large) const override
    {
        asked.add(large);
        return SxSegmentLeftButton::getSlices(selected, large);
    }
    using SxSegmentLeftButton::paintButton;
    // Mutable because getSlices is const and still has to record.
    mutable juce::Array<bool> asked;
};
} // namespace

TEST(SegmentController, RowsFrom27PixelsUseTheTallArtLowerOnesTheShortArt)
{
    // 27 and 26 sit on either side of the switch between the two art sizes. The tall art is 54
    // pixels high and the short art 44, twice the row heights 27 and 22.
    struct Case
    {
        int height;
        bool large;
        const char* middle;
    } cases[] = {{27, true, "seg_center"},
                 {54, true, "seg_center"},
                 {26, false, "seg_small_center"},
                 {22, false, "seg_small_center"}};
    for (const auto& c : cases)
    {
        // A new button for each case, since the getSlices call in the checks below adds to asked
        // as well; a reused one would break the count of 1.
        SizeProbeButton button;
        button.setSize(60, c.height);
        juce::Image image(juce::Image::ARGB, 60, c.height, true);
        juce::Graphics g(image);
        button.paintButton(g, false, false);
        ASSERT_EQ(button.asked.size(), 1);
        EXPECT_EQ(button.asked[0], c.large) << c.height;
        EXPECT_EQ(button.getSlices(false, c.large).middle, c.middle);
        EXPECT_TRUE(getInterfaceArt(c.middle).isValid());
        EXPECT_EQ(getInterfaceArt(c.middle).getHeight(), c.large ? 54 : 44);
    }
}

//==============================================================================
namespace
{
struct StripScene
{
    // Builds a strip of two 100 pixel segments. The width decides what a test sees: at 300 the 200
    // pixels of content fit with room to spare, at 200 the arrows are needed.
    explicit StripScene(int width)
    {
        window.root.addAndMakeVisible(strip);
        strip.setBounds(0, 0, width, 44);
        // Set before the build, which lays the segments out with this width.
        strip.mSegmentWidth = 100;
        strip.addSegment("Custom");
        strip.addSegment("Square");
        strip.setSegmentCallback(&log);
        strip.buildSegments();
        strip.setBounds(0, 0, width, 44); // placed once more by its panel after the build
        // Setting the same bounds again does not make JUCE call resized, so the second layout pass
        // is triggered by hand. The layout must come out the same when it is repeated.
        strip.resized();
    }

    // Declared before the strip, so the window is destroyed after the component in its root.
    TestWindow window{500, 100};
    SxScrollingSegmentController strip{true};
    SegmentLog log;
};
} // namespace

TEST(SxScrollingSegmentController, CentresANarrowStripAndHidesTheArrows)
{
    StripScene scene(300);
    auto& strip = scene.strip;
    // 300 - 200 = 100 pixels are spare, 50 on each side, so the scroller starts at x 50 and shows
    // the whole strip.
    EXPECT_EQ(strip.getScroller()->getBounds(), juce::Rectangle<int>(50, 0, 200, 44));
    EXPECT_FALSE(strip.getLeftArrow()->isVisible());
    EXPECT_FALSE(strip.getRightArrow()->isVisible());
    EXPECT_EQ(strip.getScroller()->getName(), "SxScrollingSegementControllerScroller");
    EXPECT_EQ(strip.getScroller()->getComponentID(), "PresetScrollerComponent");
    ASSERT_EQ(strip.mButtons.size(), 2);
    EXPECT_EQ(strip.mButtons[1]->getBounds(), juce::Rectangle<int>(100, 0, 100, 44));
    EXPECT_NE(dynamic_cast<SxSegmentRightButton*>(strip.mButtons[1]), nullptr);
    EXPECT_TRUE(strip.mButtons[0]->mSelected);
}

TEST(SxScrollingSegmentController, ShowsArrowsWhereMoreSegmentsLie)
{
    StripScene scene(200);
    auto& strip = scene.strip;
    // The scroller leaves 30 pixels at each end for the arrows and keeps 200 - 60 = 140. The
    // content is 200 wide, so it can scroll by at most 60.
    EXPECT_EQ(strip.getScroller()->getBounds(), juce::Rectangle<int>(30, 0, 140, 44));
    EXPECT_TRUE(strip.getRightArrow()->isVisible());
    EXPECT_FALSE(strip.getLeftArrow()->isVisible());

    // At 60 the view ends at 60 + 140 = 200, the end of the content: the right arrow goes and the
    // left one appears.
    strip.getScroller()->setViewPosition(60, 0);
    EXPECT_TRUE(strip.getLeftArrow()->isVisible());
    EXPECT_FALSE(strip.getRightArrow()->isVisible()) << "the end of the strip is in view";
}

TEST(SxScrollingSegmentController, AnArrowScrollsAndSelectsNothing)
{
    StripScene scene(200);
    auto& strip = scene.strip;
    // Moves the selection off the first segment, so that an arrow wrongly treated as a segment
    // could show up as a changed selection as well as in the log.
    strip.setSelectedIndex(1);

    scene.window.click(centreInWindow(scene.window, *strip.getRightArrow()));
    EXPECT_TRUE(scene.log.indices.isEmpty()) << "an arrow is no segment";
    EXPECT_EQ(strip.getSelectedButton(), strip.mButtons[1]);
    // Scrolling may take several turns of the message loop, so the test waits for the final
    // position of 60.
    ASSERT_TRUE(pumpUntil([&] { return strip.getScroller()->getViewPositionX() == 60; }));
    // The left arrow has to be visible before it can be clicked in the next step.
    ASSERT_TRUE(pumpUntil([&] { return strip.getLeftArrow()->isVisible(); }));

    scene.window.click(centreInWindow(scene.window, *strip.getLeftArrow()));
    ASSERT_TRUE(pumpUntil([&] { return strip.getScroller()->getViewPositionX() == 0; }));
    EXPECT_TRUE(scene.log.indices.isEmpty());
    EXPECT_EQ(strip.getSelectedButton(), strip.mButtons[1]);
}

TEST(SxScrollingSegmentController, EveryClickOnASegmentIsReported)
{
    StripScene scene(300);
    auto& strip = scene.strip;
    scene.window.click(centreInWindow(scene.window, *strip.mButtons[1]));
    // The second click hits a segment that is already selected. SegmentController stays silent in
    // that case, while this strip reports again.
    scene.window.click(centreInWindow(scene.window, *strip.mButtons[1]));
    EXPECT_EQ(scene.log.indices, juce::Array<int>({1, 1})) << "the selected segment reports again";
    EXPECT_EQ(scene.log.controllers.getFirst(), &strip);

    strip.setSelectedIndex(7);
    EXPECT_EQ(strip.getSelectedButton(), strip.mButtons[1]) << "past the end changes nothing";

    // While turned off, a click on the other segment neither reports nor moves the selection.
    strip.setEnabled(false);
    scene.window.click(centreInWindow(scene.window, *strip.mButtons[0]));
    EXPECT_EQ(scene.log.indices.size(), 2);
    EXPECT_EQ(strip.getSelectedButton(), strip.mButtons[1]);

    strip.setEnabled(true);
    // With no callback set, a click still selects.
    strip.setSegmentCallback(nullptr);
    scene.window.click(centreInWindow(scene.window, *strip.mButtons[0]));
    EXPECT_EQ(strip.getSelectedButton(), strip.mButtons[0]);
}

TEST(SxScrollingSegmentController, RebuildingReplacesTheStrip)
{
    StripScene scene(300);
    auto& strip = scene.strip;
    // addSegment keeps the two earlier titles, so the build makes three buttons of 100 pixels each
    // and a content width of 300.
    strip.addSegment("Wide");
    strip.buildSegments();
    EXPECT_EQ(strip.mButtons.size(), 3);
    EXPECT_EQ(strip.getContent()->getWidth(), 300);
    // The same count after a second build shows that the scroller, decorations and arrows are not
    // added twice.
    EXPECT_EQ(strip.getContainer()->getNumChildComponents(), 6) << "scroller, three decorations, two arrows";
    strip.clearSegments();
    EXPECT_TRUE(strip.mButtons.isEmpty());
    EXPECT_EQ(strip.getContent()->getNumChildComponents(), 0);
}

//==============================================================================
TEST(SxLabelSegmentController, WritesTheChoiceThenTellsTheOwner)
{
    TestWindow window(300, 100);
    int style = 0;
    ControlLog log;
    // The row keeps the address of style and writes the chosen index through it, so the int has to
    // live as long as the row does.
    SxLabelSegmentController row("drawTypeSegmentController", "Style", &style, false, false);
    row.setControlChangedCallback(&log);
    window.root.addAndMakeVisible(row);
    row.setBounds(0, 0, 256, 53);
    row.addSegments("Fill", 1);
    row.addSegments("Detail", 1);
    row.buildSegments();

    auto& segments = *row.getSegmentController();
    EXPECT_EQ(segments.getName(), "presetSegmentController");
    // The segments sit below the caption, 8 pixels in from the left: 256 - 8 = 248 is the
    // remaining width.
    EXPECT_EQ(segments.getBounds(), juce::Rectangle<int>(8, 20, 248, 27));
    EXPECT_EQ(row.getLabel()->getName(), "SxLabelSegmentControllerLabel");

    // Segment 0 has been selected since the build, so this click changes nothing and the log stays
    // empty.
    window.click(centreInWindow(window, *segments.mButtons[0]));
    EXPECT_TRUE(log.controls.isEmpty()) << "the selected segment neither writes nor notifies";

    style = 5; // a write would overwrite this
    window.click(centreInWindow(window, *segments.mButtons[1]));
    // The field went from 5 to 1, so the click wrote the index of the chosen segment through the
    // pointer.
    EXPECT_EQ(style, 1);
    EXPECT_EQ(row.mSelectedIndex, 1);
    EXPECT_EQ(log.controls, juce::Array<juce::Component*>({&row}));

    // update() shows the field, clamped, without telling anybody; the index keeps the value.
    style = 9;
    // Two segments limit the buttons to index 1, while mSelectedIndex keeps the 9 read from the
    // field.
    row.update();
    EXPECT_EQ(segments.getSelectedIndex(), 1);
    EXPECT_EQ(row.mSelectedIndex, 9);
    style = 0;
    row.update();
    EXPECT_EQ(segments.getSelectedIndex(), 0);
    EXPECT_EQ(log.controls.size(), 1);
}

// A row narrower than its caption box (the paper background's row beside its chooser) keeps the
// caption inside; it goes back to its full width when the row is wide again.
TEST(SxLabelSegmentController, TheCaptionNeverReachesPastTheRow)
{
    SxLabelSegmentController row("imageStyleSegmentController", "Paper Background", nullptr, false, false);
    // The caption is as wide as the row but at most 190. Going from 180 to 256 shows that it grows
    // back, and 120 that it shrinks again.
    for (auto [width, expected] : {std::pair{180, 180}, {256, 190}, {120, 120}})
    {
        row.setSize(width, 53);
        EXPECT_EQ(row.getLabel()->getWidth(), expected) << width;
        EXPECT_EQ(row.getLabel()->getPosition(), juce::Point<int>(0, 0));
    }
}

TEST(SxLabelSegmentController, WithoutABindingStillNotifiesAndUpdateOnlyResetsTheIndex)
{
    ControlLog log;
    // The null pointer means there is no field to write. The last argument makes the row compact,
    // with segments 22 pixels high instead of 27.
    SxLabelSegmentController row("shape", "Shape", nullptr, false, true);
    row.setControlChangedCallback(&log);
    row.setSize(256, 53);
    row.addSegments("Custom", 1);
    row.addSegments("Square", 1);
    row.buildSegments();
    EXPECT_EQ(row.getSegmentController()->getHeight(), 22) << "compact";

    // Plays the part of a click by hand: the callback is called directly and the button is then
    // selected. setSelectedIndex notifies nobody, so the log holds one entry.
    row.segmentChanged(1, row.getSegmentController());
    row.getSegmentController()->setSelectedIndex(1);
    EXPECT_EQ(log.controls.size(), 1);
    EXPECT_EQ(row.mSelectedIndex, 1);
    // With no field to read, update sets the index to 0 and leaves the buttons as they were.
    row.update();
    EXPECT_EQ(row.mSelectedIndex, 0);
    EXPECT_EQ(row.getSegmentController()->getSelectedIndex(), 1) << "the buttons stay";
}

TEST(SxLabelSegmentController, PutsAnInlineCaptionBeforeTheSegments)
{
    juce::Component panel;
    panel.setSize(300, 100);
    SxLabelSegmentController row("colors", "Colors", nullptr, true, false);
    panel.addAndMakeVisible(row);
    row.setBounds(0, 0, 300, 30);
    // Measured instead of written down because the text width depends on the font. With a width of
    // 40, for example, the segments would start at x 45 and be 255 wide, ending at the row's right
    // edge of 300.
    const int textWidth = row.getLabel()->getTextWidth();
    EXPECT_EQ(row.getLabel()->getPosition(), juce::Point<int>(0, 3));
    EXPECT_EQ(row.getSegmentController()->getBounds(), juce::Rectangle<int>(textWidth + 5, 0, 300 - textWidth - 5, 27));
}

TEST(SxLabelSegmentController, ReadsAndWritesCommaSeparatedTitles)
{
    struct Case
    {
        // Repeated commas count as one, but a leading comma yields an empty first title. A single
        // title is followed by two titles of one space, and empty text gives two such titles.
        const char* text;
        juce::StringArray titles;
    } cases[] = {
        {"Fill,Detail,Both", {"Fill", "Detail", "Both"}},
        {"Fill,,,Detail", {"Fill", "Detail"}},
        {",Fill,Detail", {"", "Fill", "Detail"}},
        {"Single", {"Single", " ", " "}},
        {"", {" ", " "}},
    };
    for (const auto& c : cases)
    {
        SxLabelSegmentController row("list", "List", nullptr, false, false);
        row.setSize(256, 53);
        // An earlier segment that must be gone afterwards, since the list replaces the row's
        // titles and does not add to them.
        row.addSegments("Old", 1);
        row.setSegmentsFromList(c.text);
        // A copy, because the case is const and its empty titles are replaced by their positions:
        // ",Fill,Detail" becomes "1", "Fill", "Detail". A title of one space is not empty and
        // stays.
        auto expected = c.titles;
        for (int i = 0; i < expected.size(); ++i)
            if (expected[i].isEmpty())
                expected.set(i, juce::String(i + 1)); // an empty title is its position
        EXPECT_EQ(row.getSegmentController()->mTitles, expected) << '"' << c.text << '"';
        // buildSegments is not called in this loop, so setSegmentsFromList has to create the
        // buttons itself.
        EXPECT_EQ(row.getSegmentController()->mButtons.size(), expected.size());
    }

    // This row is neither sized nor built; the list is made from the titles alone.
    SxLabelSegmentController row("list", "List", nullptr, false, false);
    row.addSegments("Fill", 1);
    row.addSegments("Detail", 1);
    EXPECT_EQ(row.getSegmentsAsList(), "Fill,Detail");
    row.clearSegments();
    // Added straight to mTitles, because addSegments would turn an empty title into its position,
    // here "1".
    row.getSegmentController()->mTitles.add("");
    row.getSegmentController()->mTitles.add("Second");
    EXPECT_EQ(row.getSegmentsAsList(), "Second") << "after an empty first title no comma comes first";
}
