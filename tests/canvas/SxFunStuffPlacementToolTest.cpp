// The fun-item tool: what a press hits, selection by click, moves that stay in the picture, corner
// drags that turn and scale, the item buttons and their releases, the overlay (a picture of items
// and a bubble over a photo, kept as a golden picture).
#include "canvas/SxFunStuffPlacementTool.h"
#include "tests/canvas/FunItemTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace funitem_test;

namespace
{
/** A 400 x 300 view showing a 300 x 200 picture at zoom 1, offsets (0, 0): view = picture
    coordinates. */
struct ToolFixture
{
    ToolFixture() : window(400, 300), host(window.root), tool("funTool", {}, {}, {}), mouse(*viewPtr())
    {
        show(makePicture(300, 200));
        tool.provider = &owner;
    }
    ~ToolFixture()
    {
        view->activateTool(nullptr);
        view.reset();
    }

    GenericAppDocument* viewPtr()
    {
        view = std::make_unique<GenericAppDocument>();
        host.view = view.get();
        host.documentView = view.get();
        window.root.addAndMakeVisible(view.get());
        view->setBounds(0, 0, 400, 300);
        return view.get();
    }
    void show(ImageRef shown)
    {
        picture = std::move(shown);
        host.source = picture.get();
        view->setDisplayImage(picture.get());
        view->zoom = 1.0f;
        view->offsetX = view->offsetY = 0.0f;
    }
    void activate() { view->activateTool(&tool); }
    void click(juce::Point<float> at)
    {
        mouse.down(at);
        mouse.up(at);
    }
    void dragFromTo(juce::Point<float> from, juce::Point<float> to)
    {
        mouse.down(from);
        mouse.drag(to);
        mouse.up(to);
    }
    /** The standard item: centre (150, 100), 160 x 100: corners (70, 50) (230, 50) (70, 150)
        (230, 150), top edge 160 long. */
    CountingItem* standardItem(bool selected = true) { return owner.addCounting(150, 100, 160, 100, selected); }

    widgets_test::TestWindow window;
    FunHost host;
    std::unique_ptr<GenericAppDocument> view;
    ImageRef picture;
    ItemOwner owner;
    SxFunStuffPlacementTool tool;
    Mouse mouse;
};

using Mode = SxFunStuffPlacementTool::FunDragMode;
} // namespace

TEST(FunStuffPlacementTool, ButtonPositions)
{
    ToolFixture f;
    CountingItem* item = f.standardItem();
    const auto at = [&](int index)
    {
        const SxPoint p = funItemButtonPosition(*item, f.view.get(), 34, index);
        return juce::Point<float>(std::round(p.x), std::round(p.y));
    };
    // Close only: the top edge's midpoint.
    EXPECT_EQ(at(0), juce::Point<float>(150, 50));
    EXPECT_EQ(at(4), juce::Point<float>(150, 150)) << "reset at the bottom edge's midpoint";
    // Close and lock: half the spacing either side.
    item->mShowLockButton = true;
    EXPECT_EQ(at(0), juce::Point<float>(167, 50));
    EXPECT_EQ(at(1), juce::Point<float>(133, 50));
    // Close and clone: the close button goes left.
    item->mShowLockButton = false;
    item->mShowCloneButton = true;
    EXPECT_EQ(at(0), juce::Point<float>(133, 50));
    EXPECT_EQ(at(2), juce::Point<float>(167, 50));
    // Three buttons: close in the middle, the others a whole spacing away.
    item->mShowEditButton = true;
    EXPECT_EQ(at(0), juce::Point<float>(150, 50));
    EXPECT_EQ(at(1), juce::Point<float>(116, 50));
    EXPECT_EQ(at(2), juce::Point<float>(184, 50));
    // Rotated half a turn the row runs the other way; a row inset moves it into the item.
    item->orientation = juce::MathConstants<double>::pi;
    EXPECT_EQ(at(1), juce::Point<float>(184, 150));
    const SxPoint inset = funItemButtonPosition(*item, f.view.get(), 34, 0, 34);
    EXPECT_NEAR(inset.y, 150 - 34, 0.01);

    // Two buttons on a top edge shorter than 110: the close button sits on the midpoint.
    CountingItem* small = f.owner.addCounting(150, 100, 100, 60);
    small->mShowLockButton = true;
    EXPECT_FALSE(isFunItemLargeEnough(*small, f.view.get()));
    const SxPoint close = funItemButtonPosition(*small, f.view.get(), 34, 0);
    EXPECT_FLOAT_EQ(close.x, 150);
    EXPECT_FLOAT_EQ(close.y, 70);
    f.view->zoom = 1.1f;
    EXPECT_TRUE(isFunItemLargeEnough(*small, f.view.get())) << "the length is measured on the view";
}

