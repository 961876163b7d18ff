// The preview render on its worker thread, the region render while the user paints, and the modal
// full-resolution render.
#include "app/AppCommands.h"
#include "app/GenericAppComponent.h"

#include "app/RenderThreads.h"
#include "app/presets/PresetImageList.h"
#include "app/presets/PresetImageListButton.h"
#include "app/presets/PresetManager.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxUtilities.h"
#include "layers/Layer.h"
#include "layers/StaticImageLayer.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxMenuButtons.h"
#include "widgets/SxSettingsGate.h"
#include "widgets/SxSlider.h"

#include <cstdlib>
#include <utility>

namespace
{
constexpr const char* renderFailedAlertName = "renderFailedAlert";
} // namespace

float GenericAppComponent::getRenderScale()
{
    if (mSourceImage == nullptr || mLayerManager == nullptr)
        return 1.0f;
    auto* imageLayer = mLayerManager->getImageLayer();
    if (imageLayer == nullptr || imageLayer->picture == nullptr)
        return 1.0f;
    return (float)std::max(imageLayer->picture->width, imageLayer->picture->height) / 1024.0f;
}

SxRect GenericAppComponent::clipToWorkingImage(const SxRect* region) const
{
    const float maxX = mWorkingImage != nullptr ? (float)mWorkingImage->width - 1.0f : 0.0f;
    const float maxY = mWorkingImage != nullptr ? (float)mWorkingImage->height - 1.0f : 0.0f;
    SxRect clipped(0.0f, 0.0f, 0.0f, 0.0f);
    if (region != nullptr)
        clipped = *region;
    if (clipped.isEmpty())
        return SxRect(0.0f, 0.0f, maxX, maxY);
    clipped.left = juce::jlimit(0.0f, maxX, clipped.left);
    clipped.right = juce::jlimit(0.0f, maxX, clipped.right);
    clipped.top = juce::jlimit(0.0f, maxY, clipped.top);
    clipped.bottom = juce::jlimit(0.0f, maxY, clipped.bottom);
    return clipped;
}

bool GenericAppComponent::masksPreviewForHost() const
{
    return (isHostType(hostPhotoshop) || isHostType(hostPaintShop) || isHostType(hostPhotoApp)) &&
           mScaledHostMask != nullptr && mWorkingImage != nullptr;
}

void GenericAppComponent::maskCompositeForHost(SxImageRgbaBytes& composite, const SxRect& region)
{
    // The mask is 255 outside the host's selection: there the photo shows instead of the effect.
    composite.compositeThroughMask(*mWorkingImage, *mScaledHostMask, &region);
}

void GenericAppComponent::requestPreviewRender(bool showIndicator, const SxRect* region)
{
    startStopwatchA();
    stopTimer(switchEffectTimer);
    // Without a picture there is nothing to render, and no size to clip the region to.
    if (mWorkingImage == nullptr || mLayerManager == nullptr)
        return;
    const SxRect clipped = clipToWorkingImage(region);
    if (mRendersSuppressed)
        return;
    if (mApplyingHeldChanges)
    {
        // A change held during the render that just ended: the caller starts the next one.
        mPreviewPending = true;
        return;
    }
    if (mPreviewThread != nullptr)
    {
        // Only the message thread changes the stack; a layer asking from the worker is answered
        // by the render under way. The render under way stops at its next step: its picture
        // would not be shown, and the next one starts as soon as it has.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            mPreviewPending = true;
            mLayerManager->cancelRender();
        }
        return;
    }

    mRenderInProgress = true;
    if (mDocumentView != nullptr)
        mDocumentView->repaint();
    showActivityIndicator("Rendering...", true, showIndicator && consumeFirstRenderFlag());
    if (mActivityIndicator != nullptr)
        mActivityIndicator->setPassThrough([this](const juce::Component& target)
                                           { return takesInputDuringPreview(target); });
    if (mActivityIndicator != nullptr && juce::Component::getCurrentlyModalComponent() != mActivityIndicator.get())
        showModalChild(*mActivityIndicator, 0);
    mLayerManager->lowMemory = false;
    startPreviewThread(clipped);
}

