// Pictures of the paint textures and the CPU stroke renderers for a person to look at
// (build/test/test-output/imaging_paint_reliefs.png, imaging_paint_strokes.png), each kept as a
// golden picture.
#include "foundation/SxContentBundle.h"
#include "imaging/SxPaintTextures.h"
#include "imaging/SxReliefLighting.h"
#include "imaging/SxScatteredStrokes.h"
#include "imaging/SxStrokeRendering.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"
#include "tests/imaging/TestDabBrush.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Builds two contact sheets, one of relief lighting and one of brush strokes, and compares each
// with its golden picture. Each test makes its own photo, runs the renderers on images made for
// them, and moves the finished tiles into a vector whose order is part of what the golden picture
// fixes. The helpers supply the blank ground, the brush dab and the stroke list. A bundle image
// that a test loads itself and cannot find ends that test before anything is compared.
constexpr int tileW = 240, tileH = 180;
// The reliefs are all fine detail: smaller tiles keep their golden picture small.
constexpr int reliefW = 180, reliefH = 135;

SxImageRgbaBytes paper()
{
    SxImageRgbaBytes image(tileW, tileH);
    image.fill(sxPackColour(255, 236, 232, 222));
    return image;
}

/** A round soft dab of the given diameter. */
SxImageAlphaByte softDab(int size)
{
    SxImageAlphaByte dab(size, size);
    const float c = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The added half pixel measures from pixel centres, which keeps the dab symmetric for
            // odd and even sizes. At size 12 the centre is 6, and pixels 5 and 6 both lie 0.5 away
            // from it.
            const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
            // Full strength holds out to 0.6 of the radius, then falls in a straight line to zero
            // at the rim. At size 7 the middle pixel gets 255, the middle of the left edge (d
            // about 0.857) gets 91, and the corners (d about 1.21) get 0.
            dab.getLinePointer(y)[x] = uint8_t(d < 1.0f ? 255.0f * std::min(1.0f, (1.0f - d) * 2.5f) : 0.0f);
        }
    return dab;
}

/** Strokes along gentle waves, one per row band, coloured from the photo; none overlaps another. */
SxStrokeList waveStrokes(const SxImageRgbaBytes& photo, float rowStep, float amplitude)
{
    SxStrokeList strokes;
    // A rowStep of 14 gives twelve rows, from 12 to 166, each with three strokes starting at x 10,
    // 80 and 150. The step must be above zero or the loop never ends.
    for (float y0 = 12.0f; y0 < float(tileH) - 8.0f; y0 += rowStep)
        for (float x0 = 10.0f; x0 < float(tileW) - 60.0f; x0 += 70.0f)
        {
            PointList points;
            for (int i = 0; i <= 24; ++i)
            {
                // Twenty-five points 2.2 apart span 52.8 pixels, so starts 70 apart leave a gap of
                // about 17 pixels between neighbours in a row.
                const float x = x0 + float(i) * 2.2f;
                points.add(SxPoint(x, y0 + amplitude * std::sin(x * 0.08f + y0)));
            }
            // The colour is sampled near the stroke's middle, on the row's base line and not on
            // the wave itself. The samples reach x 176, so the photo has to be about as large as
            // the tile.
            strokes.emplace_back(points, photo.getPixel(int(x0 + 26), int(y0)), 1.0f);
        }
    return strokes;
}
} // namespace

TEST(PaintStrokePictures, ReliefsOfEveryTexture)
{
    const TestAppDelegate productNames("Tamsor");
    const ImageRef photo(synthetic::makePhoto(reliefW, reliefH));
    std::vector<SxImageRgbaBytes> tiles;

    // Each texture alone, inverted as the reliefs use it, lit over mid grey.
    for (const char* name :
         {"Gouche1", "Gouche2", "Gouche3", "Gouche4", "Realism-1", "Realism-2", "Realism-3", "Realism-4"})
    {
        // Adds the texture's name to a failure message, since the checks below are the same for
        // each pass of the loop.
        SCOPED_TRACE(name);
        const MaskRef texture(loadBundleAlphaImage("Paint_Textures", name));
        ASSERT_NE(texture, nullptr);
        SxImageAlphaByte bump(reliefW, reliefH);
        // Both rectangles end on the last pixel index. The 512 by 384 source area has the same 4:3
        // shape as the tile, so the texture shrinks by about 2.84 in both directions without
        // distortion.
        bump.drawScaled(*texture, SxRect(0, 0, 511, 383), SxRect(0, 0, reliefW - 1, reliefH - 1),
                        SxInterpolationMethod::automatic);
        bump.invert();
        SxImageRgbaBytes grey(reliefW, reliefH);
        grey.fill(sxPackColour(255, 170, 170, 170));
        lightImageWithBumpMap(grey, bump, nullptr, 1.0f, -45.0f, 55.0f, 40.0f, 0.0f, 0.35f, nullptr);
        tiles.push_back(std::move(grey));
    }

    // The reliefs draw into the image they are given, so each gets its own copy and the photo
    // stays unchanged for the oil effect, which reads it and writes to a separate image.
    SxImageRgbaBytes gouache = imagingtest::copyOf(*photo), softGouache = imagingtest::copyOf(*photo),
                     realism = imagingtest::copyOf(*photo);
    gouacheRelief(gouache, 1, 0.8f, 1.0f, "Paint_Textures", false, 0.5f);
    gouacheRelief(softGouache, 3, 0.8f, 1.0f, "Paint_Textures", true, 0.5f);
    realismRelief(realism, 2, 0.6f, 1.0f, "Paint_Textures");
    SxImageRgbaBytes oil(reliefW, reliefH);
    oilPaintEffect(*photo, oil, 6.0f);
    tiles.push_back(std::move(gouache));
    tiles.push_back(std::move(softGouache));
    tiles.push_back(std::move(realism));
    tiles.push_back(std::move(oil));
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 4, "imaging_paint_reliefs", "imaging/paint_reliefs",
                                                  test_support::golden::cpuFloatRounding));
}

