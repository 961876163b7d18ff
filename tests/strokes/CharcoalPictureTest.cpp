// Draws a few thousand charcoal strokes with the generated brush atlas over the generated paper and
// writes the picture into the build folder (test-output/charcoal_strokes.png) for a person to
// look at. The same strokes drawn in tiles must match the one-piece drawing.
#include "strokes/SpriteRendererCharcoal.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
const juce::File charcoalMediaFolder(TAMSOR_MEDIA_DIR);

juce::Image loadPng(const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom(file);
}
} // namespace

using CharcoalPicture = GpuTest;

TEST_F(CharcoalPicture, StrokesOverPaperWithoutSeams)
{
    const juce::Image atlasImage = loadPng(charcoalMediaFolder.getChildFile("Charcoal/charcoal_brushes.png"));
    const juce::String description =
        charcoalMediaFolder.getChildFile("Charcoal/Charcoal_brushes_atlas.xml").loadFileAsString();
    const juce::Image paperImage = loadPng(charcoalMediaFolder.getChildFile("Canvas/Charcoal_Uneven_t.png"));
    ASSERT_TRUE(atlasImage.isValid()) << charcoalMediaFolder.getFullPathName();
    ASSERT_TRUE(paperImage.isValid());

    SpriteSheet sheet;
    sheet.load(new SxImageRgbaBytes(atlasImage), description, 1.0f);
    ASSERT_GT(sheet.getNumEntries(), 10);
    ImagePtr paperColour(new SxImageRgbaBytes(paperImage));
    MaskPtr paper(new SxImageAlphaByte(*paperColour));

    // Off-white paper showing a little of its grain, as the background.
    const int width = 1600, height = 1000;
    ImagePtr background(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int grain = paper->getLinePointer(y % paper->height)[x % paper->width];
            const uint8_t v = uint8_t(226 + (grain - 128) / 12);
            background->setPixel(sxPackColour(255, v, v, uint8_t(v - 8)), x, y);
        }

    // Strokes along three waves, following their direction with some jitter, and a patch of
    // strokes at every angle; a few warm-toned ones show that colour survives the premultiplied
    // pass.
    OwnedSprites sprites;
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float strokeSize = 130.0f;
    for (int i = 0; i < 3000; ++i)
    {
        const int entry = int(unit(random) * float(sheet.getNumEntries()));
        float w = 0, h = 0;
        sheet.getFittedSize(entry, strokeSize, strokeSize, w, h);
        const float scale = 0.6f + unit(random) * 0.6f;
        w *= scale;
        h *= scale;
        float cx, cy, angle;
        if (i < 2400)
        {
            const int wave = i % 3;
            const float t = unit(random);
            cx = 60.0f + t * float(width - 120);
            const float phase = t * 6.2831853f * 1.5f + float(wave);
            cy = 190.0f + float(wave) * 250.0f + std::sin(phase) * 90.0f + (unit(random) - 0.5f) * 150.0f;
            const float slope = std::cos(phase) * 90.0f * 6.2831853f * 1.5f / float(width - 120);
            angle = std::atan(slope) + (unit(random) - 0.5f) * 0.5f;
        }
        else
        {
            cx = 1150.0f + (unit(random) - 0.5f) * 500.0f;
            cy = 860.0f + (unit(random) - 0.5f) * 200.0f;
            angle = unit(random) * 6.2831853f;
        }
        const bool warm = i % 10 == 0;
        const uint32_t colour = warm ? sxPackColour(255, 150, 60, 30) : sxPackColour(255, 25, 24, 28);
        Sprite& s = sprites.add(sheet, entry, cx - w / 2, cy - h / 2, w, h, angle, colour);
        s.setOpacity(0.25f + unit(random) * 0.5f);
        s.setTextureStrength(0.4f + unit(random) * 0.6f);
    }

    auto render = [&](int tileSize)
    {
        ImagePtr canvas(new SxImageRgbaBytes(width, height));
        SpriteRendererCharcoal renderer(&sheet, paper.get(), 0.8f, 0.0f, 0.0f, nullptr, 0.0f);
        renderer.setMaxTileSize(tileSize);
        renderer.render(*canvas, sprites.list, width, height, true, background.get(), true, true, 0.0f, 1.0f);
        return canvas;
    };
    ImagePtr whole = render(4000);
    ImagePtr tiled = render(300); // 6 x 4 tiles, edges through the strokes

    const juce::File output(TAMSOR_TEST_OUTPUT_DIR);
    EXPECT_TRUE(writePicturePng(*tiled, output.getChildFile("charcoal_strokes.png"), true));
    // A full-size view around the point (1500, 300) where four tiles meet, to look for seams.
    ImagePtr corner(new SxImageRgbaBytes(300, 300));
    for (int y = 0; y < corner->height; ++y)
        std::memcpy(corner->getLinePointer(y), tiled->getLinePointer(150 + y) + size_t(1300) * 4,
                    size_t(corner->width) * 4);
    EXPECT_TRUE(writePicturePng(*corner, output.getChildFile("charcoal_strokes_tile_corner.png"), true));

    expectSameUpToEdgeRounding(*whole, *tiled, 300);

    // Dark strokes darken the paper; the far corner stays paper.
    int darkened = 0;
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4)
            darkened += whole->getPixel(x, y).r < 150 ? 1 : 0;
    EXPECT_GT(darkened, width * height / 16 / 20);
    EXPECT_TRUE(whole->getPixel(5, 5).toPacked() == background->getPixel(5, 5).toPacked());
    EXPECT_EQ(whole->getPixel(800, 500).a, 255);
}
