#include "foundation/FileProblems.h"

#include <cstdio>

void reportFileProblem(const juce::String& text)
{
    std::fprintf(stderr, "Tamsor: %s\n", text.toRawUTF8());
    std::fflush(stderr);
    // Without a logger of ours the framework's log is the standard error again.
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog(text);
}

bool saveSettingsIfNeeded(juce::PropertiesFile* settings)
{
    if (settings == nullptr || settings->saveIfNeeded())
        return true;
    reportFileProblem("the settings could not be saved to \"" + settings->getFile().getFullPathName() + "\"");
    return false;
}
