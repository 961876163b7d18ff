#pragma once
// Renders, in the background, what each effect preset would make of the open photo, and hands the
// pictures to the preset browser, which shows them instead of the stored thumbnails.
#include "layers/LayerCallbacks.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <vector>

class PresetManager;
class SxImageRgbaBytes;

/** The owner and listener of the renderer's private stack: layer requests stay inside the
    renderer instead of reaching the application, and every render uses the thumbnail's scale. */
class PresetRenderingLayerCallback : public LayerManagerCallback, public LayerCallback
{
public:
    /** small: the picture the presets are drawn over; not owned. */
    PresetRenderingLayerCallback(SxImageRgbaBytes* small, float scale) : small(small), scale(scale) {}

    void layerStackChanged(bool, const SxRect*) override {}
    float getRenderScale() override { return scale; }

    SxImageRgbaBytes* getSourceImage() override { return small; }
    void recordUndoSnapshot() override {}
    void activateTool(SxKitTool*) override {}

    SxImageRgbaBytes* const small;
    const float scale;
};

/** One pass over the preset files. Everything it reads of the application is copied when it is
    made, on the message thread; it renders through a stack of its own, so the application's stack
    is never touched. The pictures reach the browser through messages, on the message thread. */
class RenderPresetImagePreviewsThread : public juce::Thread
{
public:
    /** What the pass works from. */
    struct Job
    {
        /** A copy of the working image; the thread takes it. */
        SxImageRgbaBytes* picture = nullptr;
        /** The preset list's files, in its order. */
        juce::Array<juce::File> files;
        /** The presets whose rendered pictures the list holds already. */
        juce::Array<juce::File> alreadyRendered;
        /** The class of the application's first effect layer. */
        juce::String effectClassName;
        bool layerBased = true;
        /** Where the pictures go; the thread never calls it from its own thread. */
        juce::Component::SafePointer<PresetManager> browser;
    };

    explicit RenderPresetImagePreviewsThread(Job job);
    /** Stops the pass (waiting without limit) and frees what no message took. */
    ~RenderPresetImagePreviewsThread() override;

    void run() override;

    /** Side of the small picture the presets are drawn over. */
    static constexpr int thumbnailSide = 300;

    /** The pictures rendered so far whose message has not taken them yet, with their presets. A
        message takes every picture posted before it; the thread appends while messages take. */
    struct Results
    {
        std::mutex lock;
        std::vector<std::pair<juce::File, SxImageRgbaBytes*>> rendered;
        ~Results();
    };
    const std::shared_ptr<Results>& getResults() const { return results; }
    /** How many files the pass rendered (tests). */
    int getRenderedCount() const { return renderedCount.load(); }

private:
    bool renderOne(const juce::File& file, class LayerManager& stack, PresetRenderingLayerCallback& callback);

    Job job;
    std::shared_ptr<Results> results = std::make_shared<Results>();
    std::atomic<int> renderedCount{0};
};

/** Hands every picture rendered so far to the browser and repaints it. It holds the results, not
    the thread, so a restart that deletes the thread leaves it safe. */
class RenderPresetImagePreviewsCallbackMessage : public juce::CallbackMessage
{
public:
    RenderPresetImagePreviewsCallbackMessage(std::shared_ptr<RenderPresetImagePreviewsThread::Results> results,
                                             juce::Component::SafePointer<PresetManager> browser)
        : results(std::move(results)), browser(browser)
    {
    }
    void messageCallback() override;

private:
    std::shared_ptr<RenderPresetImagePreviewsThread::Results> results;
    juce::Component::SafePointer<PresetManager> browser;
};
