#pragma once
// Pictures that tests write for a person to look at: build/test/snapshots/<name>.png.
#include <juce_graphics/juce_graphics.h>

namespace test_support
{
/** build/test/snapshots (the test programs live in build/test/tests). */
juce::File snapshotFolder();

/** Writes the image as PNG under that name, atomically (a viewer never sees half a file). */
bool writeSnapshot(const juce::Image& image, const juce::String& fileName);
} // namespace test_support
