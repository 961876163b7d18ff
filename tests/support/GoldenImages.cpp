/*
 * Compares a rendered image with its expected PNG, or rewrites that PNG when the environment asks
 * for it. Both pictures are brought to ARGB and must agree in size; then one pass counts the
 * differing pixels, over the whole picture and per block, and the tolerance judges both counts. A
 * missing golden file, a wrong size or too many differences goes through failWithPictures, which
 * leaves pictures to look at beside the message.
 */
#include "tests/support/GoldenImages.h"

#include "tests/support/SnapshotFiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace test_support
{
namespace
{
// Only the exact value 1 asks for rewriting; 0, "true" or an empty value leaves the comparison on.
bool updateRequested()
{
    const char* value = std::getenv("TAMSOR_UPDATE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    // The picture goes to a temporary file that replaces the target only once complete, so a
    // failed write keeps the old golden file. The inner scope closes the stream before the
    // replacement.
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::Image asArgb(const juce::Image& image)
{
    return image.convertedToFormat(juce::Image::ARGB);
}

// Unpremultiplied channels, so that a golden PNG read back compares with the rendered pixels.
juce::Colour pixelAt(const juce::Image::BitmapData& data, int x, int y)
{
    return data.getPixelColour(x, y);
}

// The largest of the four channel differences, not their sum: being off by 2 in every channel is
// still 2.
int channelDifference(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(int(a.getAlpha()) - int(b.getAlpha())), std::abs(int(a.getRed()) - int(b.getRed())),
                     std::abs(int(a.getGreen()) - int(b.getGreen())), std::abs(int(a.getBlue()) - int(b.getBlue()))});
}

// Covers the larger width and height of the two, so that pictures of unequal size can be shown
// too. A difference in alpha raises all three channels, which makes it visible in an opaque
// picture even where the colours agree.
juce::Image differenceImage(const juce::Image& actual, const juce::Image& expected)
{
    const int width = std::max(actual.getWidth(), expected.getWidth());
    const int height = std::max(actual.getHeight(), expected.getHeight());
    juce::Image difference(juce::Image::RGB, width, height, true);
    const juce::Image::BitmapData a(actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e(expected, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(difference, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (x >= actual.getWidth() || y >= actual.getHeight() || x >= expected.getWidth() ||
                y >= expected.getHeight())
            {
                out.setPixelColour(x, y, juce::Colours::magenta); // outside one of the two pictures
                continue;
            }
            const juce::Colour p = pixelAt(a, x, y), q = pixelAt(e, x, y);
            // A difference of 2 shows as 16; from 32 upwards it is full brightness.
            auto scaled = [](int d) { return juce::uint8(std::min(255, d * 8)); };
            const int alpha = std::abs(int(p.getAlpha()) - int(q.getAlpha()));
            out.setPixelColour(x, y,
                               juce::Colour(scaled(std::max(alpha, std::abs(int(p.getRed()) - int(q.getRed())))),
                                            scaled(std::max(alpha, std::abs(int(p.getGreen()) - int(q.getGreen())))),
                                            scaled(std::max(alpha, std::abs(int(p.getBlue()) - int(q.getBlue()))))));
        }
    return difference;
}

::testing::AssertionResult failWithPictures(const juce::Image& actual, const juce::Image& expected,
                                            const juce::String& name, const juce::String& why)
{
    const auto folder = snapshotFolder().getChildFile("golden");
    writePng(actual, folder.getChildFile(name + "-actual.png"));
    // Without a golden file there is nothing to compare, so only the actual picture is written.
    if (expected.isValid())
    {
        writePng(expected, folder.getChildFile(name + "-expected.png"));
        writePng(differenceImage(actual, expected), folder.getChildFile(name + "-difference.png"));
    }
    return ::testing::AssertionFailure() << "golden picture " << name << ": " << why << " (pictures in "
                                         << folder.getFullPathName() << "; TAMSOR_UPDATE_GOLDEN=1 rewrites it)";
}
} // namespace

juce::File goldenFolder()
{
    return juce::File(TAMSOR_GOLDEN_DIR);
}

::testing::AssertionResult matchesGolden(const juce::Image& rendered, const juce::String& name,
                                         const GoldenTolerance& tolerance)
{
    return matchesGoldenIn(goldenFolder(), rendered, name, tolerance);
}

::testing::AssertionResult matchesGoldenIn(const juce::File& folder, const juce::Image& rendered,
                                           const juce::String& name, const GoldenTolerance& tolerance)
{
    if (!rendered.isValid())
        return ::testing::AssertionFailure() << "golden picture " << name << ": nothing was rendered";
    const juce::Image actual = asArgb(rendered);
    const juce::File file = folder.getChildFile(name + ".png");

    // Comes before the load, so that a golden file that does not exist yet can be made this way.
    if (updateRequested())
    {
        if (!writePng(actual, file))
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();
        return ::testing::AssertionSuccess() << "rewrote " << file.getFullPathName();
    }

    const juce::Image loaded = juce::ImageFileFormat::loadFrom(file);
    if (!loaded.isValid())
        return failWithPictures(actual, {}, name, "no golden file " + file.getFullPathName());
    const juce::Image expected = asArgb(loaded);
    // Must come before the pixel loop, which reads both pictures at the actual one's coordinates.
    if (expected.getWidth() != actual.getWidth() || expected.getHeight() != actual.getHeight())
        return failWithPictures(actual, expected, name,
                                "size " + juce::String(actual.getWidth()) + " x " + juce::String(actual.getHeight()) +
                                    ", expected " + juce::String(expected.getWidth()) + " x " +
                                    juce::String(expected.getHeight()));

    const juce::Image::BitmapData a(actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e(expected, juce::Image::BitmapData::readOnly);
    // Rounded up so that a partial block at the edge gets its own counter: a width of 40 gives (40
    // + 15) / 16 = 3 blocks, the last 8 pixels wide.
    const int blocksAcross = (actual.getWidth() + goldenBlockSize - 1) / goldenBlockSize;
    std::vector<int> differingInBlock(
        size_t(blocksAcross) * size_t((actual.getHeight() + goldenBlockSize - 1) / goldenBlockSize), 0);
    int64_t differing = 0;
    int largest = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const int difference = channelDifference(pixelAt(a, x, y), pixelAt(e, x, y));
            // Includes pixels within the tolerance; it serves only the failure message.
            largest = std::max(largest, difference);
            if (difference > tolerance.maxChannelDifference)
            {
                ++differing;
                // Blocks are numbered row by row: with 3 across, pixel (35, 20) falls in block 1 *
                // 3 + 2 = 5.
                ++differingInBlock[size_t(y / goldenBlockSize) * size_t(blocksAcross) + size_t(x / goldenBlockSize)];
            }
        }
    const double fraction = double(differing) / (double(actual.getWidth()) * double(actual.getHeight()));
    // Reaching the limit still passes: at 0.002, a 100 x 100 picture may have 20 differing pixels
    // but not 21.
    if (fraction > tolerance.maxDifferingFraction)
        return failWithPictures(actual, expected, name,
                                juce::String(differing) + " pixels differ by more than " +
                                    juce::String(tolerance.maxChannelDifference) + " (largest " +
                                    juce::String(largest) + ", fraction " + juce::String(fraction, 5) +
                                    " above tolerance " + tolerance.name + ")");
    // Catches a small patch that the overall share would let through. Under textRendering a 200 x
    // 200 picture may have 400 differing pixels, yet 33 in a single block fail, as the limit there
    // is 16 * 16 / 8 = 32.
    const auto densest = std::max_element(differingInBlock.begin(), differingInBlock.end());
    if (tolerance.maxDifferingInBlock > 0 && densest != differingInBlock.end() &&
        *densest > tolerance.maxDifferingInBlock)
    {
        // The index is turned back into the block's top left pixel: block 5 with 3 across is at
        // 32, 16.
        const auto block = int(densest - differingInBlock.begin());
        return failWithPictures(
            actual, expected, name,
            juce::String(*densest) + " pixels differ by more than " + juce::String(tolerance.maxChannelDifference) +
                " in the " + juce::String(goldenBlockSize) + "-pixel block at " +
                juce::String(block % blocksAcross * goldenBlockSize) + ", " +
                juce::String(block / blocksAcross * goldenBlockSize) + " (" + juce::String(differing) +
                " in all; at most " + juce::String(tolerance.maxDifferingInBlock) + " in a block under tolerance " +
                tolerance.name + ")");
    }
    return ::testing::AssertionSuccess();
}
} // namespace test_support