TEST(FunStuffPlacementTool, PressPrecedence)
{
    const struct
    {
        float x, y;
        int mode;
        const char* what;
    } cases[] = {
        {150, 100, Mode::funDragMove, "inside"},        {150, 50, Mode::funDragClose, "close button"},
        {116, 50, Mode::funDragLock, "lock button"},    {184, 50, Mode::funDragClone, "clone button"},
        {150, 150, Mode::funDragReset, "reset button"}, {72, 52, Mode::funDragHandle, "corner 0"},
        {229, 149, Mode::funDragHandle, "corner 3"},    {20, 20, Mode::funDragNone, "outside"},
    };
    for (const auto& c : cases)
    {
        ToolFixture f;
        CountingItem* item = f.standardItem();
        item->mShowLockButton = item->mShowCloneButton = item->mShowResetButton = true;
        f.activate();
        f.mouse.down({c.x, c.y});
        EXPECT_EQ(f.tool.getDragMode(), c.mode) << c.what;
        f.mouse.up({c.x + 40, c.y + 40}); // dragged away: no button acts
        EXPECT_EQ(f.owner.deletes + (int)f.owner.resets.size(), 0) << c.what;
    }

    ToolFixture f;
    CountingItem* item = f.standardItem();
    item->mShowEditButton = item->mShowCloneButton = true;
    f.activate();
    f.mouse.down({116, 50});
    EXPECT_EQ(f.tool.getDragMode(), Mode::funDragEdit);
    f.mouse.up({116, 50});
    EXPECT_EQ(item->editorsShown, 1);
    EXPECT_EQ(f.tool.dragHandle, 0);
    f.mouse.down({229, 51});
    EXPECT_EQ(f.tool.dragHandle, 2);
    f.mouse.up({229, 51});
}

TEST(FunStuffPlacementTool, FirstPressSelectsThenPressAndDragMoves)
{
    ToolFixture f;
    CountingItem* lower = f.standardItem(false);
    CountingItem* upper = f.owner.addCounting(260, 160, 60, 60, false);
    f.activate();
    EXPECT_TRUE(lower->isSelected) << "activation selects the first item";
    f.owner.selections.clear();

    f.mouse.down({265, 165});
    EXPECT_TRUE(upper->isSelected);
    EXPECT_FALSE(lower->isSelected);
    EXPECT_EQ(f.owner.selections, std::vector<SxFunItem*>{upper});
    f.mouse.drag({295, 185});
    f.mouse.up({295, 185});
    EXPECT_FLOAT_EQ(upper->centreX, 260) << "the selecting press does not move";
    EXPECT_TRUE(f.owner.changes.empty());

    f.host.renders.clear();
    f.host.flags.clear();
    f.dragFromTo({265, 165}, {285, 180});
    EXPECT_FLOAT_EQ(upper->centreX, 280);
    EXPECT_FLOAT_EQ(upper->centreY, 175);
    ASSERT_EQ(f.owner.changes.size(), 2u);
    EXPECT_FALSE(f.owner.changes[0].finished);
    EXPECT_TRUE(f.owner.changes[1].finished);
    EXPECT_FLOAT_EQ(f.owner.changes[1].before.centreX, 260) << "reported against the press";
    ASSERT_GE(f.host.renders.size(), 3u);
    EXPECT_TRUE(f.host.flags.front());
    EXPECT_FALSE(f.host.flags.back()) << "the release renders the whole picture once";

    // A click that does not move the item is a click on it.
    f.click({280, 175});
    EXPECT_EQ(upper->clicks, 1);

    // Renders only at the commit when the owner does not want them while dragging.
    f.owner.renderWhileDragging = false;
    f.host.renders.clear();
    f.dragFromTo({280, 175}, {270, 165});
    EXPECT_EQ(f.host.renders.size(), 1u);
}

