// A second run of the factory preset generator gives the very files the build made, byte for byte:
// the layers' random defaults, the strokes and the thumbnails depend on the presets' seeds alone.
// The second run draws the first two presets of each category (every medium, with and without a
// painted edge), in an order the full run never used: whatever one preset left behind for the next
// would show as different bytes.
#include "GeneratorRuns.h"

TEST(PresetGenerator, ASecondRunWritesTheSameBytes)
{
    const juce::File built(TAMSOR_PRESETS_DIR);
    ASSERT_TRUE(built.isDirectory());
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();

    ASSERT_TRUE(
        tools_test::runGenerator({TAMSOR_PRESETS_EXE, again.getFullPathName(), TAMSOR_PRESETS_PHOTO, "2"}, 600000));
    int categories = 0;
    for (const juce::File& folder : built.findChildFiles(juce::File::findDirectories, false))
        if (folder.getFileName() != "counts")
            ++categories;
    EXPECT_GT(categories, 5);
    int compared = 0;
    for (const juce::File& file : again.findChildFiles(juce::File::findFiles, true, "*.jpg;*.pre"))
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE(file.loadFileAsData(a));
        ASSERT_TRUE(built.getChildFile(file.getRelativePathFrom(again)).loadFileAsData(b))
            << file.getRelativePathFrom(again);
        EXPECT_TRUE(a == b) << file.getRelativePathFrom(again);
        ++compared;
    }
    EXPECT_EQ(compared, categories * 2 * 2);
    again.deleteRecursively();
}

TEST(PresetGenerator, AMissingPhotoFailsWithoutWritingTheLists)
{
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();
    juce::ChildProcess generator;
    ASSERT_TRUE(generator.start(juce::StringArray{TAMSOR_PRESETS_EXE, again.getFullPathName(),
                                                  again.getSiblingFile("no-such-photo.jpg").getFullPathName()}));
    EXPECT_TRUE(generator.readAllProcessOutput().contains("cannot read the photo"));
    ASSERT_TRUE(generator.waitForProcessToFinish(60000));
    EXPECT_NE(generator.getExitCode(), 0u);
    EXPECT_FALSE(again.getChildFile("presets.list").exists());
}
