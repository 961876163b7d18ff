// Pictures of the colour-brush, relief and spill renderers drawing the generated charcoal strokes
// over the generated paper, written into the build folder (test-output/renderer_*.png) for a person
// to look at and guarded by golden pictures.
#include "strokes/SpriteRendererColorBrush.h"
#include "strokes/SpriteRendererRelief.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"

#include <cmath>
#include <random>

namespace
{
const juce::File mediaFolder(TAMSOR_MEDIA_DIR);
const juce::File outputFolder(TAMSOR_TEST_OUTPUT_DIR);
// The disc and the stroke patch below use the literal centre (240, 150), half of this size, so a
// new size needs new numbers there and new golden pictures.
constexpr int width = 480, height = 300;

// Lays the grain out as repeating tiles by taking x and y modulo its size, so the grain must not
// be empty. Dividing by 12 leaves only a faint texture: grain 0 gives 226 - 10 = 216 and grain 255
// gives 226 + 10 = 236, with blue 8 lower.
ImagePtr paperBackground(const SxImageAlphaByte& grain)
{
    ImagePtr background(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int g = grain.getLinePointer(y % grain.height)[x % grain.width];
            const uint8_t v = uint8_t(226 + (g - 128) / 12);
            background->setPixel(sxPackColour(255, v, v, uint8_t(v - 8)), x, y);
        }
    return background;
}

/** A photo-like picture for the spill: a dark disc on a light, warm ground with a soft edge. */
ImagePtr makeSpillPhoto()
{
    ImagePtr photo(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float d = std::hypot(float(x) - 240.0f, float(y) - 150.0f);
            // The edge is a ramp 30 pixels wide: up to 90 pixels from the centre t is 0 and v is
            // 40, at 105 it is 0.5 and v is 135, and from 120 on it is 1 and v is 230.
            const float t = std::clamp((d - 90.0f) / 30.0f, 0.0f, 1.0f);
            const uint8_t v = uint8_t(40.0f + t * 190.0f);
            photo->setPixel(sxPackColour(255, v, uint8_t(v * 0.95f), uint8_t(v * 0.85f)), x, y);
        }
    return photo;
}

// Takes the one pixel the position falls in, without filtering, and clamps to the border so that a
// stroke centred off the picture still gets a value. The three weights add up to 1, so white gives
// 1 and black gives 0.
float brightnessAt(const SxImageRgbaBytes& photo, float x, float y)
{
    const SxPixel p = photo.getPixel(std::clamp(int(x), 0, photo.width - 1), std::clamp(int(y), 0, photo.height - 1));
    const float r = p.r / 255.0f, g = p.g / 255.0f, b = p.b / 255.0f;
    return std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

/** Strokes in two crossing waves and a patch at every angle, the first option the photo's
    brightness at the stroke's centre (what an effect hands the spill). */
void addPhotoShadedStrokes(OwnedSprites& sprites, const SpriteSheet& sheet, const SxImageRgbaBytes& photo,
                           uint32_t seed)
{
    // The strokes depend on the seed and on the order of the draws below. One draw added, removed
    // or moved changes the strokes after it, and with them the golden pictures.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 700; ++i)
    {
        const int entry = int(unit(random) * float(sheet.getNumEntries()));
        float w = 0, h = 0;
        sheet.getFittedSize(entry, 70.0f, 70.0f, w, h);
        const float t = unit(random);
        const int wave = i % 3;
        float cx = 20.0f + t * float(width - 40), cy, angle;
        if (wave < 2)
        {
            const float phase = t * 6.2831853f + float(wave) * 2.5f;
            cy = 90.0f + float(wave) * 120.0f + std::sin(phase) * 45.0f + (unit(random) - 0.5f) * 60.0f;
            // The slope of the wave is its derivative with respect to cx, so a stroke lies along
            // the curve: at most 45 * 6.283 / 440 = 0.64, about 33 degrees, before a jitter of up
            // to 0.2 radians either way.
            angle = std::atan(std::cos(phase) * 45.0f * 6.2831853f / float(width - 40)) + (unit(random) - 0.5f) * 0.4f;
        }
        else
        {
            // Every third stroke belongs to the patch and replaces the cx worked out from t above.
            cx = 240.0f + (unit(random) - 0.5f) * 200.0f;
            cy = 150.0f + (unit(random) - 0.5f) * 120.0f;
            angle = unit(random) * 6.2831853f;
        }
        const uint32_t colour = i % 4 == 0 ? sxPackColour(255, 160, 70, 40) : sxPackColour(255, 60, 58, 66);
        Sprite& s = sprites.add(sheet, entry, cx - w / 2, cy - h / 2, w, h, angle, colour);
        s.setOpacity(0.35f + unit(random) * 0.5f);
        s.setTextureStrength(0.3f + unit(random) * 0.6f);
        s.setOptions(brightnessAt(photo, cx, cy), 0, 0);
    }
}
} // namespace

using FurtherRendererPictures = GpuTest;

TEST_F(FurtherRendererPictures, ColourBrushReliefAndSpillStrokesOverPaper)
{
    const juce::Image atlasImage =
        juce::ImageFileFormat::loadFrom(mediaFolder.getChildFile("Charcoal/charcoal_brushes.png"));
    const juce::String description = mediaFolder.getChildFile("Charcoal/Charcoal_brushes_atlas.xml").loadFileAsString();
    const juce::Image paperImage =
        juce::ImageFileFormat::loadFrom(mediaFolder.getChildFile("Canvas/Charcoal_Uneven_t.png"));
    ASSERT_TRUE(atlasImage.isValid()) << mediaFolder.getFullPathName();
    ASSERT_TRUE(paperImage.isValid());
    ImagePtr paperColour(new SxImageRgbaBytes(paperImage));
    MaskPtr paper(new SxImageAlphaByte(*paperColour));
    const ImagePtr background = paperBackground(*paper);
    const ImagePtr photo = makeSpillPhoto();

    // The grey marks of the atlas, and a full-colour copy: warm at the top of each stamp, cool at
    // its bottom, so the colour brush has colours of its own to keep.
    SpriteSheet greySheet;
    greySheet.load(new SxImageRgbaBytes(atlasImage), description, 1.0f);
    auto* colourAtlas = new SxImageRgbaBytes(atlasImage);
    for (int y = 0; y < colourAtlas->height; ++y)
        for (int x = 0; x < colourAtlas->width; ++x)
        {
            // Both ramps restart quickly. Row 0 has t = 0 (red 200, blue 40), row 9 has t = 63 /
            // 63 = 1 (red 50, blue 210) and row 10 is back at 6 / 63; u restarts every 16 columns.
            // Alpha is kept, so the marks have the same shape as in the grey sheet.
            const float t = float((y * 7) % 64) / 63.0f, u = float((x * 5) % 80) / 79.0f;
            const SxPixel p = colourAtlas->getPixel(x, y);
            colourAtlas->setPixel(
                sxPackColour(p.a, uint8_t(200 - 150 * t), uint8_t(70 + 80 * u), uint8_t(40 + 170 * t)), x, y);
        }
    SpriteSheet colourSheet;
    colourSheet.load(colourAtlas, description, 1.0f);

    // Both sheets use the same description and both calls the same seed, so the two lists hold the
    // same strokes and differ only in the sheet they were made from.
    OwnedSprites greyStrokes, colourStrokes;
    addPhotoShadedStrokes(greyStrokes, greySheet, *photo, 31);
    addPhotoShadedStrokes(colourStrokes, colourSheet, *photo, 31);

    const uint32_t light = sxPackColour(255, 255, 250, 235);
    SpriteRendererColorBrush colourBrush(&colourSheet, 0.35f, paper.get(), 0.8f);
    SpriteRendererVBOTextured_Depth relief(&greySheet, paper.get(), 0.8f, 135.0f, 50.0f, 1.0f, light);
    // Takes the same light and paper values as the relief above; only the photo and its 0.8f are
    // added.
    SpriteRendererVBOTextured_Spill spill(&greySheet, paper.get(), 0.8f, photo.get(), 0.8f, 135.0f, 50.0f, 1.0f, light);
    // Each list is paired with a renderer holding the sheet its sprites were made from. The
    // renderers and lists are held by reference and must outlive the table.
    struct Case
    {
        const char* name;
        SpriteRendererVBOTextured& renderer;
        SpriteList& list;
    } cases[] = {{"colour_brush", colourBrush, colourStrokes.list},
                 {"relief", relief, greyStrokes.list},
                 {"spill", spill, greyStrokes.list}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImagePtr canvas(new SxImageRgbaBytes(width, height));
        const juce::Result result =
            c.renderer.render(*canvas, c.list, width, height, true, background.get(), true, true, 0.0f, 1.0f);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        // Written before the comparison, so the picture is there to look at even when it does not
        // match its golden one.
        writePicturePng(*canvas, outputFolder.getChildFile(juce::String("renderer_") + c.name + ".png"), false);
        EXPECT_TRUE(test_support::matchesGolden(canvas->createJuceImage(), juce::String("strokes/renderer_") + c.name,
                                                test_support::golden::gpuRounding));
    }
    writePicturePng(*photo, outputFolder.getChildFile("renderer_spill_photo.png"), false);
}
