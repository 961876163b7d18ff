// The picture chooser in a real window: grid geometry, choosing a thumbnail and when the owner
// hears of it, selection by name, the auto-close setting, and what a rebuilt or destroyed panel
// leaves behind.
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/widgets/ImageListFixtures.h"

#include "widgets/GenericImageList.h"
#include "widgets/SxColorComponents.h"

#include <gtest/gtest.h>

using widgets_test::Chooser;
using widgets_test::ListHost;
using widgets_test::MemoryPictures;
using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// A chooser list that is ready to open: a 900 x 600 window, the host with its effect column,
// pictures in memory and a recorder for choices. The constructor configures the list and builds
// its panel, so a test can inspect the grid at once or call openAndSettle to bring the panel on
// screen.
struct ListScene
{
    explicit ListScene(int entries, juce::StringArray names = {}) : window(900, 600), host(window), pictures(entries)
    {
        if (names.isEmpty())
            for (int i = 0; i < entries; ++i)
                names.add("entry" + juce::String(i));
        host.column.addAndMakeVisible(list);
        list.setCallback(&chooser);
        // The list is handed raw pointers into pictures, so that member must stay alive and
        // unchanged for as long as the list may read them.
        list.setMemorySource(entries, pictures.data.data(), pictures.sizes.data(), names);
        list.mColumns = 3;
        list.mCellSize = 65;
        list.mBuildsPanel = true;
        list.mTitle = "Paper Background";
        list.setBounds(195, 10, 50, 50);
        list.rebuild();
    }
    ~ListScene()
    {
        // A test can end with its panel still open, so the modal state is ended here, while the
        // list and its panel still exist. The panel is null after destroyPanel, and passing false
        // also catches a panel that is modal but not foremost.
        for (auto* c : {(juce::Component*)list.getPanel()})
            if (c != nullptr && c->isCurrentlyModal(false))
                c->exitModalState(0);
    }
    juce::Point<float> mainButtonCentre() const
    {
        return window.root.getLocalPoint(&list, list.getLocalBounds().getCentre()).toFloat();
    }
    juce::Point<float> thumbnailCentre(int index) const
    {
        // The index must name an existing thumbnail, because the pointer is used unchecked. The
        // point is worked out from the current positions of the parents, so ask for it only once
        // the panel has settled.
        auto* thumbnail = list.getThumbnailButtons()[index];
        return window.root.getLocalPoint(thumbnail, thumbnail->getLocalBounds().getCentre()).toFloat();
    }
    void openAndSettle()
    {
        // The result of the wait is dropped, so a list that does not settle within the limit shows
        // up only in the caller's own checks.
        window.click(mainButtonCentre());
        pumpUntil([&] { return widgets_test::imageListSettled(list); }, 10000);
    }

    // The order matters: the host is built on the window, and the list, declared last, is
    // destroyed first, while its callback, pictures and parent column still exist.
    TestWindow window;
    ListHost host;
    MemoryPictures pictures;
    Chooser chooser;
    GenericImageList list{false, false, {}, false};
};
} // namespace

TEST(GenericImageList, GridGeometryForA254PixelScroller)
{
    // Six entries fill two rows of three exactly and seven start a third, so the row count is
    // checked on both sides of the boundary.
    for (int entries : {6, 7})
    {
        SCOPED_TRACE(entries);
        ListScene scene(entries);
        auto& list = scene.list;
        ASSERT_NE(list.getScroller(), nullptr);
        // Measured on the grid: the scroller itself shrinks while its panel waits outside the tree.
        EXPECT_EQ(list.getScroller()->getViewedComponent()->getWidth(), 254);
        // The scene asked for 65 and the field reads 67 after the rebuild, so the list adjusts it.
        // Three cells and four gaps then take 3 * 67 + 4 * 13 = 253 of the 254 pixels.
        EXPECT_EQ(list.mCellSize, 67);
        EXPECT_EQ(list.getGap(), 13);
        const auto& thumbs = list.getThumbnailButtons();
        ASSERT_EQ(thumbs.size(), entries);
        // A column step is cell plus gap, 67 + 13 = 80, which gives 13, 93 and 173. Rows use the
        // same step from a top margin of 5, so entry 6 sits at 5 + 80 * 2 = 165.
        const int xs[] = {13, 93, 173};
        for (int i = 0; i < entries; ++i)
        {
            EXPECT_EQ(thumbs[i]->getX(), xs[i % 3]) << i;
            EXPECT_EQ(thumbs[i]->getY(), 5 + 80 * (i / 3)) << i;
            EXPECT_EQ(thumbs[i]->getName(), juce::String(i));
        }
        EXPECT_EQ(list.getScroller()->getViewedComponent()->getHeight(), entries == 7 ? 245 : 165);
        // The frame starts 3 pixels up and left of thumbnail 0, which is at (13, 5).
        EXPECT_EQ(list.getSelectionFrame()->getPosition(), juce::Point<int>(10, 2));
        // The panel waits outside the tree until it is opened.
        EXPECT_EQ(list.getPanel()->getParentComponent(), nullptr);
        EXPECT_EQ(list.getMainButton()->getName(), "ImageButtonClosed");
    }
}

