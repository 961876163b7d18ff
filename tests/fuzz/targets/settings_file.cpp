// The application's settings file and the colour history, opened as the application opens them at
// start-up: a file the checked reader refuses is set aside before the framework would read it,
// another is rewritten in the framework's own form first; every value reads the way the program
// reads its settings, and the values saved by the framework open again to the same keys.
#include "tests/fuzz/FuzzSupport.h"

#include "app/AppSettingsFile.h"

namespace
{
void readEverySetting(juce::PropertiesFile& values)
{
    for (const auto& key : values.getAllProperties().getAllKeys())
    {
        values.getValue(key);
        values.getIntValue(key, 0);
        values.getBoolValue(key, false);
        values.getDoubleValue(key, 0.0);
        values.getXmlValue(key);
    }
}

/** The input as the only file of the options' folder: refused inputs are kept beside it under
    free names, which would pile up from input to input. */
juce::File placeFile(const juce::PropertiesFile::Options& options, const uint8_t* data, size_t size)
{
    const juce::File file = options.getDefaultFile();
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto options = appSettingsOptions("TamsorFuzz");
    const juce::File file = placeFile(options, data, size);
    const bool refused = checkSettingsFile(file).isNotEmpty();

    juce::StringArray keys;
    {
        const auto settings = openAppSettings(options);
        auto* values = settings->getUserSettings();
        FUZZ_CHECK(values != nullptr);
        FUZZ_CHECK(!refused || (!file.exists() && values->getAllProperties().size() == 0));
        readEverySetting(*values);
        keys = values->getAllProperties().getAllKeys();
        // A save writes every value back.
        values->setNeedsToBeSaved(true);
        settings->saveIfNeeded();
    }
    {
        const auto settings = openAppSettings(options);
        auto* values = settings->getUserSettings();
        FUZZ_CHECK(values != nullptr && values->getAllProperties().getAllKeys() == keys);
    }

    // The colour history goes through the same opening.
    const auto historyOptions = appSettingsOptions("TamsorFuzzHistory");
    placeFile(historyOptions, data, size);
    const auto history = openCheckedPropertiesFile(historyOptions);
    readEverySetting(*history);
    return 0;
}
