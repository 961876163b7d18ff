#include "app/RenderThreads.h"

#include "app/GenericAppComponent.h"
#include "foundation/SxImageRgbaBytes.h"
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
    mOwner.setLastComposite(mManager.renderStack(nullptr, false, false));
}
