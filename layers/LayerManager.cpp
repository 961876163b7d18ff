/*
 * Keeps an ordered list of layer pointers and carries out its changes: inserting, taking out,
 * selecting and marking layers dirty. Methods that change the list first ask
 * refuseWhileRenderReads, and those that insert also pass the layer through adopt, so a throw from
 * either comes before the list is touched. Selection, image broadcasts and dirty marking make no
 * such check. Selection and dirty state live in the layers themselves, so queries walk the list
 * from the bottom up. Positions come from findLayer or indexOf, which know top-level layers only;
 * several methods therefore step from a sub-layer to its parent first.
 */
#include "layers/LayerManager.h"

#include "layers/Layer.h"
#include "layers/StaticImageLayer.h"
#include "widgets/SxSettingsGate.h"

#include <stdexcept>

namespace
{
/** The manager owns the layers of its stack and, through them, their sub-layers, which a layer
    only lists. */
void deleteWithSubLayers(Layer* layer)
{
    if (layer == nullptr)
        return;
    // A copy is walked because the layer's own list is emptied before anything is deleted; the
    // layer's destructor then finds no pointers to sub-layers that are already gone.
    const auto subs = layer->subLayers;
    layer->subLayers.clear();
    for (auto* sub : subs)
        deleteWithSubLayers(sub);
    delete layer;
}
} // namespace

LayerManager::LayerManager() = default;

LayerManager::~LayerManager()
{
    // The list is emptied before the first delete, so code reached from a layer's destructor sees
    // an empty stack rather than half-deleted layers. The gate is not asked here, since an
    // exception leaving a destructor would end the program.
    const auto owned = layers;
    layers.clear();
    for (auto* layer : owned)
        deleteWithSubLayers(layer);
}

void LayerManager::refuseWhileRenderReads() const
{
    // The render behind the gate reads the layers and their settings; a change made meanwhile must
    // wait at the gate too (SxSettingsGate::hold), or stop the render first.
    if (controls == Controls::gated && SxSettingsGate::isClosed())
        throw std::logic_error("The layer stack changed while a render read it.");
}

void LayerManager::adopt(Layer* layer)
{
    // Null passes quietly, which lets replaceLayer call this before it has checked its argument.
    if (layer == nullptr)
        return;
    // Checked before the manager pointer is set, so a refused layer is left unchanged and still
    // belongs to the caller.
    if (controls == Controls::none && layer->hasControls())
        throw std::logic_error("A layer with controls joined a stack that renders without the settings gate.");
    layer->manager = this;
}

void LayerManager::resetAllLayers()
{
    refuseWhileRenderReads();
    for (auto* layer : layers)
        layer->resetToDefaults();
}

void LayerManager::randomizeAllLayers()
{
    refuseWhileRenderReads();
    for (auto* layer : layers)
        layer->randomizeDefaults();
}

void LayerManager::broadcastImages(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    for (auto* layer : layers)
        layer->sourceImagesSwapped(first, second);
}

void LayerManager::broadcastImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    for (auto* layer : layers)
        layer->sourceImagesRestored(first, second);
}

void LayerManager::addLayer(Layer* layer)
{
    refuseWhileRenderReads();
    if (layer == nullptr)
        return;
    adopt(layer);
    Layer* anchor = getSelectedLayer();
    // A selected sub-layer is not in the list itself, so its parent supplies the position.
    if (anchor != nullptr && anchor->parentLayer != nullptr)
        anchor = anchor->parentLayer;
    // With layer 1 of three selected, the new layer goes to index 2 and the former layer 2 moves
    // to 3. With no selection, -1 leads to appending.
    const int anchorIndex = anchor != nullptr ? layers.indexOf(anchor) : -1;
    if (anchorIndex < 0)
        layers.add(layer);
    else
        layers.insert(anchorIndex + 1, layer);
}

int LayerManager::findLayer(Layer* layer) const
{
    if (layer == nullptr)
        return 0;
    // An absent layer yields the stack size, one past the top, so loops that run down to this
    // index visit nothing. Sub-layers count as absent.
    const int index = layers.indexOf(layer);
    return index < 0 ? layers.size() : index;
}