TEST(PaintStrokePictures, StrokesScatteredRenderedAndPainted)
{
    const TestAppDelegate productNames("Tamsor");
    const ImageRef photo(synthetic::makePhoto(tileW, tileH));
    std::vector<SxImageRgbaBytes> tiles;

    // Scattered strokes in the photo's colours over an oval.
    SxImageAlphaByte oval(tileW, tileH);
    for (int y = 0; y < tileH; ++y)
        for (int x = 0; x < tileW; ++x)
        {
            const float dx = (float(x) - 120.0f) / 100.0f, dy = (float(y) - 90.0f) / 70.0f;
            // The oval is centred on (120, 90) with radii 100 and 70. The factor 400 with the
            // clamp gives a solid middle and a soft rim: on the centre row, x 180 is full, x 200
            // is about 144 and x 220 is 0. Clamping must come before the cast, because converting
            // a float outside the byte's range is undefined.
            oval.getLinePointer(y)[x] = uint8_t(std::clamp((1.0f - dx * dx - dy * dy) * 400.0f, 0.0f, 255.0f));
        }
    SxImageRgbaBytes scattered = paper();
    scatterStrokes(scattered, photo.get(), oval, 3.0f, 9.0f, true, 0, 1.6f, 1.0f);
    tiles.push_back(std::move(scattered));

    // Tapered segments: widening, fading, and below the minimum radius.
    SxImageRgbaBytes tapered = paper();
    const SxPixel ink{255, 40, 50, 90};
    for (int i = 0; i < 6; ++i)
    {
        const float y = 20.0f + float(i) * 28.0f;
        // The start radius runs from 1 to 6 while the end radius runs from 8 to 3, so the first
        // four segments widen and the last two narrow. Just the first one starts below the minimum
        // of 1.5.
        drawTaperedSegment(tapered, ink, 20, y, 1.0f + float(i), 1.0f, 200, y + 8, 8.0f - float(i), 0.3f, 1.5f);
    }
    tiles.push_back(std::move(tapered));

    // Dab renderers over strokes that do not overlap (their order is random by design).
    imagingtest::TestDabBrush brush(softDab(7));
    SxImageRgbaBytes dabs = paper();
    // Rows 14 apart that swing 3 pixels each way keep their centre lines at least 8 apart, which
    // leaves room for the 7 pixel dab. Raising the amplitude or the dab size could make strokes
    // overlap, and the random order would then change the picture.
    renderStrokesWithDabs(dabs, waveStrokes(*photo, 14.0f, 3.0f), brush, true);
    tiles.push_back(std::move(dabs));

    const MaskRef grain(loadBundleAlphaImage("General_Quessel_Studio_Content", "GrainF_t"));
    ASSERT_NE(grain, nullptr);
    SxImageRgbaBytes textured = paper();
    renderStrokesTextured(textured, waveStrokes(*photo, 14.0f, 3.0f), brush, 0.6f, grain.get(), 0.5f, true);
    tiles.push_back(std::move(textured));

    // Paint with pickup, in list order: overlapping strokes are repeatable here.
    imagingtest::TestDabBrush paintBrush(softDab(12));
    SxImageRgbaBytes painted = imagingtest::copyOf(*photo);
    SxStrokeList paintStrokes = waveStrokes(*photo, 9.0f, 5.0f);
    // The strokes go onto the photo they took their colours from, so each colour is inverted to
    // stand out: (200, 120, 40) becomes (55, 135, 215).
    for (SxStroke& s : paintStrokes)
        s.mColor = SxPixel{255, uint8_t(255 - s.mColor.r), uint8_t(255 - s.mColor.g), uint8_t(255 - s.mColor.b)};
    renderPaintStrokes(painted, paintStrokes, paintBrush, 1.0f, 4, true, 0.35f);
    tiles.push_back(std::move(painted));

    // Grain, fibres and a contrast paper mask.
    SxImageAlphaByte grainMask(tileW, tileH);
    twoScaleGrainCached(grainMask, 11, 1.0f);
    tiles.push_back(imagingtest::greyTile(grainMask));
    // Starts from a copy of the oval, as the overlay changes the mask it is given.
    SxImageAlphaByte fibres(oval);
    fibresOverlay(fibres, "Paint_Textures", 1.0f);
    tiles.push_back(imagingtest::greyTile(fibres));
    SxImageRgbaBytes contrast(tileW, tileH);
    contrastPaperImage(*photo, contrast, nullptr, 6.0f, 0, 0, 1.0f, 0, 1.0f);
    tiles.push_back(std::move(contrast));

    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 4, "imaging_paint_strokes", "imaging/paint_strokes",
                                                  test_support::golden::cpuFloatRounding));
}
