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
    const auto folder = snapshotFolder();
    if (!folder.createDirectory())
        return false;
    const auto file = folder.getChildFile(fileName);
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace test_support
