// Choosing an effect: a clone of its registered prototype joins the stack, and the selected layer's
// controls fill the right column and its tools the strip. Also the undo snapshots of the stack.
#include "app/GenericAppComponent.h"

#include "app/layerpanel/LayerController.h"
#include "canvas/GenericAppDocument.h"
#include "canvas/SxTool.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "layers/StaticImageLayer.h"
#include "widgets/SxLabel.h"
#include "widgets/SxPopoverComboBox.h"
#include "widgets/SxTabControllers.h"
#include "widgets/SxToolTabController.h"

#include <utility>

juce::String GenericAppComponent::getCurrentEffectName() const
{
    if (auto* category = mEffectList.current())
        return category->name;
    return {};
}

Layer* GenericAppComponent::createLayer(Layer* prototype)
{
    if (prototype == nullptr)
        return nullptr;
    Layer* layer = prototype->createInstance();
    layer->randomizeDefaults();
    layer->manager = mLayerManager.get();
    layer->layerCallback = this;
    layer->sourceImageChanged(mWorkingImage, 0);
    layer->setDirty(true);
    return layer;
}

juce::Array<Layer*> GenericAppComponent::getFreshDocumentPrototypes()
{
    juce::Array<Layer*> prototypes;
    if (auto* category = mEffectList.current(); category != nullptr && !category->effects.isEmpty())
        prototypes.add(category->effects.getFirst());
    return prototypes;
}

Layer* GenericAppComponent::installEffectLayer(Layer* prototype, bool renderNow)
{
    if (mLayerManager == nullptr || prototype == nullptr)
        return nullptr;
    Layer* layer = nullptr;
    if (isLayerBased())
    {
        layer = prototype->createInstance();
        layer->randomizeDefaults();
        layer->layerCallback = this;
        mLayerManager->appendLayer(layer);
        layer->sourceImageChanged(mWorkingImage, 0);
    }
    else
    {
        layer = prototype;
        layer->layerCallback = this;
        mLayerManager->replaceFirstEffectLayer(layer, false);
        mLayerManager->selectLayer(layer, true);
    }
    layer->setDirty(true);
    mLayerManager->invalidateFrom(layer, renderNow);
    return layer;
}

void GenericAppComponent::selectEffect(int index, bool renderNow)
{
    if (mLayerManager == nullptr || mLayerManager->getImageLayer() == nullptr)
        return;
    auto* category = mEffectList.current();
    if (category == nullptr || !juce::isPositiveAndBelow(index, category->effects.size()))
        return;
    Layer* prototype = category->effects[index];
    if (!isLayerBased() && mLayerManager->firstEffectLayer() == prototype)
        return;

    if (auto* current = selectedOrFirstLayer())
        current->clearControls();
    for (auto* each : mEffectList.categories)
        for (auto* effect : each->effects)
            effect->releaseCachedImages();
    activateTool(nullptr);

    Layer* layer = nullptr;
    if (isLayerBased())
    {
        layer = prototype->createInstance();
        layer->randomizeDefaults();
        layer->layerCallback = this;
        mLayerManager->appendLayer(layer);
        layer->sourceImageChanged(mWorkingImage, 0);
    }
    else
    {
        layer = prototype;
        layer->layerCallback = this;
        mLayerManager->replaceFirstEffectLayer(layer, false);
        layer->sourceImageChanged(mWorkingImage, 0);
    }
    mLayerManager->selectLayer(layer, true);
    layer->setDirty(true);
    mLayerManager->invalidateFrom(layer, renderNow);
    refreshLayerPanel();

    if (mReplayingHostAction)
        return;
    showLayerControls(layer);
}

void GenericAppComponent::layerSelected(Layer* layer)
{
    if (mLayerManager != nullptr)
        for (int i = 1; i < mLayerManager->getNumLayers(); ++i)
            mLayerManager->getLayer(i)->clearControls();
    if (mMainTabController != nullptr)
        mMainTabController->clearPages();
    if (layer == nullptr)
        return;
    showLayerControls(layer);
}