TEST(FunStuffPlacementTool, MovesStayInsideThePicture)
{
    ToolFixture f;
    CountingItem* item = f.standardItem();
    f.activate();
    f.mouse.down({150, 100});
    f.mouse.drag({0, 100});
    EXPECT_FLOAT_EQ(item->centreX, 150) << "a centre at x = 0 leaves the item where it was";
    f.mouse.drag({300, 200});
    EXPECT_FLOAT_EQ(item->centreX, 300) << "the last column is inside";
    f.mouse.drag({301, 150});
    EXPECT_FLOAT_EQ(item->centreX, 300);
    EXPECT_FLOAT_EQ(item->centreY, 200);
    f.mouse.up({301, 150});

    // A locked item does not move; a press inside it only selects.
    item->mIsCurrentlyLocked = true;
    f.dragFromTo({290, 190}, {200, 100});
    EXPECT_FLOAT_EQ(item->centreX, 300);
}

TEST(FunStuffPlacementTool, CornersTurnAndScaleAboutTheCentre)
{
    ToolFixture f;
    CountingItem* item = f.standardItem();
    f.activate();
    // Corner 3 (230, 150) pulled out along its diagonal to twice the distance.
    f.mouse.down({230, 150});
    f.mouse.drag({310, 200});
    EXPECT_NEAR(item->width, 320, 0.5);
    EXPECT_NEAR(item->height, 200, 0.5);
    EXPECT_NEAR(item->orientation, 0.0, 1e-4);
    // A quarter turn about the centre.
    f.mouse.drag({100, 180});
    EXPECT_NEAR(item->orientation, -juce::MathConstants<double>::halfPi, 1e-3);
    EXPECT_NEAR(item->width, 160, 0.5);
    f.mouse.up({100, 180});
    EXPECT_EQ(f.owner.finishedChanges(), 1);
    EXPECT_GT(f.owner.changes.front().region.right, 310) << "the step region covers the new box";

    // Shift scales without turning.
    ToolFixture g;
    CountingItem* other = g.standardItem();
    g.activate();
    g.mouse.keys = juce::ModifierKeys::shiftModifier;
    g.mouse.down({230, 150});
    g.mouse.drag({190, 200});
    EXPECT_NEAR(other->orientation, 0.0, 1e-6);
    EXPECT_NE(other->width, 160.0f);
    // Never smaller than 3 x int(15 / zoom) on the larger side.
    g.mouse.drag({151, 101});
    EXPECT_GE(std::max(other->width, other->height), 45.0f - 0.01f);
    g.mouse.up({151, 101});
}

TEST(FunStuffPlacementTool, ResizingCornersAndTheRotateHandle)
{
    ToolFixture f;
    f.tool.rotateScaleCorners = false;
    CountingItem* item = f.standardItem();
    f.activate();
    // Corner 3 dragged in: the item resizes, keeping its aspect ratio without Shift.
    f.dragFromTo({230, 150}, {190, 125});
    EXPECT_LT(item->width, 160.0f);
    EXPECT_NEAR(item->width / item->height, 1.6f, 0.02f);
    // Never below 15 x 15.
    f.dragFromTo({item->c3.x, item->c3.y}, {10, 10});
    EXPECT_GE(item->width, 15.0f - 0.01f);
    EXPECT_GE(item->height, 15.0f - 0.01f);

    // The rotate handle, 25 view pixels below the bottom edge, turns the item.
    ToolFixture g;
    g.tool.rotateScaleCorners = false;
    CountingItem* turned = g.standardItem();
    g.activate();
    g.mouse.down({150, 175});
    EXPECT_EQ(g.tool.getDragMode(), Mode::funDragHandle);
    EXPECT_EQ(g.tool.dragHandle, 4);
    g.mouse.drag({225, 100});
    g.mouse.up({225, 100});
    EXPECT_NEAR(turned->orientation, juce::MathConstants<double>::halfPi, 1e-3);
    EXPECT_FLOAT_EQ(turned->width, 160);
}

