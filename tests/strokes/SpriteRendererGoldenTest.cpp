// Golden pictures of the sprite renderers: the per-sprite, batched-with-paper and charcoal passes
// over a small canvas, and a charcoal sample with the generated brushes and paper. A change in any
// shader, blend or placement shows here as a picture that no longer matches.
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteRendererVBOTextured.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"

#include <cmath>
#include <random>

using test_support::matchesGolden;
namespace golden = test_support::golden;

namespace
{
// Draws sprite lists made from seeded random numbers and compares each canvas with a stored
// picture. The first test gives three renderers the same sheet, paper, background and sprites, so
// their pictures differ only through the renderer and its settings. The second loads a brush atlas
// and paper from the media folder and draws with the charcoal renderer alone. A changed seed,
// count or order of random draws also changes the pictures.
const juce::File goldenMediaFolder(TAMSOR_MEDIA_DIR);

// Off-white paper showing a little of its grain: opaque, so the golden PNG keeps every byte.
ImagePtr makeBackground(int width, int height, const SxImageAlphaByte& grain)
{
    ImagePtr background(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The grain repeats where the canvas is larger than the mask, so a 24 x 24 mask covers
            // 96 x 64. Both mask sides must be non-zero.
            const int g = grain.getLinePointer(y % grain.height)[x % grain.width];
            // Integer division keeps the grain faint: g from 0 to 255 adds -10 to 10, so v runs
            // from 216 to 236. Blue is 8 lower, and neither cast can wrap.
            const uint8_t v = uint8_t(226 + (g - 128) / 12);
            background->setPixel(sxPackColour(255, v, v, uint8_t(v - 8)), x, y);
        }
    return background;
}

// Scatters sprites over the canvas, some of them past its edges. One generator feeds all values,
// so an extra draw for one sprite shifts every later one.
void addTwoColourStrokes(OwnedSprites& sprites, const SpriteSheet& sheet, int count, int width, int height,
                         uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        // With 40 sprites, the eight at 0, 5 and so on up to 35 are reddish and the rest nearly
        // black.
        const uint32_t colour = i % 5 == 0 ? sxPackColour(255, 170, 60, 40) : sxPackColour(255, 30, 30, 40);
        Sprite& s = sprites.add(sheet, int(random() % uint32_t(sheet.getNumEntries())), unit(random) * float(width),
                                unit(random) * float(height), 8.0f + unit(random) * 24.0f, 4.0f + unit(random) * 8.0f,
                                unit(random) * 6.2831853f, colour);
        s.setOpacity(0.4f + unit(random) * 0.6f);
        s.setTextureStrength(unit(random));
    }
}
} // namespace

using SpriteRendererGolden = GpuTest;

TEST_F(SpriteRendererGolden, EachRendererDrawsItsGoldenPicture)
{
    constexpr int width = 96, height = 64;
    auto sheet = makeTestSheet();
    const MaskPtr paper = makeNoiseMask(24, 24, 31);
    const ImagePtr background = makeBackground(width, height, *paper);
    const ImagePtr photo = makeNoiseImage(24, 16, 5);
    OwnedSprites sprites;
    addTwoColourStrokes(sprites, *sheet, 40, width, height, 17);

    // The render functions capture the test's locals by reference, so they must run inside this
    // test. Each makes its own renderer, which is gone before the next case starts.
    struct Case
    {
        const char* golden;
        std::function<juce::Result(SxImageRgbaBytes&)> render;
    };
    const std::vector<Case> cases = {
        {"strokes/per_sprite",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRendererTextured renderer(sheet.get(), paper.get(), 1.0f);
             return renderer.render(canvas, sprites.list, width, height, true, background.get(), true, true, 0.0f,
                                    1.0f);
         }},
        {"strokes/batched_with_paper",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRendererVBOTextured renderer(sheet.get(), paper.get(), 1.0f);
             return renderer.render(canvas, sprites.list, width, height, true, background.get(), true, true, 0.0f,
                                    1.0f);
         }},
        {"strokes/charcoal_with_spill",
         [&](SxImageRgbaBytes& canvas)
         {
             SpriteRendererCharcoal renderer(sheet.get(), paper.get(), 1.0f, 3.0f, 5.0f, photo.get(), 0.6f);
             return renderer.render(canvas, sprites.list, width, height, true, background.get(), true, true, 0.0f,
                                    1.0f);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        ImagePtr canvas(new SxImageRgbaBytes(width, height));
        // A failed render ends the test, since its canvas is not worth comparing. A mismatch on
        // the next line is only recorded, and the remaining cases still run.
        ASSERT_TRUE(c.render(*canvas).wasOk());
        EXPECT_TRUE(matchesGolden(canvas->createJuceImage(), c.golden, golden::gpuRounding));
    }
}