void GenericAppComponent::showLayerControls(Layer* layer)
{
    if (mMainTabController != nullptr)
    {
        mMainTabController->setTabIndexTarget(layer);
        mMainTabController->clearPages();
    }
    if (mAdjustLabel != nullptr)
        mAdjustLabel->setText(isLayerBased() ? "ADJUST : " + layer->getTypeName() : layer->getTypeName(),
                              juce::dontSendNotification);

    layer->buildControlPanel();
    if (mMainTabController != nullptr)
    {
        for (auto* page : layer->getControlComponents())
            mMainTabController->addPage(page);
        mMainTabController->layoutTabs();
        mMainTabController->selectPage(layer->getCurrentTabIndex(), false);
    }

    if (centresToolButtons())
    {
        layer->buildToolPanel();
        if (mSubToolBar != nullptr)
        {
            sx::setBounds(*mSubToolBar, "0, " + juce::String(mTopBar != nullptr ? mTopBar->getHeight() : 33) +
                                            ", effectControlComponent.left, top+30");
            mSubToolBar->setVisible(true);
        }
        if (mSubToolInside != nullptr)
            mSubToolInside->setVisible(true);
        if (mToolTabController != nullptr)
            mToolTabController->rebuildTools(true, true);
    }
    else
    {
        showToolPanelInTheMiddle(layer->buildToolPanel());
    }
    layer->controlPanelShown();
}

void GenericAppComponent::showToolPanelInTheMiddle(SxComponent* panel)
{
    if (mSubToolBar == nullptr || mSubToolInside == nullptr)
        return;
    // Its children are the layers' panels and the tool strip, each owned elsewhere: taken out only.
    mSubToolInside->removeAllChildren();
    const juce::String topBarHeight(mTopBar != nullptr ? mTopBar->getHeight() : 33);
    if (panel == nullptr)
    {
        sx::setBounds(*mSubToolBar, "0, topBar.bottom - 30, effectControlComponent.left, top+30");
        mSubToolBar->setVisible(false);
        mSubToolInside->setVisible(false);
        return;
    }
    sx::setBounds(*mSubToolBar, "0, " + topBarHeight + ", effectControlComponent.left, top+30");
    mSubToolInside->addAndMakeVisible(panel);
    sx::setBounds(*panel, juce::String::formatted("((parent.width / 2) - %d), 0, left + %d, top+parent.height",
                                                  panel->getWidth() / 2, panel->getWidth()));
    mSubToolBar->setVisible(true);
    mSubToolInside->setVisible(true);
}

void GenericAppComponent::detachLayerControls()
{
    if (mLayerManager == nullptr)
        return;
    // The shown composite belongs to the top layer, which may be about to go: show the photo.
    if (mDocumentView != nullptr && mLastComposite != nullptr && mDocumentView->getDocumentImage() == mLastComposite)
        showResult(mWorkingImage);
    mLastComposite = nullptr;
    for (int i = 1; i < mLayerManager->getNumLayers(); ++i)
        mLayerManager->getLayer(i)->clearControls();
    if (mMainTabController != nullptr)
    {
        mMainTabController->clearPages();
        mMainTabController->setTabIndexTarget(nullptr);
    }
    // With nothing selected the strip keeps only the application's tools, none of a layer's.
    mLayerManager->selectLayer(nullptr, true);
    if (mToolTabController != nullptr)
        mToolTabController->rebuildTools(false, false);
}

juce::StringArray GenericAppComponent::getAddLayerNames() const
{
    juce::StringArray names;
    if (auto* category = mEffectList.categories.getFirst())
        for (auto* effect : category->effects)
            names.add(effect->getTypeName());
    return names;
}

void GenericAppComponent::addLayerChosen(int index)
{
    auto* category = mEffectList.categories.getFirst();
    if (category == nullptr || mLayerManager == nullptr || !juce::isPositiveAndBelow(index, category->effects.size()))
        return;
    // The add button is off at the limit; a request that comes all the same adds nothing.
    if (mLayerManager->getNumLayers() - 1 >= getMaxLayerCount())
    {
        if (mLayerPanel != nullptr)
            mLayerPanel->updateAddButton();
        return;
    }
    Layer* layer = createLayer(category->effects[index]);
    if (mLayerPanel != nullptr)
    {
        if (mLayerPanel->addLayer(layer, -1) == nullptr)
            return;
    }
    else
    {
        mLayerManager->addLayer(layer);
        mLayerManager->selectLayer(layer, true);
        layerSelected(layer);
    }
    layer->invalidate(nullptr);
    if (isShowing())
        grabKeyboardFocus();
}

void GenericAppComponent::fillAddLayerList(SxPopoverComboBox& list)
{
    for (const auto& name : getAddLayerNames())
        list.addItem(name);
}

