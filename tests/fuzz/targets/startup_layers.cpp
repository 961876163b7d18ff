// The default layer stack kept in the settings ("startupLayerSettings"), read as opening a picture
// reads it and loaded onto a stack over a small picture with the program's ten layer classes
// registered. A stack that loads holds its settings within its controls' ranges, is saved again,
// and that text loads to the same layers.
#include "tests/fuzz/LayerStackShell.h"

#include "app/StartupLayerSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String text;
    if (!fuzz::textFromBytes(data, size, text))
        return 0;
    auto& program = fuzz::LayerProgram::get();
    SxPropertySet stack = readStartupLayerSettings(text);
    if (stack.getAllProperties().size() == 0)
        return 0;
    fuzz::LoadedStack loaded(program.picture, stack);
    FUZZ_CHECK(loaded.manager.getNumLayers() >= 1);

    SxPropertySet saved;
    loaded.manager.saveLayerStack(saved, LayerPersistOptions{});
    SxPropertySet reread = readStartupLayerSettings(startupLayerSettingsText(saved));
    fuzz::LoadedStack again(program.picture, reread);
    FUZZ_CHECK(again.classNames() == loaded.classNames());
    return 0;
}
