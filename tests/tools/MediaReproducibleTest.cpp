// A second run of the media generator gives the very files the build made, byte for byte.
#include "GeneratorRuns.h"

TEST(MediaGenerator, ASecondRunWritesTheSameBytes)
{
    const juce::File built(TAMSOR_MEDIA_DIR);
    ASSERT_TRUE(built.isDirectory());
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();
    ASSERT_TRUE(again.createDirectory());

    ASSERT_TRUE(tools_test::runGenerator({TAMSOR_MEDIA_EXE, again.getFullPathName()}, 600000));
    tools_test::expectSameFiles(built, again, 80);
    again.deleteRecursively();
}
