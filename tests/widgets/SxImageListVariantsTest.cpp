// The chooser variants (colour picker in the panel, multi-selection, the bottom strip) and the
// slider rows built on choosers, in a real window.
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/widgets/ImageListFixtures.h"

#include "widgets/SxImageListSliderRows.h"
#include "widgets/SxImageListVariants.h"

#include <gtest/gtest.h>

using widgets_test::Chooser;
using widgets_test::ListHost;
using widgets_test::MemoryPictures;
using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
// A window with a host, a set of in-memory pictures and a recording chooser. The tests create
// their lists after the scene, so the lists are destroyed before the pictures and the chooser they
// were given.
struct Scene
{
    explicit Scene(int entries) : window(900, 600), host(window), pictures(entries) {}
    // The window's mouse calls take root coordinates, so the centre is converted from the
    // component's own space, however deeply it is nested.
    juce::Point<float> centreOf(juce::Component& c) const
    {
        return window.root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }
    // Places the list in the effect column as a row's chooser and builds it.
    void setUp(GenericImageList& list, int namedCount = -1)
    {
        host.column.addAndMakeVisible(list);
        list.setCallback(&chooser);
        list.setMemorySource(pictures.entries(namedCount));
        list.setUpAsRowChooser("Textures");
        list.setTopLeftPosition(195, 10);
    }
    // Opens the list by a real click, then waits until it has settled. Thumbnail positions read
    // any earlier could belong to a panel that is still moving.
    void open(GenericImageList& list)
    {
        window.click(centreOf(*list.getMainButton()));
        pumpUntil([&] { return widgets_test::imageListSettled(list); }, 10000);
    }
    TestWindow window;
    ListHost host;
    MemoryPictures pictures;
    Chooser chooser;
};
} // namespace

TEST(MultiSelectionImageList, ThumbnailsToggleNamesAndNothingIsReported)
{
    Scene scene(7);
    MultiSelectionImageList list("multi", false, false, {});
    scene.setUp(list);
    EXPECT_EQ(list.getAutoCloseCheckbox(), nullptr);
    scene.open(list);
    ASSERT_TRUE(list.isOpen());
    // Each click toggles: 2 goes in, 5 goes in, and the second click on 2 takes it out again,
    // which leaves only entry5.
    for (int index : {2, 5, 2})
        scene.window.click(scene.centreOf(*list.getThumbnailButtons()[index]));
    EXPECT_EQ(list.mSelectedNames, juce::StringArray{"entry5"});
    scene.window.click(scene.centreOf(*list.getThumbnailButtons()[0]));
    // Names stand in the order they were clicked, not in the order of the thumbnails.
    EXPECT_EQ(list.mSelectedNames, (juce::StringArray{"entry5", "entry0"}));
    EXPECT_TRUE(list.isOpen()) << "thumbnail clicks never close it";
    EXPECT_EQ(list.getSelectedIndex(), 0) << "nor choose";
    // Longer than the 350 ms report delay that the colour picker test below finds on the same base
    // class, so a delayed report would have arrived.
    pump(450);
    EXPECT_TRUE(scene.chooser.chosen.isEmpty());
    list.closePanel();
    // Lets the closing panel finish its slide before the list is destroyed.
    pump(400);
}

TEST(MultiSelectionImageList, AThumbnailWithoutANameTogglesNothing)
{
    Scene scene(6);
    MultiSelectionImageList list("multi", false, false, {});
    scene.host.column.addAndMakeVisible(list);
    // Six pictures, three names.
    list.setMemorySource(6, scene.pictures.data.data(), scene.pictures.sizes.data(), {"entry0", "entry1", "entry2"});
    list.setUpAsRowChooser("Textures");
    ASSERT_EQ(list.getThumbnailButtons().size(), 6);
    // Index 4 lies past the three names. A juce::StringArray answers such an index with an empty
    // string, so toggling it unchecked would put an empty name into the selection; index 1 has a
    // name and goes in.
    list.buttonClicked(list.getThumbnailButtons()[4]);
    list.buttonClicked(list.getThumbnailButtons()[1]);
    EXPECT_EQ(list.mSelectedNames, juce::StringArray{"entry1"});
}

