// The golden-picture comparison the rendering tests share: tolerance, failure pictures, rewriting.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>

using namespace test_support;

namespace
{
// Red grows by 20 per column and green by 20 per row, so pixel (3, 3) is (60, 60, 90). Sizes up to
// 13 x 13 keep the colours distinct without wrapping: column 13 would give 260, which juce::uint8
// turns into 4. Full alpha keeps the channels exact in the premultiplied ARGB image.
juce::Image gradient(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y,
                             juce::Colour(juce::uint8(x * 20), juce::uint8(y * 20), juce::uint8(90), juce::uint8(255)));
    return image;
}

// A name may hold a folder part, as in "case/gradient", so the parent folder is made first.
// juce::FileOutputStream appends to an existing file, so write each name once per folder. A failed
// ASSERT leaves only this helper; the calling test runs on.
void writeGolden(const juce::File& folder, const juce::String& name, const juce::Image& image)
{
    ASSERT_TRUE(folder.getChildFile(name + ".png").getParentDirectory().createDirectory());
    juce::FileOutputStream out(folder.getChildFile(name + ".png"));
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

// The environment variable belongs to the whole process, so it is removed at the end of the scope;
// left at "1", it would make later comparisons rewrite their golden files.
struct UpdateSwitch
{
    explicit UpdateSwitch(const char* value) { setenv("TAMSOR_UPDATE_GOLDEN", value, 1); }
    ~UpdateSwitch() { unsetenv("TAMSOR_UPDATE_GOLDEN"); }
};
} // namespace

TEST(GoldenImages, ToleranceDecidesAndAFailureLeavesThreePictures)
{
    TempFolder temp;
    const juce::Image golden = gradient(10, 8);
    writeGolden(temp.folder, "case/gradient", golden);

    EXPECT_TRUE(matchesGoldenIn(temp.folder, golden, "case/gradient", golden::exact));

    // One pixel off by 2: inside gpuRounding's channel step, outside exact.
    juce::Image nudged = golden.createCopy();
    nudged.setPixelAt(3, 3, juce::Colour(juce::uint8(62), juce::uint8(60), juce::uint8(90), juce::uint8(255)));
    EXPECT_TRUE(matchesGoldenIn(temp.folder, nudged, "case/gradient", golden::gpuRounding));

    // These pictures go to the snapshot folder, not the temporary one, so leftovers of an earlier
    // run are deleted first; otherwise the existence checks below could pass on old files.
    const auto failures = snapshotFolder().getChildFile("golden");
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        failures.getChildFile(juce::String("case/gradient") + suffix).deleteFile();
    const auto result = matchesGoldenIn(temp.folder, nudged, "case/gradient", golden::exact);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos) << result.message();
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        EXPECT_TRUE(failures.getChildFile(juce::String("case/gradient") + suffix).existsAsFile()) << suffix;
    const juce::Image difference =
        juce::ImageFileFormat::loadFrom(failures.getChildFile("case/gradient-difference.png"));
    ASSERT_TRUE(difference.isValid());
    // Red differs by 2 here (62 against 60) and is expected as 16, eight times as much.
    EXPECT_EQ(difference.getPixelAt(3, 3).getRed(), 16); // the step, scaled up to be seen
    EXPECT_EQ(difference.getPixelAt(0, 0).getRed(), 0);

    // Many pixels a little off fail gpuRounding through the fraction.
    juce::Image shifted = golden.createCopy();
    // Only blue changes, from 90 to 200, along the top row: 10 of the 80 pixels.
    for (int x = 0; x < 10; ++x)
        shifted.setPixelAt(x, 0, juce::Colour(juce::uint8(x * 20), juce::uint8(0), juce::uint8(200), juce::uint8(255)));
    EXPECT_FALSE(matchesGoldenIn(temp.folder, shifted, "case/gradient", golden::gpuRounding));
}

// Both pictures change fewer than 200 pixels, 150 and 144, so the count alone cannot tell them
// apart: their arrangement must decide.
TEST(GoldenImages, TextRenderingPassesScatteredEdgesButNotAPatch)
{
    // A 200 x 100 panel: 1% of its pixels is 200, a checkbox with its caption some 300 in one place.
    TempFolder temp;
    juce::Image panel(juce::Image::ARGB, 200, 100, true);
    panel.clear(panel.getBounds(), juce::Colour(58, 58, 62));
    writeGolden(temp.folder, "panel", panel);
    const juce::Colour white = juce::Colours::white;

    juce::Image scattered = panel.createCopy(); // 150 pixels spread over the panel
    // 37 shares no factor with 200, so the 150 columns all differ and no pixel is painted twice; i
    // = 6 gives (22, 18).
    for (int i = 0; i < 150; ++i)
        scattered.setPixelAt((i * 37) % 200, (i * 53) % 100, white);
    EXPECT_TRUE(matchesGoldenIn(temp.folder, scattered, "panel", golden::textRendering));

    juce::Image patch = panel.createCopy(); // 144 pixels: below 1%, all in a 12 x 12 box
    patch.clear({40, 20, 12, 12}, white);
    const auto result = matchesGoldenIn(temp.folder, patch, "panel", golden::textRendering);
    EXPECT_FALSE(result);
    // The message names the corner of the block, not that of the patch, which starts at 40, 20.
    EXPECT_NE(std::string(result.message()).find("-pixel block at 32, 16"), std::string::npos) << result.message();
}

TEST(GoldenImages, SizeMismatchAndMissingFileFail)
{
    TempFolder temp;
    writeGolden(temp.folder, "small", gradient(4, 4));
    const auto wrongSize = matchesGoldenIn(temp.folder, gradient(5, 4), "small", golden::textRendering);
    EXPECT_FALSE(wrongSize);
    EXPECT_NE(std::string(wrongSize.message()).find("expected 4 x 4"), std::string::npos);

    const auto missing = matchesGoldenIn(temp.folder, gradient(4, 4), "absent", golden::exact);
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("no golden file"), std::string::npos);
    // The golden file "small" exists, so this failure comes from the null picture.
    EXPECT_FALSE(matchesGoldenIn(temp.folder, juce::Image(), "small", golden::exact));
}

TEST(GoldenImages, UpdateSwitchRewritesTheGoldenFile)
{
    TempFolder temp;
    writeGolden(temp.folder, "picture", gradient(4, 4));
    const juce::Image replacement = gradient(6, 3);
    {
        UpdateSwitch on("1");
        EXPECT_TRUE(matchesGoldenIn(temp.folder, replacement, "picture", golden::exact));
    }
    // The switch is gone, so this is a real comparison: it passes only if the file now holds the 6
    // x 3 picture.
    EXPECT_TRUE(matchesGoldenIn(temp.folder, replacement, "picture", golden::exact));
    {
        UpdateSwitch other("yes"); // only "1" rewrites
        // Had "yes" rewritten the file, this 4 x 4 picture would have passed.
        EXPECT_FALSE(matchesGoldenIn(temp.folder, gradient(4, 4), "picture", golden::exact));
    }
}
