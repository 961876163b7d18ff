#pragma once
// The program as the layer-stack fuzz targets see it: the ten layer classes registered as the
// application registers them, a small picture, and stacks loaded over it the way opening a picture,
// a project or a preset loads them.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/ConteEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"
#include "layers/LayerCallbacks.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/PastelEffect.h"
#include "layers/SignatureLayer.h"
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
    std::vector<std::unique_ptr<Layer>> prototypes;
    SxImageRgbaBytes* picture = new SxImageRgbaBytes(24, 16);

    LayerProgram()
    {
        ensureApplicationFolder();
        picture->fill(0xff8090a0u);
        prototypes.emplace_back(new CanvasEffectV2());
        prototypes.emplace_back(new PastelEffect());
        prototypes.emplace_back(new ChalkEffect());
        prototypes.emplace_back(new CharcoalEffect());
        prototypes.emplace_back(new ConteEffect());
        prototypes.emplace_back(new ColoredPencilEffect());
        prototypes.emplace_back(new GraphitePencilEffect());
        prototypes.emplace_back(new CrayonEffect());
        prototypes.emplace_back(new ChalkSmudgeEffect());
        prototypes.emplace_back(new SignatureLayer());
        for (auto& prototype : prototypes)
            registerLayerPrototype(prototype.get());
    }

    ~LayerProgram()
    {
        clearLayerRegistries();
        prototypes.clear();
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
