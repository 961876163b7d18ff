#pragma once
// The program as the layer-stack fuzz targets see it: every layer type registered as the
// application registers them, a small picture, and stacks loaded over it the way opening a picture,
// a project or a preset loads them.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxImageRgbaBytes.h"
#include "layers/LayerCallbacks.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"
#include "layers/StaticImageLayer.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace fuzz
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

/** The framework, the registered prototypes and a 24 x 16 picture, made once per process. */
struct LayerProgram
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<RegisteredLayerTypes> layerTypes;
    SxImageRgbaBytes* picture = new SxImageRgbaBytes(24, 16);

    LayerProgram()
    {
        ensureApplicationFolder();
        picture->fill(0xff8090a0u);
        layerTypes = std::make_unique<RegisteredLayerTypes>();
    }

    ~LayerProgram()
    {
        layerTypes.reset();
        picture->release();
    }

    static LayerProgram& get()
    {
        static LayerProgram instance;
        return instance;
    }
};

/** Every bound float setting of the layer lies within its control's range. */
inline void checkBoundFloats(Layer& layer)
{
    std::vector<BoundFloatSetting> settings;
    layer.listBoundFloats(settings);
    for (const auto& setting : settings)
        FUZZ_CHECK(*setting.field >= setting.minValue && *setting.field <= setting.maxValue);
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
        {
            manager.getLayer(i)->sourceImageChanged(picture, 0);
            checkBoundFloats(*manager.getLayer(i));
        }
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
} // namespace fuzz
