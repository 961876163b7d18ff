// The generated Tamsor.bin beside the test programs, read as the application reads it.
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/ShellFolders.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
class ProductContentBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so a missing bundle
        // gives this one message instead of a string of failed lookups.
        ASSERT_TRUE(platform::executableFolder().getChildFile("Tamsor.bin").existsAsFile())
            << "the build places Tamsor.bin beside the test programs";
    }
    // A member of the fixture, so it is built before SetUp and destroyed after the test body, and
    // spans every bundle call a test makes.
    TestAppDelegate app{"Tamsor"};
};

TEST_F(ProductContentBundle, HoldsTheMediaBundlesScrambled)
{
    EXPECT_EQ(getContentBundle().getBinaryFileVersion(), 1);
    const struct
    {
        const char* bundle;
        const char* entry;
    } expected[] = {
        {"Charcoal", "charcoal_brushes"}, {"Charcoal", "Charcoal_brushes_atlas"},     {"Canvas", "Charcoal_Uneven_t"},
        {"Thumbnail_Edges", "aNone"},     {"Corbenstudio_CanvasPapers", "Tamsor_01"},
    };
    for (const auto& e : expected)
    {
        juce::StringArray names;
        getBundleEntryNames(names, e.bundle, false);
        EXPECT_TRUE(names.contains(e.entry)) << e.bundle << "/" << e.entry;
        // The count and the name list come from separate calls and have to agree for each bundle.
        EXPECT_EQ(getBundleEntryCount(e.bundle), names.size()) << e.bundle;
    }
    // No entry name is fixed for this bundle; ItsImagesDecode takes the names from the bundle
    // itself.
    EXPECT_GT(getBundleEntryCount("Artistic_Overlay"), 0);
}

TEST_F(ProductContentBundle, ItsImagesDecode)
{
    // A brush atlas with its description, a paper grain, an edge thumbnail and a paper background.
    ImageRef atlas(loadBundleRgbaImage("Charcoal", "charcoal_brushes"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_GE(atlas->width, 512);

    juce::MemoryBlock description;
    // The description is fetched as raw bytes, since this entry is text and not an image, and then
    // has to parse as XML.
    ASSERT_TRUE(loadBundleEntryData("Charcoal", "Charcoal_brushes_atlas", description));
    const auto xml = juce::parseXML(description.toString());
    ASSERT_NE(xml, nullptr) << "the atlas description is XML text";
    EXPECT_TRUE(xml->hasTagName("plist"));

    MaskRef paper(loadBundleAlphaImage("Canvas", "Charcoal_Uneven_t"));
    ASSERT_NE(paper, nullptr);
    EXPECT_GT(paper->width, 0);

    MaskRef none(loadBundleAlphaImage("Thumbnail_Edges", "aNone"));
    ASSERT_NE(none, nullptr);

    ImageRef background(loadBundleRgbaImage("Corbenstudio_CanvasPapers", "Tamsor_01"));
    ASSERT_NE(background, nullptr);
    EXPECT_GT(background->width, background->height);

    juce::StringArray overlays;
    getBundleEntryNames(overlays, "Artistic_Overlay", true);
    for (const juce::String& overlay : overlays)
        EXPECT_TRUE(loadBundleImage("Artistic_Overlay", overlay).isValid()) << overlay;

    // The two loaders report failure differently: an invalid juce::Image here, a null pointer
    // below. The entry in the second call exists in Canvas, so it is the bundle name that makes
    // the lookup fail.
    EXPECT_FALSE(loadBundleImage("Canvas", "NoSuchPaper").isValid());
    EXPECT_EQ(loadBundleRgbaImage("NoSuchBundle", "Charcoal_Uneven_t"), nullptr);
}

TEST_F(ProductContentBundle, CachedMasksAreDecodedOncePerProcessWhateverTheThread)
{
    // Sized before the threads start and not resized while they run. Each thread writes its own
    // element, so the vector needs no lock.
    std::vector<SxImageAlphaByte*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = loadBundleAlphaImageCached("Canvas", "SketchPaper_t"); });
    // The joins make the threads' writes visible here; seen must not be read before them.
    for (auto& thread : threads)
        thread.join();
    // Checked first because eight null pointers would also make a set of one element.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(std::set<SxImageAlphaByte*>(seen.begin(), seen.end()).size(), 1u)
        << "every thread got the one cached mask";
    // The cache keeps a reference of its own, so the mask outlives these releases and its address
    // can still be compared below.
    for (SxImageAlphaByte* image : seen)
        image->release(); // each caller's own reference
    const SxOwned<SxImageAlphaByte> again(loadBundleAlphaImageCached("Canvas", "SketchPaper_t"));
    EXPECT_EQ(again.get(), seen[0]);
    // Both pairs of names join to CanvasSketchPaper_t, so a cache keyed on the plain concatenation
    // would wrongly find the mask here.
    EXPECT_EQ(loadBundleAlphaImageCached("Canva", "sSketchPaper_t"), nullptr) << "bundle and entry stay apart";
    EXPECT_EQ(loadBundleAlphaImageCached("Canvas", "NoSuchPaper"), nullptr);

    // A size is a key of its own: decoded, resized once and kept beside the stored size.
    const SxOwned<SxImageAlphaByte> small(loadBundleAlphaImageCached("Canvas", "SketchPaper_t", 64, 32));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 64);
    EXPECT_EQ(small->height, 32);
    EXPECT_EQ(SxOwned<SxImageAlphaByte>(loadBundleAlphaImageCached("Canvas", "SketchPaper_t", 64, 32)).get(),
              small.get());
    // The resized mask is a separate object: making it must leave the mask at the stored size as
    // it was.
    EXPECT_NE(again->width, 64);

    const SxOwned<SxImageRgbaBytes> colour(
        loadBundleRgbaImageCached("Corbenstudio_Thumbnail_CanvasPapers", "Tamsor_01"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(
        SxOwned<SxImageRgbaBytes>(loadBundleRgbaImageCached("Corbenstudio_Thumbnail_CanvasPapers", "Tamsor_01")).get(),
        colour.get());
}

// Leaks are reported while a process exits, too late for a test inside it to see. This test
// therefore runs its own executable again as a child and reads the child's output.
TEST_F(ProductContentBundle, FilledCachesLeaveNothingForTheLeakDetectorAtExit)
{
    // The framework counts its arrays and reports those alive at exit: the caches once outlived it.
    test_support::TempFolder folder;
    const juce::File output = folder.file("child.txt");
    // The filter selects the test that fills the caches and not this one, so the child does not
    // start another child.
    test_support::SpawnedProcess child(
        {juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString(),
         "--gtest_filter=ProductContentBundle.CachedMasksAreDecodedOncePerProcessWhateverTheThread"},
        {}, output, true);
    ASSERT_TRUE(child.started());
    const auto end = child.waitForEnd(120000);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitCode, 0) << end.output;
    // Google Test also exits with 0 when a filter matches nothing. Looking for one passed test
    // catches a filter left behind by a renamed test.
    EXPECT_TRUE(end.output.contains("[  PASSED  ] 1 test")) << end.output;
    // The leak report is text in the output, so it is searched for in addition to the exit code.
    EXPECT_FALSE(end.output.contains("Leaked objects")) << end.output;
}
} // namespace