TEST(GenericImageList, AChosenThumbnailIsReportedAfterTheCloseDelayOrAtOnceWhenTheListStaysOpen)
{
    for (bool autoClose : {true, false})
    {
        SCOPED_TRACE(autoClose);
        ListScene scene(7);
        // The scene has already built its panel when the setting is written, so the checkbox check
        // below also shows that a value changed after the build is picked up.
        scene.host.properties.getUserSettings()->setValue("shouldCloseImageList", autoClose);
        scene.openAndSettle();
        auto& list = scene.list;
        ASSERT_TRUE(list.isOpen());
        EXPECT_EQ(list.getPanel()->getParentComponent(), &scene.window.root);
        EXPECT_TRUE(list.getPanel()->isCurrentlyModal(false));
        EXPECT_EQ(list.getPanel()->getX(), 900 - 256);
        EXPECT_EQ(list.getMainButton()->getName(), "ImageButtonOpened");
        EXPECT_EQ(list.getAutoCloseCheckbox()->isChecked(), autoClose);

        scene.window.press(scene.thumbnailCentre(4));
        scene.window.release(scene.thumbnailCentre(4));
        EXPECT_TRUE(scene.chooser.chosen.isEmpty()) << "never from inside the click";
        EXPECT_EQ(list.getSelectedIndex(), 4);
        // Entry 4 is in row 1, column 1, at (93, 85), so the frame lands at (90, 82).
        EXPECT_EQ(list.getSelectionFrame()->getPosition(),
                  list.getThumbnailButtons()[4]->getPosition() - juce::Point<int>(3, 3));
        // Closing reports once the panel has slid out; an open list reports as soon as the loop turns.
        if (autoClose)
            EXPECT_EQ(list.getTimerInterval(GenericImageList::reportTimer), 350);
        else
            EXPECT_FALSE(list.isTimerRunning(GenericImageList::reportTimer));

        ASSERT_TRUE(pumpUntil([&] { return !scene.chooser.chosen.isEmpty(); }, 10000));
        EXPECT_EQ(scene.chooser.chosen, juce::Array<int>{4});
        EXPECT_EQ(scene.chooser.fromList, &list);
        if (autoClose)
        {
            EXPECT_FALSE(list.isOpen());
            pumpUntil([&] { return list.getPanel()->getParentComponent() == nullptr; }, 10000);
            EXPECT_EQ(list.getPanel()->getParentComponent(), nullptr);
            EXPECT_FALSE(list.getPanel()->isCurrentlyModal(false));
        }
        else
        {
            EXPECT_TRUE(list.isOpen());
            // The number is larger than the close delay of 350, which gives an unwanted close the
            // time to show.
            pump(400);
            EXPECT_EQ(list.getPanel()->getParentComponent(), &scene.window.root);
        }
        // The loop turns once more so that a duplicate report could arrive; a choice must be
        // reported exactly once.
        pump(50);
        EXPECT_EQ(scene.chooser.chosen.size(), 1);
    }
}

