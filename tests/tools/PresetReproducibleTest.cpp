// A second run of the factory preset generator gives the very files the build made, byte for byte:
// the layers' random defaults, the strokes and the thumbnails depend on the presets' seeds alone.
#include "GeneratorRuns.h"

TEST(PresetGenerator, ASecondRunWritesTheSameBytes)
{
    const juce::File built(TAMSOR_PRESETS_DIR);
    ASSERT_TRUE(built.isDirectory());
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();

    ASSERT_TRUE(tools_test::runGenerator({TAMSOR_PRESETS_EXE, again.getFullPathName(), TAMSOR_PRESETS_PHOTO}, 600000));
    tools_test::expectSameFiles(built, again, 286);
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