void GenericAppComponent::startPreviewThread(const SxRect& region)
{
    mLayerManager->clearRenderCancel();
    // The worker reads the layers' settings: a slider released meanwhile keeps its change until
    // the worker has ended, and asks it to stop at its next step, as its picture is then out of date.
    closeSettingsGate(
        [this]
        {
            mPreviewPending = true;
            if (mLayerManager != nullptr)
                mLayerManager->cancelRender();
        });
    mPreviewThread = std::make_unique<RenderThread>(*this, region);
    mPreviewThread->startThread();
}

void GenericAppComponent::closeSettingsGate(std::function<void()> changeHeld)
{
    // A guard replaced overlaps the new one: the gate stays closed between them.
    mSettingsClosed = std::make_unique<SxSettingsGate::Closed>(std::move(changeHeld));
}

void GenericAppComponent::applyHeldSettingChanges()
{
    // What they ask to render is noted (mPreviewPending), not started: the caller decides.
    const juce::ScopedValueSetter<bool> applying(mApplyingHeldChanges, true);
    // Moved out first: a held change that closes the gate again gets a member of its own.
    std::unique_ptr<SxSettingsGate::Closed> ending = std::move(mSettingsClosed);
    ending.reset();
}

bool GenericAppComponent::takesInputDuringPreview(const juce::Component& target) const
{
    if (mPreviewThread == nullptr)
        return false;
    // A preset's thumbnail: the click is taken, the load waits for the render's end.
    if (auto* row = mPresetPanel != nullptr ? mPresetPanel->getImageList() : nullptr;
        row != nullptr && dynamic_cast<const PresetImageListButton*>(&target) != nullptr && row->isParentOf(&target))
        return true;
    // Anything else may change the stack's shape, which the worker must not see change under it.
    return mEffectControlColumn != nullptr && dynamic_cast<const SxSliderBase*>(&target) != nullptr &&
           mEffectControlColumn->isParentOf(&target);
}

void GenericAppComponent::invalidatePreview()
{
    requestPreviewRender(true, nullptr);
}

bool GenericAppComponent::renderStackHere(const SxRect* region, bool regionRequestFlag)
{
    // A throw from here would leave the window busy or end the program: it fails as the worker's
    // renders do, leaving the last picture and telling the user.
    SxImageRgbaBytes* composite = nullptr;
    mLastRenderProblem =
        catchRenderFailure([&] { composite = mLayerManager->renderStack(region, regionRequestFlag, false); });
    if (mLastRenderProblem.isEmpty())
    {
        mLastComposite = composite;
        return true;
    }
    mLayerManager->markAllDirty(); // the failed layer and those above it render again next time
    showRenderFailedAlert();
    return false;
}

void GenericAppComponent::showRenderFailedAlert()
{
    // A brush stroke renders once per step: one alert tells it.
    for (auto* child : getChildren())
        if (child->getName() == renderFailedAlertName && dynamic_cast<SxAlertComponent*>(child) != nullptr)
            return;
    SxAlertComponent::show(renderFailedAlertName, "Cannot Draw Preview",
                           "The preview could not be drawn. " + mLastRenderProblem, this);
}

void GenericAppComponent::previewRenderFinished()
{
    if (mLayerManager == nullptr || mWorkingImage == nullptr)
        return;
    mLayerManager->lowMemory = false;
    if (!renderStackHere(nullptr, false))
        return;
    if (mLastComposite != nullptr && masksPreviewForHost())
        maskCompositeForHost(*mLastComposite, clipToWorkingImage(nullptr));
    showResult(mLastComposite);
}

