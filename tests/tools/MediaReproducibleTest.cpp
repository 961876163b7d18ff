// A second run of the media generator gives the very files the build made, byte for byte.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST(MediaGenerator, ASecondRunWritesTheSameBytes)
{
    const juce::File built(TAMSOR_MEDIA_DIR);
    ASSERT_TRUE(built.isDirectory());
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();
    ASSERT_TRUE(again.createDirectory());

    juce::ChildProcess generator;
    ASSERT_TRUE(generator.start(juce::StringArray{TAMSOR_MEDIA_EXE, again.getFullPathName()}));
    generator.readAllProcessOutput();
    ASSERT_TRUE(generator.waitForProcessToFinish(300000));
    ASSERT_EQ(generator.getExitCode(), 0u);

    const auto builtFiles = built.findChildFiles(juce::File::findFiles, true);
    const auto newFiles = again.findChildFiles(juce::File::findFiles, true);
    EXPECT_EQ(builtFiles.size(), newFiles.size());
    EXPECT_GT(builtFiles.size(), 80);
    for (const juce::File& file : builtFiles)
    {
        const juce::File twin = again.getChildFile(file.getRelativePathFrom(built));
        juce::MemoryBlock a, b;
        ASSERT_TRUE(file.loadFileAsData(a));
        ASSERT_TRUE(twin.loadFileAsData(b)) << twin.getFullPathName();
        EXPECT_TRUE(a == b) << file.getRelativePathFrom(built);
    }
    again.deleteRecursively();
}