TEST(SxColorPickerImageList, ThePickerSitsAboveTheGridAndClosingAlwaysReports)
{
    Scene scene(5);
    // The list gets the address of this variable, so it has to be declared before the list and
    // outlive it.
    std::uint32_t colour = 0x204060ffu;
    SxColorPickerImageList list("colorList", "Tint", &colour, false, false, {});
    scene.setUp(list);
    // Chosen before the first opening, so the reports below carry a known index although the user
    // picks nothing.
    list.selectIndex(2);
    auto* picker = list.getColourPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getName(), "colorPicker");
    // The panel and its picker exist once the list is built, before it has ever been opened.
    EXPECT_EQ(picker->getParentComponent(), list.getPanel());
    EXPECT_EQ(picker->getLabel().getText(), "Tint");
    EXPECT_EQ(picker->getColourPicker().getColour(), colour);

    // "Close": the owner hears of the unchanged index as soon as the loop turns.
    scene.open(list);
    // Changed behind the open panel: the picker keeps the old colour for now, and the second
    // opening below reads the new one.
    colour = 0x998877ffu;
    EXPECT_EQ(picker->getColourPicker().getColour(), 0x204060ffu) << "refreshed only at an opening";
    scene.window.press(scene.centreOf(*list.getCancelButton()));
    scene.window.release(scene.centreOf(*list.getCancelButton()));
    // The close button takes the quick way: no report timer is started, and one flush of the
    // message queue is enough to bring the report.
    EXPECT_FALSE(list.isTimerRunning(GenericImageList::reportTimer));
    ASSERT_TRUE(test_support::flushMessages());
    ASSERT_FALSE(scene.chooser.chosen.isEmpty());
    EXPECT_EQ(scene.chooser.chosen, juce::Array<int>{2});
    pumpUntil([&] { return widgets_test::imageListSettled(list); }, 10000);

    // A click outside: reported 350 ms later, once the panel has slid out.
    scene.chooser.chosen.clear();
    scene.open(list);
    // Opening the list again has copied the variable into the picker, so a change made elsewhere
    // is visible from the next opening on.
    EXPECT_EQ(picker->getColourPicker().getColour(), 0x998877ffu);
    // This point lies outside the panel, so the press dismisses the list without picking anything.
    scene.window.press({20, 300});
    scene.window.release({20, 300});
    // The click is taken once the button is up (a timer of the widget kit); the report then waits
    // for the list's own timer.
    ASSERT_TRUE(pumpUntil(
        [&] { return list.isTimerRunning(GenericImageList::reportTimer) || !scene.chooser.chosen.isEmpty(); }));
    EXPECT_EQ(list.getTimerInterval(GenericImageList::reportTimer), 350);
    // The wait above also ends when a report arrives, so a report sent without the timer fails
    // here and not as a timeout.
    EXPECT_TRUE(scene.chooser.chosen.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !scene.chooser.chosen.isEmpty(); }));
    EXPECT_EQ(scene.chooser.chosen, juce::Array<int>{2});
    pump(100);

    // Destroying the panel takes the picker with it; the next build makes a new one.
    list.destroyPanel();
    // The list clears its own pointer, but the local one taken earlier now dangles. Code that
    // keeps a picker has to fetch it again after a rebuild.
    EXPECT_EQ(list.getColourPicker(), nullptr);
    list.rebuild();
    EXPECT_NE(list.getColourPicker(), nullptr);
}

TEST(SxHorizontalMobileImageList, OneRowOfPrerenderedThumbnailsInAStrip)
{
    Scene scene(6);
    SxHorizontalMobileImageList list("strip", false, false);
    scene.host.column.addAndMakeVisible(list);
    list.setCallback(&scene.chooser);
    list.setMemorySource(scene.pictures.entries());
    list.setBounds(0, 0, 400, 120); // inline: the scroller fills the list
    list.rebuild();
    // The cell size is the height of the list less 20, so 120 gives 100. The bounds therefore have
    // to be set before the rebuild.
    EXPECT_EQ(list.mCellSize, 100);
    const auto& thumbs = list.getThumbnailButtons();
    ASSERT_EQ(thumbs.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        // Cells follow each other at 100 + 15 = 115 pixels after a margin of 15, and a thumbnail
        // is 8 larger than its cell. The last one, index 5, starts at 15 + 575 = 590.
        EXPECT_EQ(thumbs[i]->getBounds(), juce::Rectangle<int>(15 + 115 * i, 5, 108, 108)) << i;
        EXPECT_EQ(thumbs[i]->getNormalImage().getWidth(), 216) << "drawn at twice the size";
    }
    // Six cells and the closing margin make 705 pixels, more than the 400 of the list, so the row
    // has to scroll.
    EXPECT_EQ(list.getScroller()->getViewedComponent()->getWidth(), 6 * 115 + 15);
    ASSERT_NE(list.getCancelButton(), nullptr);
    EXPECT_EQ(list.getCancelButton()->getParentComponent(), nullptr) << "made but not placed";
    EXPECT_EQ(list.getAutoCloseCheckbox(), nullptr);
}