void GenericAppComponent::finishPreviewRender(RenderThread* thread)
{
    if (thread == nullptr || thread != mPreviewThread.get())
        return;
    // The worker has posted its last act; wait for it before the stack is touched here.
    mPreviewThread->stopThread(-1);
    mLastRenderProblem = mPreviewThread->getFailure();
    if (mLastRenderProblem.isNotEmpty() && mLayerManager != nullptr)
        mLayerManager->markAllDirty(); // the failed layer and those above it render again next time
    if (std::exchange(mPresetLoadPending, false))
    {
        // A preset chosen meanwhile: the stopped render's picture is not shown, the preset's own
        // follows. The drawing on the screen stays until then.
        stopPreviewRenderThread();
        takePresetChoice(mChosenPresetFile);
        return;
    }
    applyHeldSettingChanges();
    if (mPreviewPending && mLayerManager != nullptr && mWorkingImage != nullptr)
    {
        // A slider moved while the worker rendered: its picture is out of date. The changed
        // layers are marked now; the next render starts at once, behind the same busy box, and
        // reuses what did not change. Compositing this one would only delay it.
        mPreviewPending = false;
        startPreviewThread(clipToWorkingImage(nullptr));
        return;
    }
    // A failed render leaves half-made layers: the last picture stays, and the user is told.
    const bool failed = mLastRenderProblem.isNotEmpty();
    if (!failed)
        previewRenderFinished();
    if (mActivityIndicator != nullptr)
        removeModalChild(mActivityIndicator.get());
    hideActivityIndicator();
    mRenderInProgress = false;
    mPreviewThread.reset();
    if (failed)
        showRenderFailedAlert();
    renderComplete();
    openKeptGetPhotoLater();
}

void GenericAppComponent::stopPreviewRenderThread()
{
    if (mPreviewThread == nullptr)
        return;
    mPreviewThread->stopThread(-1);
    mPreviewThread.reset();
    if (mLayerManager != nullptr)
        mLayerManager->clearRenderCancel(); // the renders here on the message thread run to their end
    // Held changes mark their layers; the caller renders what it needs next.
    applyHeldSettingChanges();
    mPreviewPending = false;
    if (mActivityIndicator != nullptr)
        removeModalChild(mActivityIndicator.get());
    hideActivityIndicator();
    mRenderInProgress = false;
    openKeptGetPhotoLater();
    // A preset chosen during the render stopped here (by a save, say) still loads, in its turn.
    if (std::exchange(mPresetLoadPending, false))
        startTimer(loadPresetTimer, 100);
}

bool GenericAppComponent::keepGetPhotoKeyDuringRender(const juce::KeyPress& key)
{
    // The press a user makes as a photo's first drawing renders would be dropped: the busy box
    // switches the interface, and with it the command, off.
    auto* manager = getCommandManager();
    if (manager == nullptr || manager->getKeyMappings()->findCommandForKeyPress(key) != AppCommands::getPhoto)
        return false;
    const bool onlyTheRenderHolds = mPreviewThread != nullptr && mActivityIndicator != nullptr &&
                                    mModalChildren.size() == 1 && mModalChildren.contains(mActivityIndicator.get()) &&
                                    !mInterfaceLocked && !isBusy() && !isHostType(hostAnyEditor);
    if (!onlyTheRenderHolds || isCommandActive(AppCommands::getPhoto))
        return false;
    mGetPhotoKeptForRender = true;
    return true;
}

void GenericAppComponent::openKeptGetPhotoLater()
{
    if (!mGetPhotoKeptForRender)
        return;
    // Posted: a render ends inside an open too, and the dialog runs a loop of its own.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<GenericAppComponent>(this)]
        {
            // A render started meanwhile takes the press at its own end.
            if (safe == nullptr || safe->mPreviewThread != nullptr)
                return;
            safe->mBusyGate.runWhenFree(
                [component = safe.getComponent()]
                {
                    if (!component->mGetPhotoKeptForRender || component->mPreviewThread != nullptr)
                        return;
                    component->mGetPhotoKeptForRender = false;
                    if (component->isCommandActive(AppCommands::getPhoto))
                        component->getPhoto();
                });
        });
}

void GenericAppComponent::renderComplete()
{
    // A developer's line, not a user's: written only when asked for.
    if (const char* wanted = std::getenv("TAMSOR_RENDER_TIMES"); wanted != nullptr && *wanted != 0)
        logStopwatchA("Render Complete");
}

void GenericAppComponent::showResult(SxImageRgbaBytes* image)
{
    if (mDocumentView != nullptr)
        mDocumentView->setDisplayImage(image);
    if (image != mHeldDrawing)
        releaseHeldDrawing();
}

void GenericAppComponent::holdShownDrawing()
{
    if (mDocumentView == nullptr || mHeldDrawing != nullptr)
        return;
    auto* shown = mDocumentView->getDocumentImage();
    if (shown == nullptr || shown != mLastComposite)
        return;
    mHeldDrawing = shown->clone();
    mDocumentView->setDisplayImage(mHeldDrawing);
}