void LayerManager::selectLayer(Layer* layer, bool exclusive)
{
    auto apply = [layer, exclusive](Layer* candidate)
    {
        if (candidate == layer)
            candidate->setSelected(true);
        else if (exclusive)
            candidate->setSelected(false);
    };
    for (auto* top : layers)
    {
        apply(top);
        for (auto* sub : top->subLayers)
            apply(sub);
    }
    if (listener != nullptr)
        listener->layerSelectionChanged();
}

void LayerManager::deselectLayer(Layer* layer, bool allOthers)
{
    if (!allOthers)
    {
        if (layer != nullptr)
            layer->setSelected(false);
        return;
    }
    for (auto* top : layers)
        if (top != layer)
            top->setSelected(false);
}

Layer* LayerManager::getSelectedLayer() const
{
    for (auto* top : layers)
    {
        if (top->isSelected())
            return top;
        for (auto* sub : top->subLayers)
            if (sub->isSelected())
                return sub;
    }
    return nullptr;
}

int LayerManager::getSelectedIndex() const
{
    // A result of 0 can mean that layer 0 is selected, that nothing is, or that only a sub-layer
    // is.
    for (int i = 0; i < layers.size(); ++i)
        if (layers[i]->isSelected())
            return i;
    return 0;
}

juce::Array<Layer*> LayerManager::getSelectedLayers() const
{
    juce::Array<Layer*> selection;
    for (auto* top : layers)
        if (top->isSelected())
            selection.add(top);
    return selection;
}

Layer* LayerManager::findPaperLayer() const
{
    // Starts at 1 because index 0 is the image layer's place.
    for (int i = 1; i < layers.size(); ++i)
        if (layers[i]->isPaperLayer())
            return layers[i];
    return nullptr;
}

void LayerManager::movePaperLayerToBottom()
{
    refuseWhileRenderReads();
    if (layers.size() < 2 || layers[1]->isPaperLayer())
        return;
    for (int i = 2; i < layers.size(); ++i)
    {
        if (layers[i]->isPaperLayer())
        {
            // The pointer is kept before removal shifts the list: image, A, B, paper becomes
            // image, paper, A, B. Returning at once ends the loop over the changed list, and
            // further paper layers stay where they are.
            Layer* paper = layers[i];
            layers.remove(i);
            adopt(paper);
            layers.insert(1, paper);
            return;
        }
    }
}

bool LayerManager::hasVisibleLayerAbove(Layer* layer) const
{
    if (layer == nullptr)
        return false;
    Layer* anchor = layer->parentLayer != nullptr ? layer->parentLayer : layer;
    const int index = layers.indexOf(anchor);
    if (index < 0)
        return false;
    for (int i = index + 1; i < layers.size(); ++i)
        if (layers[i]->isVisible())
            return true;
    return false;
}

void LayerManager::markAllDirty()
{
    for (auto* layer : layers)
        layer->setDirty(true);
}

void LayerManager::markLayersAboveDirty(Layer* layer)
{
    if (layer != nullptr && layer->parentLayer != nullptr)
        layer = layer->parentLayer;
    // Null is not in the list, so it gives -1 and nothing is marked.
    const int index = layers.indexOf(layer);
    if (index < 0)
        return;
    for (int i = index + 1; i < layers.size(); ++i)
        layers[i]->setDirty(true);
}

void LayerManager::invalidateFrom(Layer* layer, bool notify)
{
    // Null gives 0, so every layer that depends on lower ones is marked, right through the stack.
    const int first = findLayer(layer);
    for (int i = layers.size() - 1; i >= first; --i)
        if (layers[i]->dependsOnLowerLayers || layers[i] == layer)
            layers[i]->setDirty(true);
    // Needed for a layer outside the top-level list, such as a sub-layer, which the loop never
    // reaches.
    if (layer != nullptr)
        layer->setDirty(true);
    if (notify)
        notifyListener(nullptr);
}

bool LayerManager::invalidateAbove(Layer* layer, bool notify)
{
    const int first = findLayer(layer);
    bool needsRender = false;
    // Stops above the layer itself. The loop does not end at the first hit, because every
    // dependent layer in the range must be marked.
    for (int i = layers.size() - 1; i > first; --i)
    {
        if (layers[i]->dependsOnLowerLayers)
        {
            layers[i]->setDirty(true);
            needsRender = true;
        }
        else if (layers[i]->isDirty())
        {
            // This layer's flag was set earlier and is left alone; it only makes the result true.
            needsRender = true;
        }
    }
    if (notify)
        notifyListener(nullptr);
    return needsRender;
}

