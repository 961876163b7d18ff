// The default layer stack kept in the settings ("startupLayerSettings"), read as opening a picture
// reads it and loaded onto a stack over a small picture with the program's effects registered. A
// stack that loads is saved again, and that text loads to the same layers.
#include "tests/fuzz/FuzzSupport.h"

#include "app/StartupLayerSettings.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/LayerCallbacks.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"

#include <juce_events/juce_events.h>

namespace
{
/** The picture's owner without an application: layers ask it for the picture only. */
class PictureOwner : public LayerCallback
{
public:
    explicit PictureOwner(SxImageRgbaBytes* pictureToUse) : picture(pictureToUse) {}
    SxImageRgbaBytes* getSourceImage() override { return picture; }
    void recordUndoSnapshot() override {}
    void activateTool(SxKitTool*) override {}

private:
    SxImageRgbaBytes* picture;
};

struct Program
{
    juce::ScopedJuceInitialiser_GUI framework;
    CanvasEffectV2 paper;
    PastelEffect pastel;
    ChalkEffect chalk;
    SxImageRgbaBytes* picture = new SxImageRgbaBytes(24, 16);

    Program()
    {
        fuzz::ensureApplicationFolder();
        picture->fill(0xff8090a0u);
        for (Layer* prototype : std::initializer_list<Layer*>{&paper, &pastel, &chalk})
            registerLayerPrototype(prototype);
    }

    ~Program()
    {
        clearLayerRegistries();
        picture->release();
    }
};

Program& program()
{
    static Program instance;
    return instance;
}

/** The stack over the picture, loaded as opening a picture loads the stored one. */
struct LoadedStack
{
    PictureOwner owner;
    LayerManager manager;

    LoadedStack(SxImageRgbaBytes* picture, SxPropertySet& stack) : owner(picture)
    {
        auto* imageLayer = new StaticImageLayer();
        imageLayer->picture = picture;
        manager.appendLayer(imageLayer);
        manager.loadLayerStack(stack, &owner, LayerPersistOptions{}, false);
        for (int i = 1; i < manager.getNumLayers(); ++i)
            manager.getLayer(i)->sourceImageChanged(picture, 0);
        manager.markAllDirty();
    }

    juce::StringArray classNames() const
    {
        juce::StringArray names;
        for (int i = 0; i < manager.getNumLayers(); ++i)
            names.add(layerClassName(*manager.getLayer(i)));
        return names;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String text;
    if (!fuzz::textFromBytes(data, size, text))
        return 0;
    auto& shared = program();
    SxPropertySet stack = readStartupLayerSettings(text);
    if (stack.getAllProperties().size() == 0)
        return 0;
    LoadedStack loaded(shared.picture, stack);
    FUZZ_CHECK(loaded.manager.getNumLayers() >= 1);

    SxPropertySet saved;
    loaded.manager.saveLayerStack(saved, LayerPersistOptions{});
    SxPropertySet reread = readStartupLayerSettings(startupLayerSettingsText(saved));
    LoadedStack again(shared.picture, reread);
    FUZZ_CHECK(again.classNames() == loaded.classNames());
    return 0;
}
