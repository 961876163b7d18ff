// The category tiles on their own: widths from the art, the centred row, selection that gives the
// previous tile its pictures and caption colour back, and clicks that only count on opaque art.
#include "app/presets/PresetSegmentController.h"

#include <gtest/gtest.h>

namespace
{
juce::Image tileArt(int width, juce::Colour colour, bool transparentRightHalf = false)
{
    juce::Image image(juce::Image::ARGB, width, 56, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillRect(0, 0, transparentRightHalf ? width / 2 : width, 56);
    return image;
}

struct Recorder : PresetSegmentControllerCallback
{
    juce::Array<int> chosen;
    void tileChosen(int index, PresetSegmentController*, juce::Button*) override { chosen.add(index); }
};

juce::Colour captionColour(juce::Component& tile)
{
    auto* caption = dynamic_cast<juce::Label*>(tile.findChildWithID("SxTiledButtonsLabel"));
    return caption != nullptr ? caption->findColour(juce::Label::textColourId) : juce::Colour();
}
} // namespace

TEST(PresetTiles, WidthsCentringAndSelection)
{
    PresetSegmentController tiles(true);
    tiles.setSize(600, 28);
    const auto edge = tileArt(240, juce::Colours::grey), edgeActive = tileArt(240, juce::Colours::teal);
    // The last tile's art is narrower: the width still comes from the first tile's picture.
    const auto last = tileArt(100, juce::Colours::darkgrey), lastActive = tileArt(100, juce::Colours::cyan);
    tiles.addTile(edge, edge, edgeActive, "chalk");
    tiles.addTile(edge, edge, edgeActive, "Charcoal 2");
    tiles.addTile(last, last, lastActive, "Pencil");
    Recorder recorder;
    tiles.mCallback = &recorder;
    tiles.layoutTiles();

    EXPECT_EQ(tiles.getTileWidth(), 120);
    EXPECT_EQ(tiles.getTileHeight(), 28);
    EXPECT_EQ(tiles.getRow()->getBounds(), juce::Rectangle<int>(120, 0, 360, 28)) << "centred in 600";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tiles.getTile(i)->getBounds(), juce::Rectangle<int>(i * 120, 0, 120, 28));

    // Tile 0 starts selected, showing its pressed picture, without a report.
    EXPECT_EQ(tiles.getSelectedIndex(), 0);
    EXPECT_TRUE(recorder.chosen.isEmpty());
    EXPECT_EQ(tiles.getTile(0)->getNormalImage().getPixelAt(5, 5), edgeActive.getPixelAt(5, 5));
    EXPECT_EQ(captionColour(*tiles.getTile(0)), PresetSegmentController::selectedCaptionColour);

    // A click on another tile selects it and reports it; the first gets its own pictures back.
    tiles.buttonClicked(tiles.getTile(2));
    EXPECT_EQ(recorder.chosen, juce::Array<int>({2}));
    EXPECT_EQ(tiles.getSelectedIndex(), 2);
    EXPECT_EQ(tiles.getTile(0)->getNormalImage().getPixelAt(5, 5), edge.getPixelAt(5, 5));
    EXPECT_EQ(tiles.getTile(0)->getDownImage().getPixelAt(5, 5), edgeActive.getPixelAt(5, 5));
    EXPECT_EQ(captionColour(*tiles.getTile(0)), PresetSegmentController::normalCaptionColour);
    EXPECT_EQ(tiles.getTile(2)->getNormalImage().getPixelAt(5, 5), lastActive.getPixelAt(5, 5));

    // The selected tile is not listened to; a disabled strip reports nothing.
    tiles.getTile(2)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(recorder.chosen.size(), 1);
    tiles.setEnabled(false);
    tiles.buttonClicked(tiles.getTile(1));
    EXPECT_EQ(recorder.chosen.size(), 1);
    EXPECT_EQ(tiles.getSelectedIndex(), 2);
    // An index that names no tile changes nothing.
    tiles.selectTile(7);
    tiles.selectTile(-1);
    EXPECT_EQ(tiles.getSelectedIndex(), 2);
}

TEST(PresetTiles, OnlyOpaqueArtTakesClicks)
{
    PresetSegmentController tiles(false);
    tiles.setSize(400, 28);
    const auto half = tileArt(240, juce::Colours::grey, true);
    tiles.addTile(half, half, half, "a");
    tiles.addTile(half, half, half, "b");
    tiles.layoutTiles();
    auto* tile = tiles.getTile(1);
    EXPECT_EQ(tiles.getRow()->getX(), 0) << "not centred";
    // The button learns where its picture lies when it paints.
    tile->createComponentSnapshot(tile->getLocalBounds());
    // Hit tests go through the component, as a click's search does.
    auto& asComponent = static_cast<juce::Component&>(*tile);
    EXPECT_TRUE(asComponent.hitTest(10, 10));
    EXPECT_FALSE(asComponent.hitTest(100, 10)) << "the transparent half of the art";
}
