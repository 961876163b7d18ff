#pragma once
// What the tests of the build-time generators share: running a generator again into a scratch
// folder and comparing what it wrote with what the build generated, file by file.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace tools_test
{
/** Runs the program with the arguments; true when it exited with 0 within the time. */
inline bool runGenerator(const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess generator;
    if (!generator.start(command))
        return false;
    const auto output = generator.readAllProcessOutput();
    if (!generator.waitForProcessToFinish(timeoutMs))
        return false;
    if (generator.getExitCode() != 0)
        ADD_FAILURE() << command.joinIntoString(" ") << " failed:\n" << output;
    return generator.getExitCode() == 0;
}

/** Every file under `built` has a twin with the same bytes under `again`, and no file is extra. */
inline void expectSameFiles(const juce::File& built, const juce::File& again, int minimumFiles)
{
    const auto builtFiles = built.findChildFiles(juce::File::findFiles, true);
    const auto newFiles = again.findChildFiles(juce::File::findFiles, true);
    EXPECT_EQ(builtFiles.size(), newFiles.size());
    EXPECT_GT(builtFiles.size(), minimumFiles);
    for (const juce::File& file : builtFiles)
    {
        const juce::File twin = again.getChildFile(file.getRelativePathFrom(built));
        juce::MemoryBlock a, b;
        ASSERT_TRUE(file.loadFileAsData(a));
        ASSERT_TRUE(twin.loadFileAsData(b)) << twin.getFullPathName();
        EXPECT_TRUE(a == b) << file.getRelativePathFrom(built);
    }
}
} // namespace tools_test
