#pragma once
// Small layers, owners and listeners for the layer tests: layers that count their renders and
// leave a visible trace in their output, so a test can tell which layers ran and in what chain.
#include "layers/CanvasEffectV2.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/StaticImageLayer.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <memory>

/** Copies its input and adds one to every red byte, so the red value of a result counts the
    counting layers it went through. Saves one key of its own ("strength"). */
class CountingLayer : public Layer
{
public:
    int renders = 0, loads = 0;
    float strength = 0.5f;
    RenderContext lastContext;
    /** Expires with the layer: tells whether a layer is still alive without keeping its address,
        which the allocator may hand to a new layer. */
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);

    juce::String getClassName() const override { return "CountingLayer"; }
    Layer* createInstance() const override { return new CountingLayer(); }
    juce::String getTypeName() const override { return "Counting"; }

    void render(RenderContext* context) override
    {
        ++renders;
        lastContext = *context;
        Layer::render(context);
        if (outputImage == nullptr || context->inputImage == nullptr)
            return;
        outputImage->copyFrom(*context->inputImage);
        const size_t bytes = size_t(outputImage->width) * size_t(outputImage->height) * 4;
        for (size_t i = 1; i < bytes; i += 4)
            outputImage->data[i] = uint8_t(juce::jmin(255, outputImage->data[i] + 1));
    }

    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override
    {
        Layer::saveToPropertySet(set, options);
        set.setFloat("strength", strength);
    }
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) override
    {
        ++loads;
        Layer::loadFromPropertySet(set, options);
        strength = set.getFloatValue("strength", 0.5f);
    }
};

/** A counting layer that does not draw from the layers below (as the media effects). */
class IndependentLayer : public CountingLayer
{
public:
    IndependentLayer() { dependsOnLowerLayers = false; }
    juce::String getClassName() const override { return "IndependentLayer"; }
    Layer* createInstance() const override { return new IndependentLayer(); }
};

/** A paper layer: clears its own output and, in its finishing pass, puts the stack's result onto
    an opaque white ground in its finishing image. */
class PaperTestLayer : public CountingLayer
{
public:
    int finishingPasses = 0;

    juce::String getClassName() const override { return "PaperTestLayer"; }
    Layer* createInstance() const override { return new PaperTestLayer(); }
    bool isPaperLayer() override { return true; }
    bool needsFinishingPass() override { return true; }

    SxImageRgbaBytes* renderFinishingPass(RenderContext* context) override
    {
        ++finishingPasses;
        allocateFinishingImage(context);
        finishingImage->fill(0xffffffffu);
        finishingImage->compositeOver(*context->inputImage);
        return finishingImage;
    }
};

/** The application's side of a layer: counts what the layer asks of it. */
class FakeOwner : public LayerCallback
{
public:
    SxImageRgbaBytes* source = nullptr;
    int undoSnapshots = 0;
    juce::Array<SxKitTool*> activations;
    SxKitTool* current = nullptr;
    int forgotten = 0;
    bool canvasTools = true;
    int maxLayers = 10;
    juce::Array<SxRect> regionRenders;

    SxImageRgbaBytes* getSourceImage() override { return source; }
    void recordUndoSnapshot() override { ++undoSnapshots; }
    void activateTool(SxKitTool* tool) override
    {
        activations.add(tool);
        current = tool;
    }
    bool hasCanvasTools() override { return canvasTools; }
    SxKitTool* getCurrentTool() override { return current; }
    void forgetCurrentTool() override
    {
        ++forgotten;
        current = nullptr;
    }
    void renderRegionNow(const SxRect& region, bool) override { regionRenders.add(region); }
    int getMaxLayerCount() override { return maxLayers; }
};

/** The manager's listener: records every notification. */
class RecordingListener : public LayerManagerCallback
{
public:
    int stackChanges = 0;
    int selectionChanges = 0;
    float scale = 1.0f;
    juce::Array<bool> regionGiven;

    void layerStackChanged(bool, const SxRect* region) override
    {
        ++stackChanges;
        regionGiven.add(region != nullptr);
    }
    float getRenderScale() override { return scale; }
    void layerSelectionChanged() override { ++selectionChanges; }
};

/** A picture of w x h, opaque, every red byte 10 (so red 10 + n means n counting layers). */
inline ImageRef makePicture(int w, int h)
{
    ImageRef picture(new SxImageRgbaBytes(w, h));
    picture->fill(0x20300affu); // bytes A ff, R 0a, G 30, B 20
    return picture;
}

inline int redAt(const SxImageRgbaBytes& image, int x, int y)
{
    return image.getLinePointer(y)[x * 4 + 1];
}

/** A manager holding the image layer over a picture and a listener, like the application's. */
struct StackFixture
{
    ImageRef picture = makePicture(8, 6);
    RecordingListener listener;
    LayerManager manager;
    StaticImageLayer* imageLayer = new StaticImageLayer();

    StackFixture()
    {
        manager.listener = &listener;
        imageLayer->picture = picture.get();
        manager.appendLayer(imageLayer);
    }

    template <typename T = CountingLayer> T* append()
    {
        auto* layer = new T();
        manager.appendLayer(layer);
        return layer;
    }
};

/** The application's stack under a media effect: the image layer and the paper layer. */
struct PaperStack
{
    RecordingListener listener;
    LayerManager manager;
    CanvasEffectV2* paper = new CanvasEffectV2();

    explicit PaperStack(SxImageRgbaBytes& picture, float scale = 1.0f)
    {
        listener.scale = scale;
        manager.listener = &listener;
        auto* image = new StaticImageLayer();
        image->picture = &picture;
        manager.appendLayer(image);
        manager.appendLayer(paper);
    }
};

/** Registers the test classes for one test and empties the registries afterwards. */
struct RegisteredTestLayers
{
    CountingLayer counting;
    IndependentLayer independent;
    PaperTestLayer paper;

    RegisteredTestLayers()
    {
        clearLayerRegistries();
        registerLayerPrototype(&paper);
        registerLayerPrototype(&counting);
        registerLayerPrototype(&independent);
    }
    ~RegisteredTestLayers() { clearLayerRegistries(); }
};
