// The preset file: "VER3" with its thumbnail, "VER2" and the XML form. Settings that read survive
// being written and read again, load into each of the program's layer types within their
// controls' ranges, and the embedded thumbnail decodes or gives nothing.
#include "app/presets/PresetFile.h"
#include "tests/fuzz/LayerStackShell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& program = fuzz::LayerProgram::get();
    SxPropertySet settings;
    if (presets::parsePresetSettings(data, size, true, settings))
    {
        FUZZ_CHECK(settings.getAllProperties().size() > 0);
        FUZZ_CHECK(settings.getAllProperties().size() <= SxPropertySet::maxStoredPairs);
        const auto written = presets::encodePresetFile(settings, {});
        SxPropertySet again;
        FUZZ_CHECK(presets::parsePresetSettings(written.getData(), written.getSize(), false, again));
        FUZZ_CHECK(again.getAllProperties() == settings.getAllProperties());

        fuzz::PictureOwner owner(program.picture);
        for (const auto& prototype : program.layerTypes->prototypes())
        {
            std::unique_ptr<Layer> layer(prototype->createInstance());
            layer->layerCallback = &owner;
            layer->loadFromPropertySet(settings, LayerPersistOptions{});
            fuzz::checkBoundFloats(*layer);
        }
    }
    else
    {
        FUZZ_CHECK(settings.getAllProperties().size() == 0);
    }
    const auto thumbnail = presets::decodeEmbeddedThumbnail(data, size);
    FUZZ_CHECK(!thumbnail.isValid() || (thumbnail.getWidth() > 0 && thumbnail.getHeight() > 0));
    return 0;
}
