// The framed panel: where its bars, well and title go, and how it looks.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"

#include "widgets/SxPanelComponent.h"

#include <gtest/gtest.h>

namespace
{
juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Searches all levels below the parent, not just direct children, and returns the first match or
// null. Names must therefore be unique within a panel for the result to be certain.
juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(parent, all);
    for (auto* c : all)
        if (c->getName() == name)
            return c;
    return nullptr;
}
} // namespace

TEST(SxPanelComponent, FrameRowsOfA400By150Panel)
{
    SxPanelComponent panel(false, false);
    panel.setSize(400, 150);
    panel.setTitle("Before Build");
    // The size and title are set first: building creates the parts, and the label must pick up the
    // title stored before it existed.
    panel.buildPanel();

    auto* title = panel.getTitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getName(), "SxPanelComponentTitleLabel");
    EXPECT_EQ(title->getText(), "Before Build") << "a title set before building shows when built";
    // The 190-pixel label is centred: (400 - 190) / 2 = 105.
    EXPECT_EQ(title->getBounds(), juce::Rectangle<int>(105, 3, 190, 23));
    EXPECT_EQ(title->getParentComponent(), &panel);

    auto* well = childNamed(panel, "centerInsetImgComp");
    ASSERT_NE(well, nullptr);
    // 3 pixels are left free on each side (400 - 6 = 394), and 27 rows each for title bar and
    // footer: 150 - 54 = 96.
    EXPECT_EQ(well->getBounds(), juce::Rectangle<int>(3, 27, 394, 96));
    auto* topInset = childNamed(panel, "topInsetImgComp");
    ASSERT_NE(topInset, nullptr);
    EXPECT_EQ(topInset->getBounds(), juce::Rectangle<int>(3, 30, 394, 27));

    // Once built, a new title must reach the existing label without another buildPanel().
    panel.setTitle("After");
    EXPECT_EQ(title->getText(), "After");

    // The drawn frame: title bar in rows 0-26, the dark well between, the footer in rows 123-149.
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), false);
    EXPECT_EQ(pixel(image, 200, 20).getRed(), 45) << "title bar";
    EXPECT_EQ(pixel(image, 200, 80), juce::Colour(32, 32, 32)) << "well";
    EXPECT_EQ(pixel(image, 200, 135), juce::Colour(39, 39, 39)) << "footer";
    // x = 4 is one pixel inside the well's left edge at 3, where the rim is drawn. The tolerance
    // of 2 allows for slight blending differences.
    EXPECT_NEAR(pixel(image, 4, 80).getRed(), 25, 2) << "the inset's rim shows beside the fill";

    // Resizing keeps the frame fitted.
    panel.setSize(300, 200);
    // The same margins at the new size: 300 - 6 = 294 and 200 - 54 = 146. The title moves to (300
    // - 190) / 2 = 55.
    EXPECT_EQ(well->getBounds(), juce::Rectangle<int>(3, 27, 294, 146));
    EXPECT_EQ(title->getX(), 55);
}

TEST(SxPanelComponent, NoTitleBarAndShortBodyMoveTheWell)
{
    SxPanelComponent bare(true, false);
    bare.setSize(200, 100);
    bare.buildPanel();
    // Without a title bar the well starts at 23 instead of 27 and ends at 96, 4 rows above the
    // panel's bottom.
    EXPECT_EQ(childNamed(bare, "centerInsetImgComp")->getBounds(), juce::Rectangle<int>(3, 23, 194, 73));
    // The label still exists, so getTitleLabel() can be called, but it has no parent and is not
    // drawn.
    EXPECT_EQ(bare.getTitleLabel()->getParentComponent(), nullptr) << "no title bar, no title on the panel";

    SxPanelComponent shortBody(false, true);
    shortBody.setSize(200, 100);
    shortBody.buildPanel();
    // The short body takes 10 rows off the usual height: 100 - 54 - 10 = 36.
    EXPECT_EQ(childNamed(shortBody, "centerInsetImgComp")->getBounds(), juce::Rectangle<int>(3, 27, 194, 36));
}

TEST(HorizontalTileComponent, CapsAtHalfSizeAndOverlappingWhenNarrow)
{
    juce::Image left(juce::Image::ARGB, 20, 10, true), middle(juce::Image::ARGB, 10, 10, true),
        right(juce::Image::ARGB, 20, 10, true);
    left.clear(left.getBounds(), juce::Colours::red);
    middle.clear(middle.getBounds(), juce::Colours::green);
    right.clear(right.getBounds(), juce::Colours::blue);

    HorizontalTileComponent tile(left, middle, right);
    // At half size each 20-pixel cap covers 10 pixels: red in 0-9, blue in 50-59, and the middle
    // fills the 40 between.
    tile.setSize(60, 10);
    auto image = tile.createComponentSnapshot(tile.getLocalBounds(), false);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(30, 5), juce::Colours::green);
    EXPECT_EQ(image.getPixelAt(55, 5), juce::Colours::blue);

    // Two 10-pixel caps do not fit in 16, so they share columns 6-9. Blue at x = 8 shows that the
    // right cap is drawn last.
    tile.setSize(16, 10);
    image = tile.createComponentSnapshot(tile.getLocalBounds(), false);
    EXPECT_EQ(image.getPixelAt(2, 5), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(8, 5), juce::Colours::blue) << "the right cap overlaps the left";
    for (int x = 0; x < 16; ++x)
        EXPECT_NE(image.getPixelAt(x, 5), juce::Colours::green) << "no middle when there is no room";
}

TEST(SxPanelComponent, SnapshotOfADialogPanel)
{
    SxDialogPanelComponent panel;
    panel.setSize(320, 220);
    panel.setTitle("Name Your Preset");
    panel.buildPanel();
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), false, 1.0f);
    // Written before the comparison, so the picture is there to look at even when it does not
    // match the golden image.
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_dialog_panel.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/dialog_panel", test_support::golden::textRendering));
}
