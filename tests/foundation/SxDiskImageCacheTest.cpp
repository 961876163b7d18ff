// The disk-backed image cache: its own folder, reading dropped images back, and what stays in memory.
#include "PhotoFixtures.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxDiskImageCache.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
/** Registers the application before the cache is first used (the cache takes its folder then). */
struct ImageCacheFileTest : testing::Test
{
    static void SetUpTestSuite()
    {
        // A name of its own per test process: the cache empties its folder when it starts, and tests
        // run side by side.
        static TestAppDelegate app("TamsorCacheTest-" + juce::String(int(getpid())));
        SxAppDelegate::setInstance(&app);
        ImageCacheFile::setCacheTimeout(100);
    }
    static void TearDownTestSuite() { SxAppDelegate::setInstance(nullptr); }
};

juce::Image solid(juce::Colour c, int w = 5, int h = 3, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image(format, w, h, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), c);
    return image;
}

/** Runs the message loop long enough for the cache timer (every 2 s) to drop unused images. */
void waitForTimer()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2300);
}
} // namespace

TEST_F(ImageCacheFileTest, UsesAFolderOfItsOwnUnderTheApplicationsFolder)
{
    const juce::File folder = ImageCacheFile::getCacheFolder();
    EXPECT_EQ(folder, getSxAppDataFolder().getChildFile("ImageCache"));
    EXPECT_NE(folder.getParentDirectory(), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));

    // Names cannot leave the folder or meet another name's file.
    ImageCacheFile::addImageToCache(solid(juce::Colours::red), "../escaped");
    ImageCacheFile::addImageToCache(solid(juce::Colours::green), "sub/name");
    EXPECT_FALSE(folder.getSiblingFile("escaped.jpg").exists());
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true).size(), 2);
}

TEST_F(ImageCacheFileTest, DroppedImagesAreReadBackFromTheirFile)
{
    const juce::Colour colour = juce::Colour(200, 100, 50).withAlpha(uint8_t(128));
    ImageCacheFile::addImageToCache(solid(colour, 7, 4), "a");

    const juce::File file = ImageCacheFile::getCacheFolder().getChildFile("a.jpg");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(fixtures::readFile(file)[0], 'J'); // the raw format, whatever the extension says

    waitForTimer();
    {
        const juce::Image back = ImageCacheFile::getFromName("a");
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back.getWidth(), 7);
        EXPECT_EQ(back.getPixelAt(3, 2), solid(colour).getPixelAt(0, 0));
    }

    // Dropped again, a changed file shows that the read really comes from disk. The file is changed
    // first: the cache timer's tick that drops the image comes late on a busy machine.
    ImageCacheFile::addImageToCache(solid(colour, 2, 2), "b");
    ImageCacheFile::getCacheFolder().getChildFile("a.jpg").deleteFile();
    ImageCacheFile::getCacheFolder().getChildFile("b.jpg").moveFileTo(
        ImageCacheFile::getCacheFolder().getChildFile("a.jpg"));
    test_support::pumpUntil([] { return ImageCacheFile::getFromName("a").getWidth() == 2; }, 20000);
    EXPECT_EQ(ImageCacheFile::getFromName("a").getWidth(), 2);
}

TEST_F(ImageCacheFileTest, NewestImageOfANameWinsAndItsFileIsReplaced)
{
    const juce::Image first = solid(juce::Colours::red), second = solid(juce::Colours::blue, 9, 9);
    ImageCacheFile::addImageToCache(first, "same");
    ImageCacheFile::addImageToCache(second, "same");
    EXPECT_EQ(ImageCacheFile::getFromName("same").getPixelData(), second.getPixelData());

    const auto bytes = fixtures::readFile(ImageCacheFile::getCacheFolder().getChildFile("same.jpg"));
    EXPECT_EQ(bytes[3], 9); // the width of the second image
}

TEST_F(ImageCacheFileTest, EveryNamesFileLiesInTheCacheFolder)
{
    // A leading "~" is the home folder to the framework's paths, "/" and ".." a way out.
    const juce::File folder = ImageCacheFile::getCacheFolder();
    for (const char* name : {"~picture", "~/picture", "../picture", "a/../../picture"})
    {
        const int before = folder.findChildFiles(juce::File::findFiles, false).size();
        ImageCacheFile::addImageToCache(solid(juce::Colours::green), name);
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), before + 1) << name;
        ImageCacheFile::releaseUnusedImages();
        EXPECT_TRUE(ImageCacheFile::getFromName(name).isValid()) << name << " read back from its file";
    }
}

TEST_F(ImageCacheFileTest, UnknownOrEmptyNamesGiveNothingAndCreateNothing)
{
    const int filesBefore = ImageCacheFile::getCacheFolder().findChildFiles(juce::File::findFiles, true).size();
    EXPECT_FALSE(ImageCacheFile::getFromName("").isValid());
    EXPECT_FALSE(ImageCacheFile::getFromName("never added").isValid());
    ImageCacheFile::addImageToCache(juce::Image(), "null image");
    EXPECT_FALSE(ImageCacheFile::getFromName("null image").isValid());
    EXPECT_EQ(ImageCacheFile::getCacheFolder().findChildFiles(juce::File::findFiles, true).size(), filesBefore);
}

TEST_F(ImageCacheFileTest, ReleaseKeepsImagesThatAreStillHeld)
{
    const juce::Image held = solid(juce::Colours::white);
    ImageCacheFile::addImageToCache(held, "held");
    ImageCacheFile::addImageToCache(solid(juce::Colours::black), "loose");
    ImageCacheFile::releaseUnusedImages();

    EXPECT_EQ(ImageCacheFile::getFromName("held").getPixelData(), held.getPixelData());
    // The loose one left memory; its file brings back the same pixels in a new image.
    const juce::Image loose = ImageCacheFile::getFromName("loose");
    ASSERT_TRUE(loose.isValid());
    EXPECT_EQ(loose.getPixelAt(1, 1), juce::Colours::black);
    EXPECT_EQ(loose.getReferenceCount(), 2); // ours and the cache's new item
}