TEST(FunStuffPlacementTool, ButtonReleases)
{
    // Close deletes the item, locked or not.
    {
        ToolFixture f;
        CountingItem* item = f.standardItem();
        item->mIsCurrentlyLocked = true;
        f.activate();
        f.click({150, 50});
        EXPECT_EQ(f.owner.deletes, 1);
        EXPECT_TRUE(f.owner.items.isEmpty());
        EXPECT_EQ(f.tool.currentItem, nullptr);
        f.click({150, 100}); // nothing left: no crash
    }
    // Reset on an unlocked item resets it; on a locked one the press selects by hit instead.
    {
        ToolFixture f;
        CountingItem* item = f.standardItem();
        item->mShowResetButton = true;
        f.activate();
        f.click({150, 150});
        EXPECT_EQ(f.owner.resets, std::vector<SxFunItem*>{item});
        item->mIsCurrentlyLocked = true;
        f.mouse.down({150, 150});
        EXPECT_EQ(f.tool.getDragMode(), Mode::funDragNone);
        f.mouse.up({150, 150});
        EXPECT_EQ(f.owner.resets.size(), 1u);
    }
    // Lock toggles; a locked item's handles do not drag.
    {
        ToolFixture f;
        CountingItem* item = f.standardItem();
        item->mShowLockButton = true;
        f.activate();
        f.click({133, 50});
        EXPECT_TRUE(item->mIsCurrentlyLocked);
        f.dragFromTo({230, 150}, {300, 200});
        EXPECT_FLOAT_EQ(item->width, 160);
        f.tool.selectItem(item);
        f.click({133, 50});
        EXPECT_FALSE(item->mIsCurrentlyLocked);
    }
    // A drag that started on a button and left it does nothing.
    {
        ToolFixture f;
        f.standardItem();
        f.activate();
        f.dragFromTo({150, 50}, {150, 10});
        EXPECT_EQ(f.owner.deletes, 0);
    }
}

TEST(FunStuffPlacementTool, CloneAppearsOffsetSelectedAndOnTop)
{
    ToolFixture f;
    CountingItem* source = f.standardItem();
    f.owner.addCounting(40, 40, 30, 30);
    source->mShowCloneButton = true;
    source->mImage = new SxImageRgbaBytes(16, 10);
    f.activate();
    f.owner.selections.clear();
    f.click({167, 50});
    ASSERT_EQ(f.owner.items.size(), 3);
    SxFunItem* clone = f.owner.items.getLast();
    EXPECT_NE(dynamic_cast<CountingItem*>(clone), nullptr) << "a clone is of the source's class";
    EXPECT_FLOAT_EQ(clone->centreX, 180);
    EXPECT_FLOAT_EQ(clone->centreY, 130);
    EXPECT_FLOAT_EQ(clone->width, 160);
    EXPECT_TRUE(clone->isSelected);
    EXPECT_FALSE(source->isSelected);
    EXPECT_NE(clone->mImage, source->mImage);
    EXPECT_EQ(f.owner.selections, std::vector<SxFunItem*>{clone});
    ASSERT_EQ(f.owner.changes.size(), 1u);
    EXPECT_TRUE(f.owner.changes[0].finished);
    EXPECT_EQ(f.owner.changes[0].item, clone);
    EXPECT_EQ(f.host.undoSnapshots, 1);
    EXPECT_EQ(f.tool.currentItem, clone);
}