TEST(GenericImageList, EscapeClosesLikeTheCloseButtonAndReportsNothing)
{
    ListScene scene(4);
    scene.openAndSettle();
    // The key goes straight to the handler, so keyboard focus plays no part. True means that the
    // key was used; the letter further down returns false.
    EXPECT_TRUE(scene.list.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), scene.list.getPanel()));
    EXPECT_FALSE(scene.list.isOpen());
    pumpUntil([&] { return scene.list.getPanel()->getParentComponent() == nullptr; }, 10000);
    EXPECT_TRUE(scene.chooser.chosen.isEmpty());
    EXPECT_EQ(scene.list.getPanel()->getParentComponent(), nullptr);
    EXPECT_FALSE(scene.list.keyPressed(juce::KeyPress('a'), nullptr));

    // With cancel reporting, Escape tells the cancel owner instead.
    class CancelOwner : public SxControlChangedCallback
    {
    public:
        void controlChanged(juce::Component* c) override { told.add(c->getName()); }
        juce::StringArray told;
    } cancelOwner;
    scene.list.mCancelNotifies = true;
    scene.list.setCancelCallback(&cancelOwner);
    // The list is already closed here and still reports the cancel. Nothing is pumped before the
    // check, so the owner must be told before keyPressed returns.
    scene.list.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), nullptr);
    EXPECT_EQ(cancelOwner.told, juce::StringArray{"ImageListCancel"});
}

TEST(GenericImageList, SelectionByNameAndIndexSavesTheScrollPositionAndTellsNobody)
{
    ListScene scene(9, {"chalk", "Linen", "kraft", "rough", "smooth", "laid", "felt", "linen", "vellum"});
    auto& list = scene.list;
    // A path with backslashes or slashes, any case: the last match wins.
    list.selectByName("C:\\Papers\\LINEN.png");
    EXPECT_EQ(list.getSelectedIndex(), 7);
    list.selectByName("/home/me/papers/Kraft.jpg");
    EXPECT_EQ(list.getSelectedIndex(), 2);
    list.selectByName("no such paper");
    EXPECT_EQ(list.getSelectedIndex(), 0) << "a bundle or memory source falls back to the first entry";

    // On the 80-pixel grid these thumbnails start at y 5, 85 and 165. The saved position equals
    // the top for entry 4 but is 100 less for entry 7, so it does not simply grow with the row.
    const struct
    {
        int index;
        int savedY;
    } cases[] = {{0, 0}, {4, 85}, {7, 65}};
    for (const auto& c : cases)
    {
        list.selectIndex(c.index);
        EXPECT_EQ(list.getSavedViewPosition(), juce::Point<int>(0, c.savedY)) << c.index;
    }
    // Out of range: nothing is read, the frame stays.
    const auto frame = list.getSelectionFrame()->getPosition();
    list.selectIndex(-1);
    list.selectIndex(99);
    EXPECT_EQ(list.getSelectionFrame()->getPosition(), frame);
    // Reports arrive through the message loop, so it has to run before an empty record proves
    // anything.
    pump(50);
    EXPECT_TRUE(scene.chooser.chosen.isEmpty());
}

TEST(GenericImageList, BlobStoreNameWithoutMatchLeavesTheButtonAlone)
{
    TestWindow window;
    ListHost host(window);
    GenericImageList list(false, false, {}, false);
    host.column.addAndMakeVisible(list);
    list.setSource("papers", "ImageListTestStore");
    list.mBuildsPanel = true;
    list.mColumns = 3;
    list.setBounds(10, 10, 50, 50);
    list.rebuild();
    // Without entries no selection frame is made, even though mBuildsPanel is set, and a failed
    // lookup leaves the index at -1 where the memory source falls back to 0.
    EXPECT_EQ(list.getEntryCount(), 0);
    const auto before = list.getMainButton()->getNormalImage();
    list.selectByName("missing");
    EXPECT_EQ(list.getSelectedIndex(), -1);
    // Comparing two juce::Image objects asks whether they share the same pixel data, so an
    // equal-looking replacement would fail here.
    EXPECT_TRUE(list.getMainButton()->getNormalImage() == before);
    EXPECT_EQ(list.getSelectionFrame(), nullptr);
}

