// The application's settings file, opened as the application opens it at start-up: a file the
// checked reader refuses is gone before the framework would read it, and every value reads the way
// the program reads its settings.
#include "tests/fuzz/FuzzSupport.h"

#include "app/AppSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto options = appSettingsOptions("TamsorFuzz");
    const juce::File file = options.getDefaultFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
    const bool refused = checkSettingsFile(file).isNotEmpty();

    const auto settings = openAppSettings(options);
    auto* values = settings->getUserSettings();
    FUZZ_CHECK(values != nullptr);
    FUZZ_CHECK(!refused || (!file.exists() && values->getAllProperties().size() == 0));
    const auto& pairs = values->getAllProperties();
    for (const auto& key : pairs.getAllKeys())
    {
        values->getValue(key);
        values->getIntValue(key, 0);
        values->getBoolValue(key, false);
        values->getDoubleValue(key, 0.0);
    }
    settings->closeFiles();
    return 0;
}
