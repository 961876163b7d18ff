#pragma once
// The workers that render the layer stack: the preview's RenderThread, which posts its completion
// back to the message thread, the modal full-resolution render, and the warm-up at start.
#include "app/ThreadedActivityWindow.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"
#include "foundation/SxSmartPtr.h"

#include "layers/LayerManager.h"

#include <juce_events/juce_events.h>

#include <functional>

class GenericAppComponent;
class Layer;
class LayerCallback;

/** Runs a render and catches whatever it throws: empty when it ended normally, else what went
    wrong in words for the user (running out of memory says so). */
juce::String catchRenderFailure(const std::function<void()>& render);

/** Renders the requested region of the stack once ("Rendering..."), then posts a
    RenderPreviewCompleteMessage. The component creates, starts, joins and deletes it; at most one
    exists at a time. */
class RenderThread : public juce::Thread
{
public:
    RenderThread(GenericAppComponent& owner, const SxRect& region);
    ~RenderThread() override;

    void run() override;

    const SxRect& getRegion() const { return mRegion; }
    /** Why the render failed, empty when it did not. Read it once the thread has ended. */
    const juce::String& getFailure() const { return mFailure; }

private:
    GenericAppComponent& mOwner;
    SxRect mRegion;
    juce::String mFailure;
};

/** Brings a finished preview to the message thread. Dropped when the component has gone or no
    longer waits for that thread. */
class RenderPreviewCompleteMessage : public juce::CallbackMessage
{
public:
    RenderPreviewCompleteMessage(GenericAppComponent& owner, RenderThread& thread);
    void messageCallback() override;

private:
    juce::Component::SafePointer<juce::Component> mOwner;
    RenderThread* mThread;
};

/** The full-resolution render behind the "Rendering..." overlay: renders the whole stack at the
    size the image layer now holds, hands the caller the result, restores the preview-size inputs
    and, with rerenderPreview, renders the preview once more. */
class RenderHiResActivityThread : public ThreadedActivityWindow
{
public:
    RenderHiResActivityThread(LayerManager& manager, GenericAppComponent& owner);
    ~RenderHiResActivityThread() override;

    void run() override;

    bool rerenderPreview = true;
    /** The full-size result; the caller takes it (one reference). Null when the render failed. */
    SxImageRgbaBytes* result = nullptr;
    /** Why the full-size render failed, empty when it did not. */
    juce::String failure;
    /** The preview rendered again (still the stack's); the caller shows it once the worker has
        ended. */
    SxImageRgbaBytes* previewComposite = nullptr;

private:
    LayerManager& mManager;
    GenericAppComponent& mOwner;
};

/** Renders once, on a small picture of its own, the stack a new photo gets (new layers made from
    the prototypes, at their defaults), so that the first preview finds the GPU context, its
    programs and the decoded papers and brushes ready instead of making them. Deleting it cancels
    the render at its next step and joins. */
class RendererWarmUpThread : public juce::Thread
{
public:
    RendererWarmUpThread(const juce::Array<Layer*>& prototypes, LayerCallback* callback);
    ~RendererWarmUpThread() override;

    void run() override;

    /** Stops the render at its next step, or before it starts; any thread. */
    void cancel();

    const LayerManager& getStack() const { return mStack; }

private:
    SxOwned<SxImageRgbaBytes> mPicture; // before the stack, which draws from it, so it goes last
    LayerManager mStack;
};