TEST(SxHorizontalMobileImageList, OpensAtOnceAlongTheBottomAndReportsAChoice)
{
    Scene scene(4);
    SxHorizontalMobileImageList list("strip", false, false);
    scene.host.column.addAndMakeVisible(list);
    list.setCallback(&scene.chooser);
    list.setMemorySource(scene.pictures.entries());
    // Has to be set before the rebuild, which decides between building a separate panel and
    // placing the row inside the list itself.
    list.mBuildsPanel = true;
    list.mTitle = "Textures";
    list.setBounds(195, 10, 50, 50);
    list.rebuild();
    ASSERT_NE(list.getPanel(), nullptr);
    // The panel is built in advance but stays without a parent until the main button is clicked.
    EXPECT_EQ(list.getPanel()->getParentComponent(), nullptr);

    scene.window.click(scene.centreOf(*list.getMainButton()));
    EXPECT_TRUE(list.isOpen());
    auto* strip = list.getPanel();
    // The strip hangs on the window root; as a child of the 50 by 50 list it would be clipped to
    // that square.
    EXPECT_EQ(strip->getParentComponent(), &scene.window.root);
    // It spans the window's width and ends 10 pixels above the bottom: 600 - 120 - 10 = 470 is the
    // top, 590 the lower edge.
    EXPECT_EQ(strip->getBounds(), juce::Rectangle<int>(0, 600 - 120 - 10, 900, 120));
    EXPECT_TRUE(strip->isCurrentlyModal(false));
    EXPECT_EQ(list.getMainButton()->getName(), "ImageButtonClosed") << "the main button keeps its name";
    EXPECT_TRUE(test_support::writeSnapshot(scene.window.root.createComponentSnapshot({0, 440, 900, 160}, true, 1.0f),
                                            "widgets_image_strip.png"));

    scene.window.click(scene.centreOf(*list.getThumbnailButtons()[3]));
    EXPECT_FALSE(list.isOpen());
    // Closing only detaches the panel and does not delete it, which is why the pointer taken while
    // it was open can still be used here.
    EXPECT_EQ(strip->getParentComponent(), nullptr) << "closed at once";
    EXPECT_FALSE(strip->isCurrentlyModal(false));
    // The strip has gone at once, but the choice still arrives through the message loop, so it has
    // to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return !scene.chooser.chosen.isEmpty(); }));
    EXPECT_EQ(scene.chooser.chosen, juce::Array<int>{3});
}

TEST(SxHorizontalMobileImageList, WithoutEntriesOrRoomItBuildsAnEmptyStrip)
{
    Scene scene(3);
    // The second height is below the 20 pixels taken off for the cell size, which would leave a
    // cell of -5.
    for (int height : {120, 15})
    {
        SCOPED_TRACE(height);
        SxHorizontalMobileImageList noEntries("strip", false, false);
        scene.host.column.addAndMakeVisible(noEntries);
        noEntries.setBounds(0, 0, 300, height);
        // No memory source was set, so the rebuild runs with no entries at all and must still
        // finish.
        noEntries.rebuild();
        EXPECT_TRUE(noEntries.getThumbnailButtons().isEmpty());

        SxHorizontalMobileImageList tooLow("strip", false, false);
        scene.host.column.addAndMakeVisible(tooLow);
        tooLow.setMemorySource(scene.pictures.entries());
        tooLow.setBounds(0, 0, 300, height);
        tooLow.rebuild();
        // With 120 the cells are 100 high and all three thumbnails appear; with 15 none is made,
        // although the entries are there.
        EXPECT_EQ(tooLow.getThumbnailButtons().size(), height - 20 > 0 ? 3 : 0);
    }
}

