#include "app/RenderThreads.h"

#include "app/GenericAppComponent.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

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
    if (auto* manager = mOwner.getLayerManager())
        manager->renderStack(&mRegion, false, false);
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
    result = mManager.renderStack(nullptr, false, true);
    auto* imageLayer = mManager.getImageLayer();
    mManager.broadcastImagesRestored(mOwner.getWorkingImage(), imageLayer != nullptr ? imageLayer->picture : nullptr);
    if (!rerenderPreview || imageLayer == nullptr)
        return;
    mManager.lowMemory = false;
    imageLayer->picture = mOwner.getWorkingImage();
    previewComposite = mManager.renderStack(nullptr, false, false);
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
    signalThreadShouldExit();
    mStack.cancelRender();
    stopThread(-1);
}

void RendererWarmUpThread::run()
{
    if (threadShouldExit())
        return;
    try
    {
        mStack.renderStack(nullptr, false, false);
    }
    catch (const std::exception& failure)
    {
        // Only time is lost: the first preview makes what this did not.
        juce::Logger::writeToLog(juce::String("Preparing the renderers: ") + failure.what());
    }
}
