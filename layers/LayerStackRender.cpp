// LayerManager::renderStack: the stack rendered as a chain, bottom to top.
#include "layers/Layer.h"
#include "layers/LayerManager.h"

#include "foundation/SxImageRgbaBytes.h"
#include "widgets/SxSettingsGate.h"

#include <juce_events/juce_events.h>

#include <stdexcept>

#include <chrono>

namespace
{
bool rendersThisTime(Layer& layer)
{
    return layer.isVisible() || layer.alwaysRender();
}

/** Adds the wall time of its scope to the layer's lastStackRenderMs. */
class LayerClock
{
public:
    explicit LayerClock(Layer& layer) : layer(layer), start(std::chrono::steady_clock::now()) {}
    ~LayerClock()
    {
        layer.lastStackRenderMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    LayerClock(const LayerClock&) = delete;
    LayerClock& operator=(const LayerClock&) = delete;

private:
    Layer& layer;
    const std::chrono::steady_clock::time_point start;
};
} // namespace

SxImageRgbaBytes* LayerManager::renderStack(const SxRect* region, bool regionRequestFlag, bool take)
{
    // A control could change a setting halfway through the render: the owner forgot the gate.
    if (controls == Controls::gated && !SxSettingsGate::isClosed() && !juce::MessageManager::existsAndIsCurrentThread())
        throw std::logic_error("The drawing started while its settings could still change.");
    RenderContext context;
    // A manager without a listener renders at scale 1 rather than not at all.
    context.renderScale = listener != nullptr ? listener->getRenderScale() : 1.0f;
    context.lowMemory = lowMemory;
    context.regionRequestFlag = regionRequestFlag;
    if (pendingRenderContext != nullptr)
    {
        context = *pendingRenderContext;
        pendingRenderContext.reset();
    }

    for (Layer* layer : layers)
        layer->lastStackRenderMs = 0.0;
    if (region != nullptr)
    {
        context.updateRect = *region;
    }
    else if (!layers.isEmpty())
    {
        context.updateRect = SxRect();
        const LayerClock clock(*layers.getFirst());
        if (const SxImageRgbaBytes* base = layers.getFirst()->renderIfNeeded(&context))
            context.updateRect = {0.0f, 0.0f, float(base->width - 1), float(base->height - 1)};
    }

    bool anyFinishing = false;
    for (int i = 1; i < layers.size(); ++i)
        anyFinishing = anyFinishing || layers[i]->needsFinishingPass();

    const int count = layers.size();
    int lastRendered = 0;
    for (int i = 0; i < count; ++i)
    {
        Layer& layer = *layers[i];
        layer.renderContext = context;
        const bool rendered = i == 0 || rendersThisTime(layer);
        if (rendered && renderCancelled)
            break;
        if (rendered)
        {
            const LayerClock clock(layer);
            SxImageRgbaBytes* image = layer.renderIfNeeded(&context);
            if (renderCancelled)
                layer.dirty = true; // it may have stopped part way

            context.inputImage = image;
            lastRendered = i;
            if (i == 0)
                context.baseImage = image;
        }

        // In low memory an intermediate output goes as soon as the layer above has its own.
        if (context.lowMemory && count > 2 && i > 1 && rendered && layer.outputImage != nullptr)
        {
            Layer& below = *layers[i - 1];
            // A layer that handed its input through as its result still needs it.
            if (below.outputImage != nullptr && !below.needsFinishingPass() && context.inputImage != below.outputImage)
                sxReleaseAndClear(below.outputImage);
        }
    }

    if (anyFinishing && !renderCancelled)
    {
        for (int i = 1; i < count && !renderCancelled; ++i)
        {
            Layer& layer = *layers[i];
            const bool rendered = rendersThisTime(layer);
            if (rendered && layer.needsFinishingPass())
            {
                const LayerClock clock(layer);
                if (SxImageRgbaBytes* replacement = layer.renderFinishingPass(&context))
                    context.inputImage = replacement;
            }

            if (context.lowMemory && count > 2 && i > 1 && rendered && layer.finishingImage != nullptr)
            {
                Layer& below = *layers[i - 1];
                if (below.finishingImage != nullptr && context.inputImage != below.finishingImage)
                    sxReleaseAndClear(below.finishingImage);
            }
        }
    }

    if (!take)
        return context.inputImage;
    if (context.inputImage == nullptr)
        return nullptr;
    if (anyFinishing)
        return context.inputImage->clone();
    if (lastRendered == 0)
        return context.inputImage->clone(); // the image layer's picture is never handed over

    Layer& top = *layers[lastRendered];
    if (top.outputImage == context.inputImage)
    {
        top.outputImage = nullptr; // the caller takes this reference; the layer renders again
        return context.inputImage;
    }
    // The layer handed out an image it does not hold as its output: the caller gets a copy.
    return context.inputImage->clone();
}