TEST(SxImageListSliderRows, ChoosersSitWhereTheRowsPutThem)
{
    // Created by the tests whose rows name picture sets such as "Thumbnail_Edges"; those that only
    // pass in-memory entries do without it.
    TestAppDelegate app("Tamsor");
    // Two widths show that the choosers keep their distance from the right edge and do not sit at
    // a fixed x.
    for (int width : {256, 320})
    {
        SCOPED_TRACE(width);
        Scene scene(4);
        juce::Component panel;
        scene.host.column.addAndMakeVisible(panel);
        panel.setBounds(0, 0, width, 400);
        std::uint32_t colour = 0;
        SxLabelDualImageListSlider dual("dual", nullptr, "Edges", "Thumbnail_Edges", "Edges",
                                        "Thumbnail_Artistic_Overlay", "Overlays", false);
        SxLabelMultiSelectionImageListSlider multi("multi", nullptr, "Pick", scene.pictures.entries(), "Pick", false,
                                                   false, {}, true, true);
        SxLabelImageListSliderWithColorPickerInImageList tinted("tinted", nullptr, "Texture", "Tint", &colour,
                                                                scene.pictures.entries(), "Textures", false, false, {});
        SxLabelImageListTwoSliders two("two", nullptr, "Size", "Grain", "Thumbnail_Edges", "Edges", false);
        // The rows are given no bounds here but take their width from the panel, so they have to
        // be added before any edge is read.
        for (auto* row : std::initializer_list<juce::Component*>{&dual, &multi, &tinted, &two})
            panel.addAndMakeVisible(row);

        // For a width of 256 the first chooser ends at 191 and the second at 251, so their right
        // edges are 60 pixels apart.
        EXPECT_EQ(dual.getImageList().getRight(), width - 65);
        EXPECT_EQ(dual.getSecondImageList().getRight(), width - 5);
        // Every picture of the set needs a name, since selections are made by name.
        EXPECT_EQ(dual.getImageList().getEntryCount(), dual.getImageList().getEntryNames().size());
        ASSERT_NE(multi.getImageList(), nullptr);
        EXPECT_EQ(multi.getImageList()->getBounds(), juce::Rectangle<int>(width - 51, 10, 50, 50));
        EXPECT_EQ(multi.getImageList()->getName(), "multi");
        EXPECT_EQ(multi.getImageList()->getEntryCount(), 4);
        ASSERT_NE(tinted.getImageList(), nullptr);
        EXPECT_EQ(tinted.getImageList()->getRight(), width - 5 - 5);
        ASSERT_NE(two.getImageList(), nullptr);
        // For a width of 256 the chooser starts at 200 and ends at 250, 5 pixels further left than
        // the multi-selection row's, which ends at 255.
        EXPECT_EQ(two.getImageList()->getBounds(), juce::Rectangle<int>(width - 5 - 51, 7, 50, 50));
        EXPECT_EQ(two.getImageList()->getName(), "two");

        // The name is looked up among the entries: entry3 is the fourth, so the index becomes 3.
        tinted.setSelectedImage("entry3");
        EXPECT_EQ(tinted.getImageList()->getSelectedIndex(), 3);
        // This call must leave the selection alone, so the index stays 3 and does not become 1.
        tinted.unusedSelectionSlot("entry1");
        EXPECT_EQ(tinted.getImageList()->getSelectedIndex(), 3);
        // The name is read from the chooser itself, so the test does not depend on what the
        // pictures of that set are called.
        dual.setSecondSelectedImage(dual.getSecondImageList().getEntryNames()[1]);
        EXPECT_EQ(dual.getSecondImageList().getSelectedIndex(), 1);
    }
}