TEST(GenericImageList, RebuildsKeepTheIndexAndADestroyedPanelLeavesNoPartsBehind)
{
    ListScene scene(8);
    auto& list = scene.list;
    list.selectIndex(5);
    // No rebuild call follows, so setColumns must lay the grid out again itself. With four columns
    // entry 5 is in row 1, column 1, directly below entry 1.
    list.setColumns(4);
    EXPECT_EQ(list.getSelectedIndex(), 5);
    EXPECT_EQ(list.getThumbnailButtons().size(), 8);
    EXPECT_EQ(list.getThumbnailButtons()[5]->getY(),
              list.getThumbnailButtons()[1]->getY() + list.mCellSize + list.getGap());
    EXPECT_EQ(list.getSelectionFrame()->getPosition(),
              list.getThumbnailButtons()[5]->getPosition() - juce::Point<int>(3, 3));

    list.destroyPanel();
    EXPECT_EQ(list.getPanel(), nullptr);
    EXPECT_EQ(list.getScroller(), nullptr);
    EXPECT_EQ(list.getSelectionFrame(), nullptr);
    EXPECT_EQ(list.getCancelButton(), nullptr);
    EXPECT_EQ(list.getAutoCloseCheckbox(), nullptr);
    EXPECT_TRUE(list.getThumbnailButtons().isEmpty());
    // Selecting after the panel went touches none of its parts.
    list.selectByName("entry3");
    // The lookup works on the entries of the source, which outlive the panel, so the index still
    // moves to 3.
    EXPECT_EQ(list.getSelectedIndex(), 3);
    list.pressMainButton(); // nothing to open
    EXPECT_FALSE(list.isOpen());

    // Reloading brings the thumbnails back after destroyPanel without a separate rebuild.
    list.reloadEntries();
    EXPECT_EQ(list.getThumbnailButtons().size(), 8);
}

TEST(GenericImageList, UntickingAutoCloseWritesTheSettingAtOnce)
{
    ListScene scene(3);
    scene.openAndSettle();
    auto* box = scene.list.getAutoCloseCheckbox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    const auto centre = scene.window.root.getLocalPoint(&box->getBoxButton(), juce::Point<int>(5, 5)).toFloat();
    scene.window.click(centre);
    EXPECT_FALSE(box->isChecked());
    auto* settings = scene.host.properties.getUserSettings();
    // The default passed here is true, so a setting that was never written would fail as well.
    EXPECT_FALSE(settings->getBoolValue("shouldCloseImageList", true));
    EXPECT_TRUE(settings->getFile().loadFileAsString().contains("shouldCloseImageList"))
        << "the file was written at once";
    EXPECT_FALSE(settings->needsToBeSaved());
}

TEST(GenericImageList, SnapshotOfTheOpenPaperChooser)
{
    TestAppDelegate app("Tamsor");
    TestWindow window(700, 520);
    ListHost host(window);
    Chooser chooser;
    GenericImageList list(false, false, {}, false);
    host.column.addAndMakeVisible(list);
    list.setCallback(&chooser);
    list.setSource("Corbenstudio_Thumbnail_CanvasPapers", {});
    // Stops the test if the source yields no pictures, since an empty chooser would make the image
    // comparison pointless.
    ASSERT_GT(list.getEntryCount(), 0);
    list.mColumns = 3;
    list.mCellSize = 65;
    list.mBuildsPanel = true;
    list.mTitle = "Paper Background";
    list.setBounds(195, 10, 50, 50);
    list.rebuild();
    list.selectIndex(1);
    window.click(window.root.getLocalPoint(&list, juce::Point<int>(25, 25)).toFloat());
    // The panel slides in, so the snapshot has to wait until it rests; otherwise its position
    // would vary between runs.
    pumpUntil([&] { return widgets_test::imageListSettled(list); }, 10000);
    EXPECT_TRUE(list.isOpen());
    // Trimming 380 from the 700-pixel window keeps the right 320 columns, which hold the effect
    // column that starts at 700 - 256 = 444.
    const auto image =
        window.root.createComponentSnapshot(window.root.getLocalBounds().withTrimmedLeft(380), true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_paper_chooser.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/paper_chooser", test_support::golden::textRendering));
    // ListScene and its destructor are not used here, so the panel is closed by hand and the loop
    // runs on before the locals are destroyed.
    list.closePanel();
    pump(500);
}