void GenericAppComponent::prepareStackChange(bool layersWillBeDeleted)
{
    stopPreviewRenderThread();
    // Layers about to go take their controls, their tools in the strip and the composite they own
    // off the screen first; the panel selects a layer again afterwards.
    if (layersWillBeDeleted)
        detachLayerControls();
}

void GenericAppComponent::refreshLayerPanel()
{
    if (mLayerPanel == nullptr)
        return;
    mLayerPanel->update();
    mLayerPanel->scrollToSelection();
}

void GenericAppComponent::selectAll()
{
    if (mDocumentView == nullptr || mDocumentView->getDocumentImage() == nullptr || mCurrentTool == nullptr ||
        !mCurrentTool->isActive() || isRenderInProgress() || juce::Component::getCurrentlyModalComponent() != nullptr)
        return;
    mCurrentTool->canvasKeyPressed(juce::KeyPress('a', juce::ModifierKeys::ctrlModifier, 0));
}

LayerItemPtr GenericAppComponent::createLayerItem(Layer& layer, bool showVisibilityButton)
{
    return makeLayerItem(layer, showVisibilityButton);
}

// ---- undo -----------------------------------------------------------------------------------------

void GenericAppComponent::resetUndoStore()
{
    mUndo.reset();
    // The set-up state is the first step at once, also during a gesture.
    mUndoGathered = false;
    const juce::ScopedValueSetter<int> notGathering(mUndoGatherers, 0);
    recordUndoSnapshot();
}

std::shared_ptr<void> GenericAppComponent::gatherUndoSnapshots()
{
    struct Token
    {
        juce::Component::SafePointer<GenericAppComponent> owner;
        ~Token()
        {
            if (owner != nullptr && --owner->mUndoGatherers == 0 && std::exchange(owner->mUndoGathered, false))
                owner->recordUndoSnapshot();
        }
    };
    ++mUndoGatherers;
    return std::shared_ptr<Token>(new Token{this});
}

void GenericAppComponent::recordUndoSnapshot()
{
    if (mUndoGatherers > 0)
    {
        mUndoGathered = true;
        return;
    }
    if (mWorkingImage == nullptr || mLayerManager == nullptr)
        return;
    SxPropertySet snapshot;
    LayerPersistOptions options;
    options.nestedSets = true;
    mLayerManager->saveLayerStack(snapshot, options);
    if (mLayerManager->getSelectedLayers().size() == 1)
        snapshot.setInt("ActiveUndoLayer", mLayerManager->findLayer(mLayerManager->getSelectedLayers()[0]));
    mUndo.push(snapshot);

    if (auto* settings = getSettings())
    {
        const int count = settings->getIntValue("freshProjectUndoCount", 0);
        settings->setValue("freshProjectUndoCount", count + 1);
        if (count > 0)
            settings->removeValue("freshProject");
    }
}

void GenericAppComponent::stepUndo(bool forward)
{
    if (mWorkingImage == nullptr || mLayerManager == nullptr)
        return;
    SxPropertySet snapshot = forward ? mUndo.redo() : mUndo.undo();
    if (snapshot.getAllProperties().size() == 0)
        return;
    activateTool(nullptr);
    LayerPersistOptions options;
    options.nestedSets = true;
    const bool inPlace = mLayerManager->reloadsInPlace(snapshot, options);
    if (inPlace)
    {
        // Only settings go back: as after a slider, the layers below the change keep their outputs
        // and the drawing stays on the screen until the new one replaces it. The controls showing
        // the old values are made again below.
        stopPreviewRenderThread();
        layerSelected(nullptr);
    }
    else
    {
        // The stack's layers are replaced: a preview still drawing them ends first. Their drawing
        // stays on the screen, as a copy, until the restored stack's replaces it.
        stopPreviewRenderThread();
        holdShownDrawing();
        prepareStackChange(true);
    }
    // The restored layers were stored on this very picture: telling them of a new one would reset
    // what they just loaded (the signature's and the paper edge's placements, the brush strokes).
    mLayerManager->loadLayerStack(snapshot, this, options, false);
    // The panel's rows showed the layers just replaced: they are made again before anything else.
    refreshLayerPanel();
    if (auto* selected = mLayerManager->getSelectedLayer();
        selected != nullptr && selected != mLayerManager->getLayer(0))
        layerSelected(selected);
    mLayerManager->notifyListener(nullptr);
}

void GenericAppComponent::undo()
{
    stepUndo(false);
}

void GenericAppComponent::redo()
{
    stepUndo(true);
}