TEST(SxImageListSliderRows, RowsWithoutACaptionHaveNoChooserAndIgnoreSelections)
{
    Scene scene(3);
    std::uint32_t colour = 0;
    float first = 0.3f, second = 0.7f;
    // The empty caption is what leaves the chooser out; entries and title are passed as usual.
    SxLabelMultiSelectionImageListSlider multi("multi", nullptr, "", scene.pictures.entries(), "Pick", false, false, {},
                                               true, true);
    SxLabelImageListSliderWithColorPickerInImageList tinted("tinted", nullptr, "", "Tint", &colour,
                                                            scene.pictures.entries(), "Textures", false, false, {});
    SxLabelImageListTwoSliders two("two", nullptr, "", "Grain", scene.pictures.entries(), "Edges", false);
    EXPECT_EQ(multi.getImageList(), nullptr);
    EXPECT_EQ(tinted.getImageList(), nullptr);
    EXPECT_EQ(two.getImageList(), nullptr);
    // The two-slider row loses its second slider along with the chooser, so the accessor returns
    // null and callers have to check it.
    EXPECT_EQ(two.getSecondSlider(), nullptr);
    multi.setValuePointer(&first);
    two.setValuePointer(&first);
    // Binding a value for a slider that was never made must do nothing, and so must the selections
    // and the enabling below.
    two.setSecondValuePointer(&second);
    // The tinted row has no value bound at all, so this also runs an update without a value
    // pointer.
    for (auto* row : std::initializer_list<SxSlider*>{&multi, &tinted, &two})
        row->update();
    multi.setSelectedImage("entry1");
    tinted.setSelectedImage("entry1");
    two.setSelectedImage("entry1");
    two.setSliderEnabled(false);
    // The first slider still works without a caption. The tolerance is needed because 0.3f is not
    // exactly the double 0.3.
    EXPECT_NEAR(multi.getSlider()->getValue(), 0.3, 1e-6);
}

TEST(SxImageListSliderRows, BothSlidersOfTheTwoSliderRowAreBoundAndEnabledTogether)
{
    Scene scene(3);
    float first = 0.25f, second = 0.75f;
    SxLabelImageListTwoSliders two("two", nullptr, "Size", "Grain", scene.pictures.entries(), "Edges", false);
    scene.host.column.addAndMakeVisible(two);
    two.setValuePointer(&first);
    two.setSecondValuePointer(&second);
    // The test reads the sliders only after this call, which brings the bound floats into them.
    two.update();
    EXPECT_NEAR(two.getSlider()->getValue(), 0.25, 1e-6);
    EXPECT_NEAR(two.getSecondSlider()->getValue(), 0.75, 1e-6);
    // One call on the row switches both sliders, so they cannot end up in different states.
    two.setSliderEnabled(false);
    EXPECT_FALSE(two.getSlider()->isEnabled());
    EXPECT_FALSE(two.getSecondSlider()->isEnabled());
}

TEST(SxImageListSliderRows, SnapshotOfTheRows)
{
    TestAppDelegate app("Tamsor");
    Scene scene(4);
    juce::Component panel;
    scene.host.column.addAndMakeVisible(panel);
    panel.setBounds(0, 0, 256, 280);
    std::uint32_t colour = 0x3060a0ffu;
    SxLabelDualImageListSlider dual("dual", nullptr, "Edges", "Thumbnail_Edges", "Edges", "Thumbnail_Artistic_Overlay",
                                    "Overlays", false);
    SxLabelMultiSelectionImageListSlider multi("multi", nullptr, "Pick", scene.pictures.entries(), "Pick", false, false,
                                               {}, true, true);
    SxLabelImageListSliderWithColorPickerInImageList tinted("tinted", nullptr, "Texture", "Tint", &colour,
                                                            scene.pictures.entries(), "Textures", false, false, {});
    SxLabelImageListTwoSliders two("two", nullptr, "Size", "Grain", "Thumbnail_Edges", "Edges", false);
    int y = 4;
    for (auto* row : std::initializer_list<SxSlider*>{&dual, &multi, &tinted, &two})
    {
        panel.addAndMakeVisible(row);
        // The row's positioner would be free to move it back, so it is removed before the row is
        // stacked by hand. This comes after the adding, which has given the row its size from the
        // panel.
        row->setPositioner(nullptr);
        row->setTopLeftPosition(0, y);
        // Leaves 6 pixels between rows. After the last row, y is also the height of the area to be
        // captured.
        y += row->getHeight() + 6;
    }
    dual.setSelectedImage(dual.getImageList().getEntryNames()[1]);
    // The area is given in the panel's coordinates and converted, because the snapshot is taken
    // from the window root.
    const auto image = scene.window.root.createComponentSnapshot(
        scene.window.root.getLocalArea(&panel, juce::Rectangle<int>(0, 0, 256, y)), true, 1.0f);
    // Written before the comparison, so the current picture is there to look at even when it does
    // not match the golden one.
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_image_list_rows.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/image_list_rows", test_support::golden::textRendering));
}
