/*
 * Draws each preset over a small square version of the photo on a background thread and delivers
 * the pictures on the message thread. The pass builds one private stack, loads and renders a
 * preset in it, puts the picture in a shared list and posts a message. Each message empties the
 * list of whatever is there. The list has its own lock and is held by thread and messages alike,
 * so it lives until the last of them is gone. Each picture's reference passes from the render to
 * the list and on to the message, which releases it.
 */
#include "app/presets/RenderPresetImagePreviewsThread.h"

#include "app/RenderThreads.h"
#include "app/presets/PresetFile.h"
#include "app/presets/PresetManager.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/StaticImageLayer.h"

// Runs when the thread and the last message have let go. Null entries are pictures a message has
// already taken.
RenderPresetImagePreviewsThread::Results::~Results()
{
    for (auto& entry : rendered)
        if (entry.second != nullptr)
            entry.second->release();
}

RenderPresetImagePreviewsThread::RenderPresetImagePreviewsThread(Job jobToDo)
    : juce::Thread("RenderPresetImagePreviewsThread"), job(std::move(jobToDo))
{
}

RenderPresetImagePreviewsThread::~RenderPresetImagePreviewsThread()
{
    // The thread must have ended before the picture is released, because run() clones it.
    stopThread(-1);
    if (job.picture != nullptr)
        job.picture->release();
}

void RenderPresetImagePreviewsThread::run()
{
    {
        std::lock_guard<std::mutex> guard(results->lock);
        for (auto& entry : results->rendered)
            if (entry.second != nullptr)
                entry.second->release();
        results->rendered.clear();
    }
    if (job.picture == nullptr || job.picture->width <= 0 || job.picture->height <= 0)
        return;

    // The photo cropped to fill a square, as the preset buttons show it.
    SxImageRgbaBytes* small = job.picture->clone();
    small->crop(0.0f, 0.0f, (float)thumbnailSide - 1.0f, (float)thumbnailSide - 1.0f, SxInterpolation(1));
    // A side of 300 gives 300 / 1024, about 0.29.
    const float scale = (float)juce::jmax(small->width, small->height) / 1024.0f;
    PresetRenderingLayerCallback callback(small, scale);
    {
        // Declared after the callback and in a block of its own, the stack is gone before the
        // callback and the small picture it points to.
        LayerManager stack;
        stack.controls = LayerManager::Controls::none; // renders without the settings gate
        stack.listener = &callback;
        for (const auto& file : job.files)
        {
            if (!renderOne(file, stack, callback))
                continue;
            // A picture finished after a stop request gets no message; it stays in the results,
            // which release it.
            if (threadShouldExit())
                break;
            (new RenderPresetImagePreviewsCallbackMessage(results, job.browser))->post();
        }
    }
    small->release();
}

bool RenderPresetImagePreviewsThread::renderOne(const juce::File& file, LayerManager& stack,
                                                PresetRenderingLayerCallback& callback)
{
    if (file.hasFileExtension("prel") || file.getParentDirectory().getFileName() == "Layer_Presets")
        return false;
    for (const auto& done : job.alreadyRendered)
        if (done.getFullPathName().equalsIgnoreCase(file.getFullPathName()))
            return false;

    // Looked up anew for each preset, so this works whether or not the previous clean-up left an
    // image layer.
    auto* imageLayer = dynamic_cast<StaticImageLayer*>(stack.getNumLayers() > 0 ? stack.getLayer(0) : nullptr);
    if (imageLayer == nullptr)
    {
        imageLayer = new StaticImageLayer();
        stack.appendLayer(imageLayer);
    }
    imageLayer->picture = callback.small;

    SxPropertySet settings;
    const bool readable = presets::readPresetSettings(file, true, settings);
    // Layers load their stored values for themselves alone: process-wide values belong to the
    // application, which runs on beside this thread.
    LayerPersistOptions options;
    options.presetThumbnail = true;
    // In the layer-based case a fresh effect layer goes on first and the stored stack is loaded
    // after it; a preset that is unreadable or empty is drawn with that layer's randomized
    // defaults. Otherwise one effect layer takes the stored values, or keeps its own if the file
    // cannot be read.
    if (job.layerBased)
    {
        if (Layer* layer = createLayerByClassName(job.effectClassName))
        {
            layer->randomizeDefaults();
            layer->layerCallback = &callback;
            stack.appendLayer(layer);
            stack.selectLayer(layer, true);
            layer->markDirty();
        }
        if (readable && settings.getAllProperties().size() > 0)
            stack.loadLayerStack(settings, &callback, options, true);
    }
    else if (Layer* layer = createLayerByClassName(job.effectClassName))
    {
        layer->layerCallback = &callback;
        stack.replaceFirstEffectLayer(layer, true);
        stack.selectLayer(layer, true);
        layer->markDirty();
        if (readable)
            layer->loadFromPropertySet(settings, options);
    }

    RenderContext context;
    context.renderScale = callback.scale;
    context.smallBrushes = true;
    stack.setPendingRenderContext(context);
    SxImageRgbaBytes* picture = nullptr;
    const juce::String failure = catchRenderFailure([&] { picture = stack.renderStack(nullptr, false, true); });
    // Done before the failure is looked at, so the layers are removed after a failed render too.
    stack.removeAllLayers(false, true);
    if (failure.isNotEmpty())
    {
        // The tile keeps showing no thumbnail; the next preset may still render.
        juce::Logger::writeToLog("Preset thumbnail of " + file.getFileName() + ": " + failure);
        return false;
    }
    // A render that returned null without failing counts as well; messageCallback passes over its
    // entry.
    ++renderedCount;

    std::lock_guard<std::mutex> guard(results->lock);
    results->rendered.emplace_back(file, picture);
    return true;
}

void RenderPresetImagePreviewsCallbackMessage::messageCallback()
{
    // The pictures are moved out under the lock and delivered after it, so the browser's work does
    // not hold up the rendering thread. If three renders finish before the first message runs, it
    // takes all three and the other two find only nulls.
    std::vector<std::pair<juce::File, SxImageRgbaBytes*>> taken;
    {
        std::lock_guard<std::mutex> guard(results->lock);
        for (auto& entry : results->rendered)
            if (entry.second != nullptr)
            {
                taken.emplace_back(entry.first, entry.second);
                entry.second = nullptr;
            }
    }
    for (auto& [file, picture] : taken)
    {
        // The browser may have been deleted since the message was posted; the picture is released
        // either way.
        if (browser != nullptr)
            browser->presetPreviewRendered(file, picture);
        picture->release();
    }
    if (browser != nullptr)
        browser->repaint();
}
