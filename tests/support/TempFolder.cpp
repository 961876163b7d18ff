/*
 * Creates the scratch directory on construction and deletes it with its contents on destruction.
 */
#include "tests/support/TempFolder.h"

namespace test_support
{
TempFolder::TempFolder() : folder(juce::File::createTempFile("tamsor-test"))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace test_support
