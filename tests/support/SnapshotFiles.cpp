/*
 * Writes pictures as PNG files into a folder found from the running executable, through a
 * temporary file that takes the target's place at the end.
 */
#include "tests/support/SnapshotFiles.h"

namespace test_support
{
juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile("snapshots");
}

bool writeSnapshot(const juce::Image& image, const juce::String& fileName)
{
    const auto file = snapshotFolder().getChildFile(fileName);
    if (!file.getParentDirectory().createDirectory()) // the name may hold a subfolder
        return false;
    juce::TemporaryFile temporary(file);
    {
        // In a scope of its own, so that the stream is closed before the file moves.
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace test_support
