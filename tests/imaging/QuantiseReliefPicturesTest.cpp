// Pictures of the quantisers, the paper creases and the torn-edge cut-out for a person to look at
// (build/test/test-output/imaging_quantised_photo.png, imaging_creased_paper.png,
// imaging_torn_cutout.png), each kept as a golden picture.
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageLoading.h"
#include "imaging/SxBevelEdge.h"
#include "imaging/SxColourQuantise.h"
#include "imaging/SxLevelQuantise.h"
#include "imaging/SxPaperCreases.h"
#include "imaging/SxShading.h"
#include "imaging/SxValueNoise.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The sample photo of the checkout (citrus fruit on a board), reduced to the given width. */
ImageRef samplePhoto(int width)
{
    ImageRef photo(loadImageFile(juce::File(TAMSOR_SAMPLE_PHOTO)));
    if (photo == nullptr)
        return photo;
    photo->resize(width, photo->height * width / photo->width, SxInterpolationMethod::areaAverage);
    return photo;
}

} // namespace

TEST(QuantiseReliefPictures, QuantisedPhoto)
{
    const ImageRef photo = samplePhoto(360);
    ASSERT_NE(photo, nullptr);

    // The photo; 8 colours plain and dithered; 4 levels per channel dithered.
    SxImageRgbaBytes plain = imagingtest::copyOf(*photo), dithered = imagingtest::copyOf(*photo),
                     levels = imagingtest::copyOf(*photo);
    EXPECT_EQ(quantizeImage(plain, 8, false).size(), 8u);
    EXPECT_EQ(quantizeImage(dithered, 8, true).size(), 8u);
    quantizeToLevels(levels, 4, true);
    const std::vector<SxImageRgbaBytes> tiles = {imagingtest::copyOf(*photo), plain, dithered, levels};
    // The library sums its colour means per OpenMP thread: one thread picks slightly different
    // palettes than two or more, which all agree.
    const bool repeatable =
        juce::SystemStats::getNumCpus() >= 2 && juce::SystemStats::getEnvironmentVariable("OMP_NUM_THREADS", {}) != "1";
    if (!repeatable)
    {
        imagingtest::contactSheet(tiles, 2, photo->width, photo->height, "imaging_quantised_photo.png");
        GTEST_SKIP() << "the palettes of a single thread differ from the golden picture's";
    }
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 2, "imaging_quantised_photo", "imaging/quantised_photo",
                                                  test_support::golden::cpuFloatRounding));
}

TEST(QuantiseReliefPictures, CreasedPaperShadedGrey)
{
    const TestAppDelegate productNames("Tamsor");
    const int width = 480, height = 320;
    SxFloatGrid heights(width, height);
    SxCreaseJob job;
    job.heights = &heights;
    struct Line
    {
        float x1, y1, x2, y2;
        int type, wayup;
        float width, depth;
    };
    // A sheet folded in four and opened (a valley and a ridge through the middle), a corner
    // folded over, and two worn creases from handling.
    const Line lines[] = {
        {240, 10, 242, 300, 1, 0, 0.18f, 0.9f},  {20, 158, 460, 163, 1, 1, 0.18f, 0.9f},
        {330, 310, 470, 200, 1, 1, 0.12f, 0.7f}, {40, 40, 200, 110, 0, 0, 0.06f, 0.6f},
        {300, 60, 420, 140, 2, 1, 0.05f, 0.5f},
    };
    for (const Line& l : lines)
    {
        SxCrease crease;
        crease.data.mCreaseType = l.type;
        crease.data.mWayup = l.wayup;
        crease.data.mWidth = l.width;
        crease.data.mDepth = l.depth;
        crease.data.mSeed = int(l.x1);
        crease.segment = SxCreaseSegment(l.x1, l.y1, l.x2, l.y2);
        prepareCreaseSegment(crease.data, crease.segment, width, height);
        job.creases.push_back(crease);
    }
    renderPaperCreasesThreaded(job);

    SxImageRgbaBytes paper(width, height);
    paper.fill(sxPackColour(255, 128, 128, 128));
    SxMaterial material;
    const SxOwned<SxImageAlphaByte> bump(loadBundleAlphaImageCached("Canvas", "Newsprint_t"));
    material.bumpImage = bump.get();
    ASSERT_NE(material.bumpImage, nullptr);
    material.tileBump = true;
    material.bumpScale = 0.5f;
    material.bumpStrength = 0.06f;
    material.prepare(&heights, false);
    SxShading shading;
    shading.updateLightVectors(paper, material, false);
    SxImageAlphaByte grey(width, height);
    shading.reliefToGrey(grey, &heights, material, SxRect(0, 0, float(width - 1), float(height - 1)));
    EXPECT_TRUE(imagingtest::writeSheetAndCompare({imagingtest::greyTile(grey)}, 1, "imaging_creased_paper",
                                                  "imaging/creased_paper", test_support::golden::cpuFloatRounding));
}

TEST(QuantiseReliefPictures, TornEdgeCutOut)
{
    const TestAppDelegate productNames("Tamsor");
    // The made-up photo: sky, a head, balls, cloth and a board, so the paper's white edge shows.
    const ImageRef photo(synthetic::makePhoto(480, 320));
    const int width = photo->width, height = photo->height;

    // A dark desk under the cut-out.
    SxImageRgbaBytes desk(width, height);
    SxValueNoise grain(3);
    grain.setScale(6.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float g = grain.getValue(float(x) * 0.2f, float(y) * 2.0f);
            const auto v = uint8_t(40 + 30 * g);
            desk.setPixel(sxPackColour(255, uint8_t(v + 18), uint8_t(v + 6), v), x, y);
        }

    SxImageAlphaByte mask(width, height);
    mask.fillRect(40, 30, float(width - 41), float(height - 31), 255);
    SxImageAlphaByte edge(width, height);
    SxShading shading;
    // A low relief keeps the torn band white; the newsprint's fibres show in its light.
    renderBevelEdge(desk, *photo, mask, nullptr, &edge, 0.6f, 0.7f, sxPackColour(255, 246, 243, 234), 11,
                    SxBevelEdgeStyle::tornWithRelief, 0.25f, 1.0f, false, &shading, 1.0f);
    EXPECT_TRUE(imagingtest::writeSheetAndCompare({desk}, 1, "imaging_torn_cutout", "imaging/torn_cutout",
                                                  test_support::golden::cpuFloatRounding));
}
