// The generated drawing media as the effects meet them: brush atlases and papers read from the
// content bundle beside the test program, loaded as sprite sheets and drawn with the charcoal
// renderer. Writes one sample sheet per atlas (every paper) into the test output folder for a person
// to look at.
#include "foundation/SxContentBundle.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <random>

namespace
{
struct AtlasName
{
    const char* image;
    const char* description;
};

const AtlasName atlases[] = {
    {"charcoal_brushes", "Charcoal_brushes_atlas"},
    {"charcoal_detail_brushes", "Charcoal_detail_brushes_atlas"},
    {"charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas"},
    {"charcoal_scumble_1_brushes", "Charcoal_scumble_1_brushes_atlas"},
    {"charcoal_scumble_2_brushes", "Charcoal_scumble_2_brushes_atlas"},
    {"charcoal_background_brushes", "Charcoal_background_brushes_atlas"},
};

const char* const papers[] = {"Charcoal_Uneven_t", "SketchPaper_t",      "Canvas_2_Large_t", "Parchment_t",
                              "Charcoal_Course_t", "Watercolor_Large_t", "Canvas_Small_t",   "Newsprint_t"};

juce::String descriptionText(const char* name)
{
    juce::MemoryBlock block;
    loadBundleEntryData("Charcoal", name, block);
    return block.toString();
}

int describedCount(const juce::String& description)
{
    auto xml = juce::XmlDocument::parse(description);
    if (xml == nullptr || xml->getChildByName("dict") == nullptr)
        return -1;
    bool next = false;
    for (auto* child : xml->getChildByName("dict")->getChildIterator())
    {
        if (next)
            return child->getAllSubText().getIntValue();
        next = child->hasTagName("key") && child->getAllSubText() == "count";
    }
    return -1;
}

class MediaAtlas : public GpuTest
{
protected:
    TestAppDelegate app{"Tamsor"};
};
} // namespace

TEST_F(MediaAtlas, EveryAtlasLoadsFromTheBundleWithAllEntriesInside)
{
    // The small bundle is the same description over an atlas reduced four times, read at 0.25.
    const struct
    {
        const char* bundle;
        float scale;
    } bundles[] = {{"Charcoal", 1.0f}, {"Charcoal_Small", 0.25f}};
    for (const auto& b : bundles)
        for (const AtlasName& a : atlases)
        {
            SCOPED_TRACE(juce::String(b.bundle) + "/" + a.image);
            SxImageRgbaBytes* atlas = loadBundleRgbaImage(b.bundle, a.image);
            ASSERT_NE(atlas, nullptr);
            const float width = float(atlas->width), height = float(atlas->height);
            const juce::String description = descriptionText(a.description);
            const int count = describedCount(description);
            ASSERT_GE(count, 16);

            SpriteSheet sheet;
            sheet.load(atlas, description, b.scale);
            // No entry was dropped for lying outside the atlas or being empty.
            ASSERT_EQ(sheet.getNumEntries(), count);
            for (int i = 0; i < count; ++i)
            {
                const SpriteSheetEntry* e = sheet.getEntry(i);
                ASSERT_NE(e, nullptr);
                EXPECT_GE(e->rect.left, 0.0f);
                EXPECT_GE(e->rect.top, 0.0f);
                EXPECT_LE(e->rect.right, width - 1.0f);
                EXPECT_LE(e->rect.bottom, height - 1.0f);
                EXPECT_GT(e->rect.right - e->rect.left, 2.0f);
                // A real deposit: some coverage on average, and charcoal-grey rather than empty.
                EXPECT_GT(e->meanColour & 0xFFu, 8u) << e->name;
            }
        }
}

TEST_F(MediaAtlas, SampleDrawingOfEveryAtlasOverEveryPaper)
{
    constexpr int cellWidth = 300, cellHeight = 220, columns = 4, rows = 2;
    constexpr int width = cellWidth * columns, height = cellHeight * rows;
    const juce::File output(TAMSOR_TEST_OUTPUT_DIR);

    std::vector<MaskPtr> paperGrains;
    for (const char* name : papers)
    {
        paperGrains.emplace_back(loadBundleAlphaImage("Canvas", name));
        ASSERT_NE(paperGrains.back(), nullptr) << name;
    }

    for (const AtlasName& a : atlases)
    {
        SCOPED_TRACE(a.image);
        SpriteSheet sheet;
        sheet.load(loadBundleRgbaImage("Charcoal", a.image), descriptionText(a.description), 1.0f);
        ASSERT_GT(sheet.getNumEntries(), 0);

        ImagePtr sample(new SxImageRgbaBytes(width, height));
        for (int p = 0; p < int(std::size(papers)); ++p)
        {
            // One paper per cell: a swirl of strokes that follows circles around the cell's centre,
            // heavier in the middle, as an effect lays strokes along a picture's contours.
            OwnedSprites sprites;
            std::mt19937 random(uint32_t(17 + p));
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const float cx = cellWidth * 0.5f, cy = cellHeight * 0.5f;
            for (int i = 0; i < 150; ++i)
            {
                const int entry = int(unit(random) * float(sheet.getNumEntries()));
                float w = 0, h = 0;
                sheet.getFittedSize(entry, 70.0f, 70.0f, w, h);
                const float r = std::sqrt(unit(random)) * 95.0f, t = unit(random) * 6.2831853f;
                const float x = cx + r * std::cos(t) * 1.3f, y = cy + r * std::sin(t);
                const float angle = t + 1.5707963f + (unit(random) - 0.5f) * 0.4f;
                const uint8_t grey = uint8_t(20 + unit(random) * 40);
                Sprite& s =
                    sprites.add(sheet, entry, x - w / 2, y - h / 2, w, h, angle, sxPackColour(255, grey, grey, grey));
                s.setOpacity(0.3f + 0.45f * (1.0f - r / 95.0f) * unit(random));
                s.setTextureStrength(0.9f);
            }
            ImagePtr paperGround(new SxImageRgbaBytes(cellWidth, cellHeight));
            paperGround->fill(sxPackColour(255, 238, 234, 224));
            ImagePtr cell(new SxImageRgbaBytes(cellWidth, cellHeight));
            SpriteRendererCharcoal renderer(&sheet, paperGrains[size_t(p)].get(), 1.0f, 0.0f, 0.0f, nullptr, 0.0f);
            renderer.render(*cell, sprites.list, cellWidth, cellHeight, true, paperGround.get(), true, true, 0.0f,
                            1.0f);

            // The strokes darken the middle of the cell; its corner stays paper.
            int dark = 0;
            for (int y = int(cy) - 30; y < int(cy) + 30; ++y)
                for (int x = int(cx) - 30; x < int(cx) + 30; ++x)
                    dark += cell->getPixel(x, y).r < 180 ? 1 : 0;
            EXPECT_GT(dark, 60 * 60 / 8) << papers[p];
            EXPECT_EQ(cell->getPixel(2, 2).toPacked(), paperGround->getPixel(2, 2).toPacked()) << papers[p];

            sample->blitFrom(*cell, 0, 0, float(cellWidth - 1), float(cellHeight - 1), float((p % columns) * cellWidth),
                             float((p / columns) * cellHeight));
        }
        EXPECT_TRUE(
            writePicturePng(*sample, output.getChildFile(juce::String("media_sample_") + a.image + ".png"), false));
    }
}