TEST(FunStuffPlacementTool, SelectionOrderAndHover)
{
    ToolFixture f;
    CountingItem* a = f.owner.addCounting(50, 50, 40, 40);
    CountingItem* b = f.owner.addCounting(150, 50, 40, 40);
    CountingItem* c = f.owner.addCounting(250, 50, 40, 40, true);
    f.activate();
    EXPECT_EQ(f.owner.selections, std::vector<SxFunItem*>{c}) << "activation reports the selected item";

    f.tool.selectItem(a);
    EXPECT_EQ(f.tool.getCurrentIndex(), 0);
    f.tool.bringToFront();
    EXPECT_EQ(f.owner.items.getLast(), a);
    EXPECT_EQ(f.tool.getCurrentIndex(), 2);
    f.tool.sendToBack();
    EXPECT_EQ(f.owner.items.getFirst(), a);
    f.tool.bringToFrontOnSelect = true;
    f.tool.selectItem(b);
    EXPECT_EQ(f.owner.items.getLast(), b);
    EXPECT_EQ(f.owner.selections.back(), b);
    f.tool.selectItem(nullptr);
    EXPECT_EQ(f.tool.getCurrentIndex(), -1);
    EXPECT_EQ(f.owner.selections.back(), nullptr);

    // The topmost unlocked item under the pointer is hovered; a locked one only when alone.
    f.owner.addCounting(150, 50, 40, 40)->mIsCurrentlyLocked = true;
    f.mouse.move({150, 50});
    EXPECT_EQ(f.tool.hoveredItem, b);
    f.mouse.move({10, 190});
    EXPECT_EQ(f.tool.hoveredItem, nullptr);
    // A click on empty canvas clears the selection.
    f.tool.selectItem(b);
    f.click({10, 190});
    EXPECT_FALSE(b->isSelected);
    EXPECT_EQ(f.tool.currentItem, nullptr);

    // The keys are the placement tool's, which work on its own owner: this tool has none, so an
    // arrow is taken without moving anything and Delete is left to others.
    f.tool.selectItem(b);
    f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_FLOAT_EQ(b->centreX, 150);
    EXPECT_EQ(f.owner.items.size(), 4);
}

TEST(FunStuffPlacementTool, OverlayOfStickersAndABubbleOverAPhoto)
{
    ToolFixture f;
    const juce::Image photo = juce::ImageFileFormat::loadFrom(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("citrus.jpg"));
    ASSERT_TRUE(photo.isValid());
    ImageRef picture(new SxImageRgbaBytes(photo.rescaled(360, 270, juce::Graphics::highResamplingQuality)));

    // A sticker (locked, with lock and clone buttons), a plain sticker and a bubble with text.
    auto sticker = [](juce::Colour colour)
    {
        juce::Image art(juce::Image::ARGB, 120, 120, true);
        juce::Graphics g(art);
        juce::Path star;
        star.addStar({60, 60}, 5, 24, 56, 0.0f);
        g.setColour(colour);
        g.fillPath(star);
        g.setColour(juce::Colours::black);
        g.strokePath(star, juce::PathStrokeType(4.0f));
        return new SxImageRgbaBytes(art);
    };
    SxFunItem* star = f.owner.add(std::make_unique<CountingItem>(), 80, 200, 90, 90);
    star->mImage = sticker(juce::Colours::gold);
    star->orientation = -0.3;
    star->mIsCurrentlyLocked = true;
    SxFunItem* plain = f.owner.add(std::make_unique<CountingItem>(), 300, 210, 70, 70);
    plain->mImage = sticker(juce::Colours::deepskyblue);
    auto bubbleItem = std::make_unique<SxBubbleItem>();
    bubbleItem->mImage = speechBubblePicture();
    bubbleItem->mTextArea = speechBubbleTextArea();
    bubbleItem->mText = "Fresh lemons!";
    bubbleItem->mFontIndex = 0;
    for (int i = 0; i < bubbleItem->mFonts.size(); ++i)
        if (bubbleItem->mFonts[i].getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
            bubbleItem->mFontIndex = i;
    bubbleItem->renderText();
    SxFunItem* bubble = f.owner.add(std::move(bubbleItem), 195, 112, 190, 146, true);
    bubble->orientation = 0.12;
    bubble->mShowLockButton = bubble->mShowCloneButton = bubble->mShowResetButton = true;

    // The owner draws the items into the picture; the tool draws its overlay over it.
    for (auto* item : f.owner.items)
    {
        item->updateCorners();
        item->drawImage(*picture, *item->getImage(), nullptr, true, true, 1.0f);
    }
    f.show(std::move(picture));
    f.view->setBounds(0, 0, 360, 270);
    f.activate();
    const juce::Image shot = f.view->createComponentSnapshot(f.view->getLocalBounds(), true, 1.0f);
    test_support::writeSnapshot(shot, "fun_item_tool_overlay.png");
    EXPECT_GT(f.owner.overlays, 0) << "the owner paints last";
    EXPECT_TRUE(test_support::matchesGolden(shot, "canvas/fun_item_tool_overlay", test_support::golden::textRendering));
}
