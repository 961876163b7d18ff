/*
 * Saves a test's input in a subfolder named after the fuzz target, if the environment names a seed
 * folder.
 */
#include "FuzzSeeds.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstdlib>

namespace test_support
{
void keepAsFuzzSeed(const char* target, const std::string& name, const void* data, size_t size)
{
    const char* folder = std::getenv("TAMSOR_FUZZ_SEEDS");
    if (folder == nullptr || *folder == 0)
        return;
    std::string fileName = "fault-";
    // "Bad size_2" becomes fault-bad-size-2; names that reduce to the same text overwrite each
    // other's file.
    for (const char c : name)
        fileName += std::isalnum((unsigned char)c) ? char(std::tolower((unsigned char)c)) : '-';
    const juce::File targetFolder =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(folder)).getChildFile(target);
    targetFolder.createDirectory();
    targetFolder.getChildFile(juce::String(fileName)).replaceWithData(data, size);
}
} // namespace test_support