void GenericAppComponent::releaseHeldDrawing()
{
    if (mHeldDrawing == nullptr)
        return;
    if (mDocumentView != nullptr && mDocumentView->getDocumentImage() == mHeldDrawing)
        mDocumentView->setDisplayImage(nullptr);
    std::exchange(mHeldDrawing, nullptr)->release();
}

void GenericAppComponent::renderRegionNow(const SxRect& region, bool regionRequestFlag)
{
    if (mPreviewThread != nullptr || mLayerManager == nullptr || mWorkingImage == nullptr)
        return;
    mLayerManager->lowMemory = false;
    if (!renderStackHere(&region, regionRequestFlag))
        return;
    const SxRect clipped = clipToWorkingImage(&region);
    if (mLastComposite != nullptr && masksPreviewForHost())
        maskCompositeForHost(*mLastComposite, clipped);
    if (mDocumentView != nullptr)
    {
        if (mDocumentView->getDocumentImage() != mLastComposite)
            showResult(mLastComposite);
        else
            mDocumentView->updateRegion(clipped);
    }
}

SxImageRgbaBytes* GenericAppComponent::renderFullResolution(bool)
{
    mLastRenderProblem = {};
    if (mLayerManager == nullptr || mSourceImage == nullptr || mWorkingImage == nullptr)
        return nullptr;
    stopPreviewRenderThread();
    mRenderInProgress = true;

    // The shown picture belongs to a layer whose output the render replaces: the view gets its own
    // copy meanwhile.
    SxImageRgbaBytes* privateCopy = nullptr;
    if (mDocumentView != nullptr)
    {
        mDocumentView->suppressToolPainting = true;
        if (auto* shown = mDocumentView->getDocumentImage())
        {
            privateCopy = shown->clone();
            mDocumentView->setDisplayImage(privateCopy);
        }
        mDocumentView->repaint();
    }
    mLayerManager->lowMemory = true;

    SxImageRgbaBytes* fullInput = mSourceImage;
    if (auto* first = mLayerManager->firstEffectLayer())
        if (auto* prepared = first->prepareFullResolutionSource(mSourceImage))
            fullInput = prepared;
    if (auto* imageLayer = mLayerManager->getImageLayer())
        imageLayer->picture = fullInput;
    mLayerManager->broadcastImages(mWorkingImage, fullInput);

    SxImageRgbaBytes* result = nullptr;
    bool previewRendered = false;
    // A drawing run quits once the picture is written: nobody would see a new preview.
    const bool previewWanted = isLayerBased() && !mAutomation;
    {
        RenderHiResActivityThread worker(*mLayerManager, *this);
        worker.rerenderPreview = previewWanted;
        worker.setStatusTextNow("Saving...");
        closeSettingsGate({});
        worker.runActivity(5);
        result = worker.result;
        previewRendered = worker.rerenderPreview;
        mLastRenderProblem = worker.failure;
        if (previewRendered)
            mLastComposite = worker.previewComposite;
    }
    if (!previewRendered)
    {
        // The layers now hold full-size pictures and the old composite is gone: nothing may point
        // at it, and the next preview renders the whole stack again.
        mLastComposite = nullptr;
        mLayerManager->markAllDirty();
    }
    // Whatever happened to the worker, the stack renders from the working image again.
    if (auto* imageLayer = mLayerManager->getImageLayer())
        imageLayer->picture = mWorkingImage;
    mLayerManager->lowMemory = false;
    if (fullInput != mSourceImage)
        fullInput->release();

    if (mDocumentView != nullptr)
        mDocumentView->suppressToolPainting = false;
    showResult(mLastComposite);
    if (privateCopy != nullptr)
        privateCopy->release();
    mRenderInProgress = false;
    renderComplete();
    applyHeldSettingChanges();
    const bool previewAskedFor = std::exchange(mPreviewPending, false);
    if (previewWanted && !previewRendered)
        invalidatePreview(); // the worker could not draw the preview again: a preview thread tries
    else if (previewAskedFor)
        requestPreviewRender(false, nullptr);
    return result;
}
