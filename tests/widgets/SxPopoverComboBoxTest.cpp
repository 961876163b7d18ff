// The pop-over list of choices: its height, what a press reports, disabled rows and dismissal.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxPopoverComboBox.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Records what the box tells its owner, so a test can check both which callbacks came and how
// often.
class PopoverOwner : public SxPopoverComboBoxCallback
{
public:
    void itemChosen(SxPopoverComboBox* box, int index) override
    {
        chosen.add(index);
        // Sampled inside the callback, because once the click has returned the call-out box is
        // gone and the order could no longer be seen. A later choice overwrites the value.
        boxOpenWhenTold = box->getCallOutBox() != nullptr;
    }
    void popoverDismissed(SxPopoverComboBox*) override { ++dismissed; }
    juce::Array<int> chosen;
    int dismissed = 0;
    bool boxOpenWhenTold = false;
};

struct PopoverScene
{
    PopoverScene(int rows, int maxHeight)
        : window(600, 700), host(window.root), combo("saveProjectImageComboBox", 150, maxHeight, true)
    {
        window.root.addAndMakeVisible(button);
        button.setBounds(40, 20, 60, 30);
        combo.setOwner(&owner);
        for (int i = 0; i < rows; ++i)
            combo.addItem("Row " + juce::String(i));
    }
    // Turns the middle of a row into window coordinates, which is what the injected clicks take.
    // Call it after show(), when the row has its place in the window.
    juce::Point<float> rowCentre(int index)
    {
        auto& row = combo.getItemButton(index);
        return window.root.getLocalPoint(&row, row.getLocalBounds().getCentre()).toFloat();
    }
    // Members are destroyed in reverse order, so the combo goes before the owner it was given, and
    // the window that carries them all goes last.
    TestWindow window;
    TestAppHost host;
    juce::TextButton button{"openButton"};
    PopoverOwner owner;
    SxPopoverComboBox combo;
};
} // namespace

TEST(SxPopoverComboBox, ListHeights)
{
    const struct
    {
        // A row is 35 pixels high, so the content is rows x 35 and the list is the smaller of that
        // and maxHeight: 3 rows give 105, below the limit of 150, while 40 rows give 1400 of
        // content behind a list cut to 500.
        int rows, maxHeight, listHeight, contentHeight;
    } cases[] = {{3, 150, 105, 105}, {40, 500, 500, 1400}, {2, 150, 70, 70}};
    for (const auto& c : cases)
    {
        PopoverScene scene(c.rows, c.maxHeight);
        scene.combo.show(&scene.button);
        EXPECT_EQ(scene.combo.getScroller()->getHeight(), c.listHeight) << c.rows;
        EXPECT_EQ(scene.combo.getListContent()->getHeight(), c.contentHeight) << c.rows;
        // The second row starts one row height down, whether or not the list was cut. This needs
        // at least two rows in a case.
        EXPECT_EQ(scene.combo.getItemButton(1).getY(), 35);
        ASSERT_NE(scene.combo.getCallOutBox(), nullptr);
        EXPECT_GE(scene.combo.getCallOutBox()->getY(), scene.button.getBottom()) << "opens below the button";
        EXPECT_TRUE(scene.combo.getCallOutBox()->isCurrentlyModal(false));
        scene.combo.getCallOutBox()->dismiss();
    }
}

TEST(SxPopoverComboBox, APressReportsItsRowBeforeTheBoxCloses)
{
    PopoverScene scene(3, 150);
    scene.combo.show(&scene.button);
    scene.window.click(scene.rowCentre(0));
    EXPECT_EQ(scene.owner.chosen, juce::Array<int>{0});
    EXPECT_TRUE(scene.owner.boxOpenWhenTold);
    EXPECT_EQ(scene.combo.getCallOutBox(), nullptr);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    // A choice also closes the box, but it must not be counted as a dismissal.
    EXPECT_EQ(scene.owner.dismissed, 0);

    // Shown again, the rows are reused: one caption each.
    scene.combo.show(&scene.button);
    scene.window.click(scene.rowCentre(2));
    EXPECT_EQ(scene.owner.chosen, (juce::Array<int>{0, 2}));
    EXPECT_EQ(scene.combo.getItemButton(2).getNumChildComponents(), 1);
}

TEST(SxPopoverComboBox, DisabledRowsReportNothingAndDismissalTellsTheOwner)
{
    PopoverScene scene(3, 150);
    scene.combo.addItem("Row 1"); // a second row with the same title
    // Rows are looked up by title, and a title that matches no row must leave them all as they
    // were.
    scene.combo.setItemEnabled("nothing like it", false);
    for (int i = 0; i < scene.combo.getNumItems(); ++i)
        EXPECT_TRUE(scene.combo.getItemButton(i).isEnabled());
    // The title matches two rows, the one at index 1 and the one added at index 3, and both must
    // be disabled.
    scene.combo.setItemEnabled("Row 1", false);
    EXPECT_FALSE(scene.combo.getItemButton(1).isEnabled());
    EXPECT_FALSE(scene.combo.getItemButton(3).isEnabled());
    EXPECT_TRUE(scene.combo.getItemButton(2).isEnabled());

    scene.combo.show(&scene.button);
    // A press on a disabled row leaves the box open, which the escape key below relies on.
    scene.window.click(scene.rowCentre(1));
    EXPECT_TRUE(scene.owner.chosen.isEmpty());

    // The key is handed straight to the box, so the result does not depend on keyboard focus.
    // Leaving this way counts as one dismissal and no choice.
    scene.combo.getCallOutBox()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(scene.owner.dismissed, 1);
    EXPECT_TRUE(scene.owner.chosen.isEmpty());
}

TEST(SxPopoverComboBox, SnapshotOfTheOpenList)
{
    // Starts with no rows, so the picture shows just the two titles added below.
    PopoverScene scene(0, 150);
    for (auto* title : {"Save Image", "Save Project"})
        scene.combo.addItem(title);
    scene.combo.show(&scene.button);
    // Gives the message loop time to deal with what show() has queued before the picture is taken.
    pump(50);
    const auto image = scene.window.root.createComponentSnapshot({0, 0, 260, 200}, true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_popover_list.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/popover_list", test_support::golden::textRendering));
    scene.combo.getCallOutBox()->dismiss();
}
