// The pencil drivers, and their drawings of a made-up photo for a person to look at
// (build/test/test-output/pencil_drawings.png, kept as a golden picture).
#include "canvas/SxPencilDrawing.h"

#include "foundation/SxContentBundle.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

namespace
{
constexpr int photoW = 320, photoH = 240;

SxImageRgbaBytes whitePaper()
{
    SxImageRgbaBytes paper(photoW, photoH);
    paper.fill(sxPackColour(255, 255, 255, 255));
    return paper;
}

/** The share of pixels whose grey (R + G + B) / 3 is below the level. */
double shareDarkerThan(const SxImageRgbaBytes& image, int level)
{
    int count = 0;
    // Byte 0 of each four-byte pixel is skipped and bytes 1 to 3 are averaged. The comparison adds
    // 1 for a darker pixel and 0 otherwise.
    for (int i = 0; i < image.width * image.height; ++i)
        count += (image.data[i * 4 + 1] + image.data[i * 4 + 2] + image.data[i * 4 + 3]) / 3 < level;
    return double(count) / (image.width * image.height);
}
} // namespace

TEST(PencilDrawing, MakePencilStrokesCarriesTheStrokesToTheImageSize)
{
    const ImageRef photo(synthetic::makePhoto(photoW, photoH));
    SxEdgeChaining chaining;
    chaining.density = 60;
    chaining.seed = 2;
    SxStrokeList strokes, again;
    const int count = makePencilStrokes(*photo, strokes, chaining, 3.0f, 1);
    ASSERT_GT(count, 20);
    EXPECT_EQ(size_t(count), strokes.size());
    for (const SxStroke& stroke : strokes)
    {
        EXPECT_EQ(stroke.strokeStyle, 1);
        EXPECT_FLOAT_EQ(stroke.mLine.refWidth, float(photoW));
        // The width given is scaled by image width over 1500, so 3.0 at 320 pixels wide gives
        // strokes 0.64 pixels across.
        EXPECT_FLOAT_EQ(stroke.mDiameter, 3.0f * float(photoW) / 1500.0f);
        for (const SxPoint& p : stroke.mLine.points)
        {
            // Points may lie slightly outside the picture, but by less than 10 pixels on any side.
            ASSERT_GT(p.x, -10.0f);
            ASSERT_LT(p.x, float(photoW) + 10.0f);
            ASSERT_GT(p.y, -10.0f);
            ASSERT_LT(p.y, float(photoH) + 10.0f);
        }
    }
    EXPECT_EQ(makePencilStrokes(*photo, again, chaining, 3.0f, 1), count) << "one seed, one set of strokes";
    // The list still holds the strokes of the call above, so finding it empty afterwards shows
    // that an image without pixels also clears old results.
    EXPECT_EQ(makePencilStrokes(SxImageRgbaBytes(0, 0), again, chaining, 3.0f, 0), 0);
    EXPECT_TRUE(again.empty());
}

TEST(PencilDrawing, DriversDrawPencilOnPaperAlsoInPlace)
{
    const TestAppDelegate productNames("Tamsor");
    const ImageRef photo(synthetic::makePhoto(photoW, photoH));
    const MaskRef grain(loadBundleAlphaImage("Canvas", "SketchPaper_t"));
    ASSERT_NE(grain, nullptr);

    // Graphite: the photo's grey values, darkened, drawn on white paper.
    SxImageRgbaBytes greyPhoto(photoW, photoH);
    for (int i = 0; i < photoW * photoH; ++i)
    {
        const uint8_t* p = photo->data + i * 4;
        // The integer mean is taken first and then darkened: a white pixel gives 255 * 0.55 =
        // 140.25, stored as 140, so no source pixel is brighter than 140.
        const uint8_t g = uint8_t((p[1] + p[2] + p[3]) / 3 * 0.55);
        // The index runs row by row, so i = 321 lands on x = 1, y = 1 in an image 320 wide.
        greyPhoto.setPixel(sxPackColour(255, g, g, g), i % photoW, i / photoW);
    }
    SxPencilRendering rendering;
    rendering.textureGain = 1.0f;
    // Only the raw pointer is handed over here; grain keeps its reference until the end of the
    // test, after the last drawing call.
    rendering.texture = grain.get();
    rendering.textureScale = 0.5f;

    SxPencilPlacement placement;
    placement.count = 1500;
    placement.length = 14.0f;
    placement.width = 1.5f;
    SxSegmentChaining chaining;
    chaining.density = 100;
    SxEdgeChaining edges;
    edges.density = 100;

    // Each driver gets its own sheet, so the ink counted below comes from one driver alone.
    SxImageRgbaBytes strokes = whitePaper(), refined = whitePaper(), image = whitePaper();
    drawPencilStrokes(strokes, greyPhoto, 1.5f, placement, chaining, rendering);
    drawPencilStrokesRefined(refined, greyPhoto, 1.5f, chaining, rendering);
    drawPencilImage(image, greyPhoto, edges, 2.0f, 0, rendering);
    for (const SxImageRgbaBytes* drawing : {&strokes, &refined, &image})
    {
        // The two limits catch opposite failures. Of 76800 pixels, more than 768 must be darker
        // than 200, which blank paper fails, and fewer than 46080 darker than 250, which a sheet
        // covered all over fails.
        EXPECT_GT(shareDarkerThan(*drawing, 200), 0.01) << "graphite on the paper";
        EXPECT_LT(shareDarkerThan(*drawing, 250), 0.6) << "paper showing between the strokes";
    }

    // In place: the source is read from a copy while the strokes land on it.
    SxImageRgbaBytes inPlace(photoW, photoH);
    // Drawing goes to a copy so that greyPhoto stays as it was and can serve as the reference for
    // the count of changed pixels.
    inPlace.copyFrom(greyPhoto);
    drawPencilStrokesRefined(inPlace, inPlace, 1.5f, chaining, rendering);
    EXPECT_GT(imagingtest::countDiffering(inPlace, greyPhoto), 100);

    EXPECT_TRUE(imagingtest::writeSheetAndCompare({strokes, refined, image}, 3, "pencil_drawings",
                                                  "canvas/pencil_drawings", test_support::golden::randomStrokeOrder));
}
