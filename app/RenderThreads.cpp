#include "app/RenderThreads.h"

#include "app/GenericAppComponent.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxFaultSeam.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <cstring>
#include <new>

juce::String catchRenderFailure(const std::function<void()>& render)
{
    try
    {
        render();
        return {};
    }
    catch (const std::bad_alloc&)
    {
        return "There is not enough memory to draw the picture at this size.";
    }
    catch (const std::exception& failure)
    {
        // The text may carry a file name or a system message in any bytes.
        const char* text = failure.what();
        return stringFromUtf8Replacing(text, std::strlen(text));
    }
    catch (...)
    {
        return "An unknown error stopped the drawing.";
    }
}

RenderThread::RenderThread(GenericAppComponent& owner, const SxRect& region)
    : juce::Thread("Rendering..."), mOwner(owner), mRegion(region)
{
}

RenderThread::~RenderThread()
{
    stopThread(-1);
}

void RenderThread::run()
{
    // The completion goes out whatever happened: the window waits for it to leave its busy state.
    mFailure = catchRenderFailure(
        [this]
        {
            if (auto* manager = mOwner.getLayerManager())
                manager->renderStack(&mRegion, false, false);
        });
    (new RenderPreviewCompleteMessage(mOwner, *this))->post();
}

RenderPreviewCompleteMessage::RenderPreviewCompleteMessage(GenericAppComponent& owner, RenderThread& thread)
    : mOwner(&owner), mThread(&thread)
{
}

void RenderPreviewCompleteMessage::messageCallback()
{
    if (auto* owner = dynamic_cast<GenericAppComponent*>(mOwner.getComponent()))
        owner->finishPreviewRender(mThread);
}

RenderHiResActivityThread::RenderHiResActivityThread(LayerManager& manager, GenericAppComponent& owner)
    : ThreadedActivityWindow("Rendering...", 10000), mManager(manager), mOwner(owner)
{
}

RenderHiResActivityThread::~RenderHiResActivityThread()
{
    // The work must be over before the images it uses can go.
    stopThread(-1);
}

void RenderHiResActivityThread::run()
{
    failure = catchRenderFailure([this] { result = mManager.renderStack(nullptr, false, true); });
    auto* imageLayer = mManager.getImageLayer();
    mManager.broadcastImagesRestored(mOwner.getWorkingImage(), imageLayer != nullptr ? imageLayer->picture : nullptr);
    if (!rerenderPreview || imageLayer == nullptr)
        return;
    mManager.lowMemory = false;
    imageLayer->picture = mOwner.getWorkingImage();
    // Without a preview the caller leaves the stack to render again.
    if (catchRenderFailure([&] { previewComposite = mManager.renderStack(nullptr, false, false); }).isNotEmpty())
        rerenderPreview = false;
}

RendererWarmUpThread::RendererWarmUpThread(const juce::Array<Layer*>& prototypes, LayerCallback* callback)
    : juce::Thread("Preparing renderers"), mPicture(new SxImageRgbaBytes(384, 256))
{
    // Tones and edges, so that every step (direction field, strokes, relief) has work to do.
    for (int y = 0; y < mPicture->height; ++y)
        for (int x = 0; x < mPicture->width; ++x)
        {
            const bool disc = (x - 190) * (x - 190) + (y - 130) * (y - 130) < 70 * 70;
            mPicture->setPixel(sxPackColour(255, uint8_t(disc ? 230 : x * 255 / mPicture->width),
                                            uint8_t(disc ? 120 : y * 255 / mPicture->height), uint8_t(disc ? 40 : 160)),
                               x, y);
        }
    // It renders without the settings gate, so that no slider waits for it: no control reaches it.
    mStack.controls = LayerManager::Controls::none;
    auto* imageLayer = new StaticImageLayer();
    imageLayer->picture = mPicture.get();
    mStack.appendLayer(imageLayer);
    for (auto* prototype : prototypes)
    {
        Layer* layer = prototype->createInstance();
        layer->resetToDefaults();
        layer->layerCallback = callback;
        mStack.appendLayer(layer);
        layer->sourceImageChanged(mPicture.get(), 0);
    }
}

RendererWarmUpThread::~RendererWarmUpThread()
{
    cancel();
    stopThread(-1);
}

void RendererWarmUpThread::cancel()
{
    signalThreadShouldExit();
    mStack.cancelRender();
}

void RendererWarmUpThread::run()
{
    if (threadShouldExit())
        return;
    sxFaultPoint("warm-up render");
    const juce::String failure = catchRenderFailure([this] { mStack.renderStack(nullptr, false, false); });
    // Only time is lost: the first preview makes what this did not.
    if (failure.isNotEmpty())
        juce::Logger::writeToLog("Preparing the renderers: " + failure);
}