void LayerManager::notifyListener(const SxRect* region)
{
    if (listener != nullptr)
        listener->layerStackChanged(true, region);
}

void LayerManager::setPendingRenderContext(RenderContext context)
{
    // A second call before the next render replaces the context stored by the first.
    pendingRenderContext = std::make_unique<RenderContext>(context);
}

void LayerManager::appendLayer(Layer* layer)
{
    refuseWhileRenderReads();
    if (layer == nullptr)
        return;
    adopt(layer);
    layers.add(layer);
}

void LayerManager::insertLayerAfterIndex(Layer* layer, int index)
{
    refuseWhileRenderReads();
    if (layer == nullptr)
        return;
    adopt(layer);
    // An index of -1 puts the layer at the very bottom; a position beyond the end makes
    // juce::Array append it.
    layers.insert(index + 1, layer);
}

void LayerManager::insertLayerBefore(Layer* layer, Layer* existing)
{
    refuseWhileRenderReads();
    if (layer == nullptr)
        return;
    adopt(layer);
    const int index = existing != nullptr ? layers.indexOf(existing) : -1;
    if (index >= 0)
        layers.insert(index, layer);
}

void LayerManager::replaceLayer(Layer* newLayer, Layer* old)
{
    refuseWhileRenderReads();
    adopt(newLayer);
    // The new layer goes in while old is still listed, because old's index marks the place. With
    // old at 2, the new layer takes 2, old moves to 3 and is then removed.
    insertLayerBefore(newLayer, old);
    removeAndDeleteLayer(old);
}

void LayerManager::replaceFirstEffectLayer(Layer* newLayer, bool deleteOld)
{
    refuseWhileRenderReads();
    if (layers.size() >= 2)
    {
        if (deleteOld)
            removeAndDeleteLayer(layers[1]);
        else
            detachLayer(layers[1]);
    }
    if (newLayer == nullptr)
        return;
    adopt(newLayer);
    // Added at the top, not in the vacated place: image, A, B becomes image, B, new.
    layers.add(newLayer);
    newLayer->markDirty();
}

void LayerManager::removeAndDeleteLayer(Layer* layer)
{
    refuseWhileRenderReads();
    const int index = layer != nullptr ? layers.indexOf(layer) : -1;
    // Stays 0 when the layer is not found, so the last loop covers the whole stack.
    int lowest = 0;
    if (index >= 0)
    {
        // Must come before the removal, since invalidateFrom looks up the layer's index.
        invalidateFrom(layer, false);
        layers.remove(index);
        deleteWithSubLayers(layer);
        // After the removal, the layer that was directly above sits at this index.
        lowest = index;
    }
    for (int i = layers.size() - 1; i >= lowest; --i)
        if (layers[i]->dependsOnLowerLayers)
            layers[i]->setDirty(true);
}

void LayerManager::detachLayer(Layer* layer)
{
    refuseWhileRenderReads();
    layers.removeFirstMatchingValue(layer);
}

void LayerManager::removeAllLayers(bool includingImageLayer, bool deleteThem)
{
    refuseWhileRenderReads();
    if (includingImageLayer)
    {
        while (!layers.isEmpty())
        {
            if (deleteThem)
                removeAndDeleteLayer(layers.getFirst());
            else
                detachLayer(layers.getFirst());
        }
        return;
    }
    // Working from the top means no layer remains above the one being removed, and the loop ends
    // with layer 0 in place.
    while (layers.size() > 1)
    {
        if (deleteThem)
            removeAndDeleteLayer(layers.getLast());
        else
            detachLayer(layers.getLast());
    }
}

Layer* LayerManager::firstEffectLayer() const
{
    return layers.size() >= 2 ? layers[1] : nullptr;
}

StaticImageLayer* LayerManager::getImageLayer() const
{
    return layers.isEmpty() ? nullptr : dynamic_cast<StaticImageLayer*>(layers.getFirst());
}

SxKitLayer* LayerManager::getSelectedKitLayer()
{
    // Defined here because converting Layer to SxKitLayer needs the full Layer type, which the
    // header only forward-declares.
    return getSelectedLayer();
}