TEST_F(SpriteRendererGolden, CharcoalSampleWithTheGeneratedBrushesAndPaper)
{
    const juce::Image atlasImage =
        juce::ImageFileFormat::loadFrom(goldenMediaFolder.getChildFile("Charcoal/charcoal_brushes.png"));
    const juce::String description =
        goldenMediaFolder.getChildFile("Charcoal/Charcoal_brushes_atlas.xml").loadFileAsString();
    const juce::Image paperImage =
        juce::ImageFileFormat::loadFrom(goldenMediaFolder.getChildFile("Canvas/Charcoal_Uneven_t.png"));
    // An unreadable picture gives an invalid image, so both are checked before anything is built
    // from them.
    ASSERT_TRUE(atlasImage.isValid());
    ASSERT_TRUE(paperImage.isValid());
    SpriteSheet sheet;
    sheet.load(new SxImageRgbaBytes(atlasImage), description, 1.0f);
    ImagePtr paperColour(new SxImageRgbaBytes(paperImage));
    MaskPtr paper(new SxImageAlphaByte(*paperColour));

    // Strokes along two waves, as a drawing effect lays them.
    constexpr int width = 320, height = 200;
    OwnedSprites sprites;
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 160; ++i)
    {
        const int entry = int(unit(random) * float(sheet.getNumEntries()));
        float w = 0, h = 0;
        sheet.getFittedSize(entry, 46.0f, 46.0f, w, h);
        const float t = unit(random);
        const float cx = 20.0f + t * float(width - 40);
        const float phase = t * 6.2831853f + float(i % 2) * 2.0f;
        // Even sprites follow a wave around y = 60, odd ones a wave around y = 140. A swing of 30
        // and a jitter of 20 keep the centres between 10 and 190, inside the height of 200.
        const float cy = 60.0f + float(i % 2) * 80.0f + std::sin(phase) * 30.0f + (unit(random) - 0.5f) * 40.0f;
        // The slope of the wave is 30 cos(phase) times the phase change per pixel, 6.283 / 280.
        // Its steepest value is 0.673, a tilt of about 0.59 radians.
        const float angle = std::atan(std::cos(phase) * 30.0f * 6.2831853f / float(width - 40));
        // The sprite takes its top-left corner, so half the fitted size comes off the centre.
        Sprite& s = sprites.add(sheet, entry, cx - w / 2, cy - h / 2, w, h, angle, sxPackColour(255, 25, 24, 28));
        s.setOpacity(0.2f + unit(random) * 0.4f);
        s.setTextureStrength(0.5f + unit(random) * 0.5f);
    }

    const ImagePtr background = makeBackground(width, height, *paper);
    ImagePtr canvas(new SxImageRgbaBytes(width, height));
    SpriteRendererCharcoal renderer(&sheet, paper.get(), 0.8f, 0.0f, 0.0f, nullptr, 0.0f);
    ASSERT_TRUE(
        renderer.render(*canvas, sprites.list, width, height, true, background.get(), true, true, 0.0f, 1.0f).wasOk());
    EXPECT_TRUE(matchesGolden(canvas->createJuceImage(), "strokes/charcoal_sample", golden::gpuRounding));
}
