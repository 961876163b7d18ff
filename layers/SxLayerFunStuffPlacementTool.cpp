/*
 * Lets the user select, move, rotate, scale, nudge and remove on the canvas the items that layers
 * own, so the selection is the set of selected layers, not a list kept here. A press snapshots the
 * selected placements and picks a dragMode; drag events edit the live items according to that
 * mode, and the release hands items and snapshots to the owning layers and records undo. With two
 * or more items selected, layerGroupBox stands for them all and has to be refitted when the
 * selection changes. Arrow keys follow a parallel path with their own snapshots, and a timer
 * commits them after the key is released. Item pointers belong to the layers, so they are looked
 * up again before use instead of being trusted across events.
 */
#include "layers/SxLayerFunStuffPlacementTool.h"

#include "canvas/GenericAppDocument.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/LayerSelectionPanel.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxKitColours.h"

#include <algorithm>
#include <cmath>

namespace
{
using SxKitColours::handleGrey;

// Grey discs 12 across lie under white ones 10 across, which leaves a rim of 1. All grey ones are
// drawn first, so where handles overlap no rim cuts through a neighbour's white centre.
void discs(juce::Graphics& g, const std::vector<juce::Point<float>>& points)
{
    g.setColour(handleGrey);
    for (const auto& p : points)
        g.fillEllipse(p.x - 6, p.y - 6, 12, 12);
    g.setColour(juce::Colours::white);
    for (const auto& p : points)
        g.fillEllipse(p.x - 5, p.y - 5, 10, 10);
}

bool isCornerMode(int mode)
{
    // Relies on the four corner modes being consecutive values; the mode is also what cornerMode
    // returns, so pressSingle and pressGroup can store it directly in dragMode.
    return mode >= SxDragCorner0 && mode <= SxDragCorner3;
}

bool isEdgeMode(int mode)
{
    return mode >= SxDragEdgeTop && mode <= SxDragEdgeLeft;
}

/** The transform's handle number of an edge drag mode. */
int edgeHandle(int mode)
{
    // The default case serves the right edge: canvasMouseDrag calls this only after isEdgeMode has
    // accepted the mode.
    switch (mode)
    {
    case SxDragEdgeTop:
        return 4;
    case SxDragEdgeBottom:
        return 5;
    case SxDragEdgeLeft:
        return 6;
    default:
        return 7;
    }
}

/** The corner drag mode of the first corner within reach, tested 0, 2, 3, 1; -1 for none. */
int cornerMode(const float (&corner)[4])
{
    // The first match wins, not the closest: with corners 0 and 3 both in reach the answer is 0
    // even if 3 is nearer. pressGroup therefore also compares the result with the smallest
    // distance.
    const float reach = SxPlacementTool::nearDistance;
    if (corner[0] < reach)
        return SxDragCorner0;
    if (corner[2] < reach)
        return SxDragCorner2;
    if (corner[3] < reach)
        return SxDragCorner3;
    if (corner[1] < reach)
        return SxDragCorner1;
    return -1;
}

SxRect grownBy(SxRect r, float margin)
{
    // An unset rectangle stays unset, so adding a margin cannot turn "nothing to redraw" into a
    // small real region.
    if (!r.isUnset())
        r.expand(margin);
    return r;
}
} // namespace

SxLayerFunStuffPlacementTool::SxLayerFunStuffPlacementTool(const juce::String& name, const juce::Image& normal,
                                                           const juce::Image& over, const juce::Image& down)
    : SxFunStuffPlacementTool(name, normal, over, down)
{
    // No provider is used, as getAllItems gathers the items from the layers.
    provider = nullptr;
    currentIndex = 0;
    rubberBandEnabled = true;
    dragMode = SxDragIdle;
}

SxLayerFunStuffPlacementTool::~SxLayerFunStuffPlacementTool()
{
    // Stopped before the members go, so timerCallback cannot run on a tool that is being
    // destroyed.
    stopTimer(nudgeTimerId);
}

//==================================================================================================
// Items and their layers

juce::Array<SxFunItem*> SxLayerFunStuffPlacementTool::getAllItems()
{
    // The result is in layer order, which the rest of the code depends on: hit testing walks it
    // backwards to find the topmost item, and snapshots are matched to items by index. Without a
    // controller or manager it is empty, which callers treat as nothing to do.
    juce::Array<SxFunItem*> items;
    if (layerController == nullptr || layerManager == nullptr)
        return items;
    const juce::Array<Layer*> layers = layerManager->getLayers();
    // Starts at 1, so the layer at index 0 never supplies items; findItemLayer skips it in the
    // same way.
    for (int i = 1; i < layers.size(); ++i)
        if (auto* owner = dynamic_cast<SxFunStuffPlacementToolCallback*>(layers[i]))
            for (auto* item : owner->getItems(this))
                if (item != nullptr)
                    items.add(item);
    return items;
}

Layer* SxLayerFunStuffPlacementTool::findItemLayer(SxFunItem* item)
{
    // Searches by comparing pointers and does not dereference the item, so an item that no layer
    // lists any more simply yields null.
    if (layerController == nullptr || layerManager == nullptr || item == nullptr)
        return nullptr;
    const juce::Array<Layer*> layers = layerManager->getLayers();
    for (int i = 1; i < layers.size(); ++i)
        if (auto* owner = dynamic_cast<SxFunStuffPlacementToolCallback*>(layers[i]))
            if (owner->getItems(this).contains(item))
                return layers[i];
    return nullptr;
}

SxFunStuffPlacementToolCallback* SxLayerFunStuffPlacementTool::findItemCallback(SxFunItem* item)
{
    // A dynamic_cast of null gives null, so callers need just one check for both "no layer" and
    // "no callback".
    return dynamic_cast<SxFunStuffPlacementToolCallback*>(findItemLayer(item));
}

bool SxLayerFunStuffPlacementTool::isItemLayerSelected(SxFunItem* item)
{
    Layer* layer = findItemLayer(item);
    return layer != nullptr && layer->isSelected();
}

bool SxLayerFunStuffPlacementTool::isItemLayerVisible(SxFunItem* item)
{
    Layer* layer = findItemLayer(item);
    return layer != nullptr && layer->isVisible();
}

juce::Array<SxFunItem*> SxLayerFunStuffPlacementTool::getSelectedItems()
{
    // Selection is read from the layers each time. A selected layer that owns several items
    // contributes all of them, so one selected layer can still lead to the group handling.
    juce::Array<SxFunItem*> selected;
    for (auto* item : getAllItems())
        if (isItemLayerSelected(item))
            selected.add(item);
    return selected;
}

SxRect SxLayerFunStuffPlacementTool::unionBounds(const juce::Array<SxFunItem*>& items)
{
    // Starts unset so that the first item alone defines the bounds, and an empty list gives a zero
    // rectangle. Corners are refreshed first because the bounding box is read right after and the
    // placement may just have been edited.
    SxRect bounds;
    for (auto* item : items)
    {
        item->updateCorners();
        bounds = unionOfBoxes(bounds, item->getBoundingBox());
    }
    return bounds.isUnset() ? SxRect(0, 0, 0, 0) : bounds;
}

SxPoint SxLayerFunStuffPlacementTool::layerItemButtonPosition(SxFunItem& item, float spacing, int index)
{
    return funItemButtonPosition(item, document, spacing, index, spacing);
}

bool SxLayerFunStuffPlacementTool::isLayerItemLargeEnough(SxFunItem& item)
{
    return isFunItemLargeEnough(item, document);
}

float SxLayerFunStuffPlacementTool::dirtyMargin(const juce::Array<SxFunItem*>& items) const
{
    // The margin is in view pixels and makes room for handles and buttons around the items, so
    // callers divide it by the zoom: 95 at zoom 2 is 47.5 image units. An empty list gets 25, and
    // the size test protects the access to items[0].
    return items.size() >= 2 || (items.size() == 1 && items[0]->mIsFreeFormAspect) ? 95.0f : 25.0f;
}

//==================================================================================================
// Selection and commits

void SxLayerFunStuffPlacementTool::fitGroupBox()
{
    // Resets the box even when fewer than two items are selected, so no old group box lingers.
    // Refitting also drops any rotation left by a group drag, as the new box is upright around the
    // bounds.
    layerGroupBox = SxPlacement();
    const juce::Array<SxFunItem*> selected = getSelectedItems();
    if (selected.size() < 2)
        return;
    const SxRect u = unionBounds(selected);
    // Edges count as inclusive, hence the added 1: left 10 and right 109 give a width of 100 and a
    // centre of 59.5.
    layerGroupBox.width = (float)(int)(u.right - u.left + 1);
    layerGroupBox.height = (float)(int)(u.bottom - u.top + 1);
    layerGroupBox.centreX = (u.left + u.right) / 2;
    layerGroupBox.centreY = (u.top + u.bottom) / 2;
    layerGroupBox.orientation = 0.0;
    layerGroupBox.updateCorners();
}

void SxLayerFunStuffPlacementTool::selectItemLayer(SxFunItem* item, bool add)
{
    // Clears the box up front, because the paths that return early do not reach fitGroupBox.
    layerGroupBox = SxPlacement();
    if (layerController == nullptr)
        return;
    if (item == nullptr)
    {
        layerController->selectLayer(nullptr, add);
        return;
    }
    if (Layer* layer = findItemLayer(item))
    {
        // Without add, an item whose layer is already selected leaves the selection untouched, so
        // a press on it does not reduce a multiple selection to one layer. With add, the
        // controller is called either way.
        if (!layer->isSelected() || add)
            layerController->selectLayer(layer, add);
    }
    fitGroupBox();
}

void SxLayerFunStuffPlacementTool::removeSelectedLayers()
{
    if (layerController == nullptr)
        return;
    // The item list is a copy made before anything is removed, while the layer is looked up again
    // for each item. If two selected items share a layer, the second lookup finds nothing once
    // that layer is gone.
    for (auto* item : getSelectedItems())
        if (Layer* layer = findItemLayer(item))
            layerController->removeLayer(layer);
}

void SxLayerFunStuffPlacementTool::resetSelectedItems()
{
    for (auto* item : getSelectedItems())
        if (auto* owner = findItemCallback(item))
            owner->resetItem(item);
}

void SxLayerFunStuffPlacementTool::commitItems(const juce::Array<SxFunItem*>& items,
                                               const std::vector<SxPlacement>& before, bool finished)
{
    // Measures and so dereferences the items, which means callers must pass only live ones. The
    // region covers where the items are now, not where they were.
    const SxRect region = unionBounds(items);
    // Snapshots pair with items by index. An item without one is reported with its current
    // placement as the earlier one, which reads as no change.
    for (int j = 0; j < items.size(); ++j)
        if (auto* owner = findItemCallback(items[j]))
            owner->itemChanged(this, items[j], j < (int)before.size() ? before[(size_t)j] : SxPlacement(*items[j]),
                               &region, finished);
    // One undo step covers the whole batch, and interim commits during a drag or nudge record
    // none.
    if (finished)
        recordUndoSnapshot();
}

void SxLayerFunStuffPlacementTool::commitSelectedItems(bool finished)
{
    // The snapshots come from canvasMouseDown and match by position, which holds because a press
    // that changes the selection leaves dragMode idle and so leads to no commit.
    commitItems(getSelectedItems(), layerPressSnapshots, finished);
}

void SxLayerFunStuffPlacementTool::commitNudgedItems(bool finished)
{
    // Items whose layers went away since the nudge began are left out.
    const juce::Array<SxFunItem*> all = getAllItems();
    // Both lists are filled side by side, so an item keeps its own snapshot when earlier ones drop
    // out: if the first of three is gone, entries 1 and 2 become 0 and 1 in both.
    juce::Array<SxFunItem*> items;
    std::vector<SxPlacement> before;
    for (int i = 0; i < layerNudgeItems.size(); ++i)
        if (all.contains(layerNudgeItems[i]) && i < (int)layerNudgeSnapshots.size())
        {
            items.add(layerNudgeItems[i]);
            before.push_back(layerNudgeSnapshots[(size_t)i]);
        }
    commitItems(items, before, finished);
}

void SxLayerFunStuffPlacementTool::notifySingleSelection()
{
    // With none or several selected, no owner is told.
    const juce::Array<SxFunItem*> selected = getSelectedItems();
    if (selected.size() == 1)
        if (auto* owner = findItemCallback(selected[0]))
            owner->selectionChanged(this, selected[0]);
}

void SxLayerFunStuffPlacementTool::showPanelForSelection()
{
    // The panel and the tool strip describe a single item, so they are shown only when exactly one
    // is selected. The panel is made transparent and not hidden.
    const bool single = getSelectedItems().size() == 1;
    if (toolUIComponent != nullptr)
        toolUIComponent->setAlpha(single ? 1.0f : 0.0f);
    if (auto* host = SxAppHost::getInstance())
        if (host->hasToolStrip())
            host->rebuildToolStrip(single, single);
}

void SxLayerFunStuffPlacementTool::layerChanged()
{
    repaintDocument();
    showPanelForSelection();
    fitGroupBox();
}

void SxLayerFunStuffPlacementTool::setActive(bool shouldBeActive)
{
    SxPlacementTool::setActive(shouldBeActive);
    // Layers may have moved or changed while the tool was inactive, so the box is measured afresh.
    if (shouldBeActive && getSelectedItems().size() >= 2)
        fitGroupBox();
}

void SxLayerFunStuffPlacementTool::buttonClicked(juce::Button* button)
{
    // Only the reset button is handled here, because it must reach the selected items through
    // their layers; other buttons go to the base class.
    if (button != nullptr && button->getComponentID() == "resetToolButton")
        resetSelectedItems();
    else
        SxFunStuffPlacementTool::buttonClicked(button);
}

void SxLayerFunStuffPlacementTool::timerCallback(int timerId)
{
    SxFunStuffPlacementTool::timerCallback(timerId);
    if (timerId != nudgeTimerId)
        return;
    // The final commit runs while layerNudging is still set. Until the flag drops, canvasMouseDown
    // refuses presses and a further arrow key would keep the existing snapshots.
    commitNudgedItems(true);
    layerNudging = false;
}

//==================================================================================================
// Painting

void SxLayerFunStuffPlacementTool::paintEdgeHandles(juce::Graphics& g, float, float, float, float, SxPlacement* p)
{
    if (!edgeHandlesEnabled || p == nullptr)
        return;
    // c0-c3 and c1-c2 are the diagonals, so the four pairs used are the sides and each handle sits
    // halfway along one. Midpoints are taken after conversion to view coordinates, so the handles
    // keep their size at any zoom.
    const auto c0 = toView(p->c0), c1 = toView(p->c1), c2 = toView(p->c2), c3 = toView(p->c3);
    discs(g, {(c0 + c2) * 0.5f, (c1 + c3) * 0.5f, (c0 + c1) * 0.5f, (c2 + c3) * 0.5f});
}

void SxLayerFunStuffPlacementTool::paintItemFrame(juce::Graphics& g, SxFunItem* item, bool handles, bool edgeHandles,
                                                  bool locked, float alpha)
{
    if (item == nullptr)
        return;
    item->updateCorners();
    // Locked items get a darker grey. The faded helper multiplies and truncates, so alpha 0.5 with
    // amount 255 gives 127.
    const juce::uint8 grey = locked ? 140 : 200;
    const auto faded = [&](juce::uint8 level, float amount)
    { return juce::Colour(level, level, level, (juce::uint8)(int)(alpha * amount)); };
    if (handles)
    {
        // The wider dark stroke goes down first and shows at the sides of the lighter one, which
        // keeps the frame visible on bright and dark pictures.
        strokeItemEdges(g, *item, 3.0f, faded(0, 100));
        strokeItemEdges(g, *item, 2.0f, faded(grey, 255));
        discs(g, {toView(item->c0), toView(item->c2), toView(item->c1), toView(item->c3),
                  toView(item->centreX, item->centreY)});
        if (edgeHandles)
            paintEdgeHandles(g, 0, 0, 0, 0, item);
    }
    else
    {
        strokeItemEdges(g, *item, 3.0f, faded(0, 45));
        strokeItemEdges(g, *item, 1.0f, faded(grey, 255));
    }
}

SxRect SxLayerFunStuffPlacementTool::bandRectangle() const
{
    // The user may drag in any direction, so the corners are sorted: anchor (50, 80) and corner
    // (20, 100) give left 20, top 80, right 50, bottom 100.
    return {std::min(layerBandAnchor.x, rubberBandCorner.x), std::min(layerBandAnchor.y, rubberBandCorner.y),
            std::max(layerBandAnchor.x, rubberBandCorner.x), std::max(layerBandAnchor.y, rubberBandCorner.y)};
}

void SxLayerFunStuffPlacementTool::paintOverlay(juce::Graphics& g, float, float, float, float)
{
    // While the document suppresses tool painting the overlay stays out, unless
    // layerPaintDuringFullRender asks for it.
    if (!layerPaintDuringFullRender && document != nullptr && document->suppressToolPainting)
        return;
    const juce::Array<SxFunItem*> all = getAllItems();
    const juce::Array<SxFunItem*> selected = getSelectedItems();
    for (auto* item : all)
    {
        // Selected items get their own frames further down; drawing them here too would double the
        // strokes.
        if (selected.contains(item))
            continue;
        // The hover pointer is only compared, not followed, so it does no harm if that item has
        // since been removed.
        if (item == layerHoveredItem && !layerOutlineAll && layerHoverOutline && pointerInView)
            paintItemFrame(g, item, false, false, item->mIsCurrentlyLocked, 0.65f);
        else if (layerOutlineAll)
            paintItemFrame(g, item, false, false, item->mIsCurrentlyLocked, 0.5f);
    }
    if (selected.size() >= 2)
    {
        for (auto* item : selected)
            paintItemFrame(g, item, false, false, item->mIsCurrentlyLocked, 0.5f);
        // The group box is drawn as an item frame; it has no buttons.
        SxFunItem box;
        // Assigns just the SxPlacement part; the remaining SxFunItem members of this temporary
        // keep their defaults.
        static_cast<SxPlacement&>(box) = layerGroupBox;
        paintItemFrame(g, &box, true, false, false, 1.0f);
    }
    else
        for (auto* item : selected)
        {
            // Edge handles are requested only for free-form items, and paintEdgeHandles still
            // checks edgeHandlesEnabled.
            paintItemFrame(g, item, true, item->mIsFreeFormAspect, item->mIsCurrentlyLocked, 1.0f);
            paintItemButtons(g, *item, buttonSpacing);
        }
    if (dragMode == SxDragRubberBand)
    {
        const SxRect band = bandRectangle();
        const auto a = toView(band.left, band.top), b = toView(band.right, band.bottom);
        // Snapped to whole view pixels with both ends included, so a band with no extent still
        // shows as one pixel.
        const juce::Rectangle<float> r(a.x, a.y, (float)(int)(b.x - a.x + 1), (float)(int)(b.y - a.y + 1));
        g.setColour(juce::Colour((juce::uint8)255, 255, 255, (juce::uint8)85));
        g.fillRect(r);
        g.setColour(juce::Colour((juce::uint8)0, 0, 0, (juce::uint8)55));
        g.drawRect(r, 1.0f);
    }
}

//==================================================================================================
// Keys

bool SxLayerFunStuffPlacementTool::canvasKeyPressed(const juce::KeyPress& key)
{
    const auto direction = arrowDirection(key);
    if (direction.isOrigin())
    {
        if (isDeleteKey(key) && layerController != nullptr)
        {
            // Removal goes through the controller as if a button with this component ID had been
            // pressed. The button lives only for this block, so the controller must not keep the
            // pointer.
            juce::ImageButton remove("removeLayerButton");
            remove.setComponentID("removeLayerButton");
            layerController->controlChanged(&remove);
        }
        return false;
    }
    // Key repeats raise the count, and once it passes fastNudgeAfter the step grows from 1 to
    // fastNudgeStep. canvasKeyStateChanged sets it back to 0 on release.
    ++layerNudgeRepeatCount;
    const float step = layerNudgeRepeatCount > fastNudgeAfter ? fastNudgeStep : 1.0f;
    if (!layerNudging)
    {
        // Items and snapshots are taken only at the first key of a run, so the later commit
        // compares with the position before the whole run and makes a single undo step.
        layerNudgeItems = getSelectedItems();
        layerNudgeSnapshots.clear();
        for (auto* item : layerNudgeItems)
            layerNudgeSnapshots.push_back(*item);
    }
    // Only items still listed by their layers move.
    const juce::Array<SxFunItem*> all = getAllItems();
    juce::Array<SxFunItem*> items;
    for (auto* item : layerNudgeItems)
        if (all.contains(item))
            items.add(item);
    // Must be measured before the items move, or the place they leave would not be redrawn.
    const SxRect before = unionBounds(items);
    for (auto* item : items)
    {
        item->centreX += direction.x * step;
        item->centreY += direction.y * step;
        item->updateCorners();
    }
    const SxRect region = grownBy(unionOfBoxes(before, unionBounds(items)), dirtyMargin(items) / viewZoom());
    if (notifyWhileNudging)
        commitNudgedItems(false);
    renderNow(region, true);
    // Cancels the commit that an earlier key release scheduled, so presses in quick succession
    // join into one nudge.
    stopTimer(nudgeTimerId);
    layerNudging = true;
    return true;
}

bool SxLayerFunStuffPlacementTool::canvasKeyStateChanged(bool isKeyDown)
{
    // Acts only on a release during a nudge. The commit waits nudgeCommitMs: another arrow key
    // within that time continues the same run, though its step starts small again.
    if (isKeyDown || !layerNudging)
        return false;
    layerNudgeRepeatCount = 0;
    startTimer(nudgeTimerId, nudgeCommitMs);
    return true;
}

//==================================================================================================
// Pointer gestures

bool SxLayerFunStuffPlacementTool::isOverPlacementOrHandle(SxPoint imagePoint)
{
    // Decides in canvasMouseDown between working on items and starting a rubber band. Items are
    // tested in image coordinates but handles in view coordinates through lastPointer, so the
    // caller must update lastPointer first.
    const juce::Array<SxFunItem*> all = getAllItems();
    for (auto* item : all)
    {
        item->updateCorners();
        if (item->containsPoint(imagePoint))
            return true;
    }
    const juce::Point<float> pointer(lastPointer.x, lastPointer.y);
    const juce::Array<SxFunItem*> selected = getSelectedItems();
    if (selected.size() >= 2)
    {
        layerGroupBox.updateCorners();
        const auto g0 = toView(layerGroupBox.c0), g1 = toView(layerGroupBox.c1), g2 = toView(layerGroupBox.c2),
                   g3 = toView(layerGroupBox.c3);
        for (const auto& corner : {g0, g1, g2, g3})
            if (pointer.getDistanceFrom(corner) < nearDistance)
                return true;
        if (layerGroupBox.containsPoint(imagePoint))
            return true;
        // The side midpoints count only when groupAsFrame is set, and are tested last because the
        // corners and the box have already had their chance.
        if (groupAsFrame)
            for (const auto& mid : {(g0 + g2) * 0.5f, (g1 + g3) * 0.5f, (g0 + g1) * 0.5f, (g2 + g3) * 0.5f})
                if (pointer.getDistanceFrom(mid) < nearDistance)
                    return true;
        return false;
    }
    if (selected.size() == 1)
    {
        const SxFunItemHit hit = measureItem(*selected[0], pointer, buttonSpacing);
        if (*std::min_element(hit.corner, hit.corner + 4) < nearDistance)
            return true;
        if (edgeHandlesEnabled && std::min({hit.edgeTop, hit.edgeBottom, hit.edgeLeft, hit.edgeRight}) < nearDistance)
            return true;
        return hit.button[0] < nearDistance || hit.button[1] < nearDistance || hit.button[2] < nearDistance ||
               hit.button[4] < nearDistance;
    }
    return false;
}

void SxLayerFunStuffPlacementTool::pressSingle(SxFunItem& item, SxPoint p, juce::Point<float> pointer,
                                               bool& toSelection)
{
    // Sorts the press in a fixed order: corner or edge handle, then button, then the body for a
    // move. If none applies, toSelection tells canvasMouseDown to look for another item under the
    // pointer.
    item.updateCorners();
    layerPressedItem = &item;
    itemAtPress = item;
    const SxFunItemHit hit = measureItem(item, pointer, buttonSpacing);
    float nearest = std::min({5000.0f, hit.corner[0], hit.corner[2], hit.corner[1], hit.corner[3], hit.button[0],
                              hit.edgeTop, hit.edgeBottom, hit.edgeLeft, hit.edgeRight});
    // On a very small item the handles cover the whole body. Letting the centre compete means a
    // press near the middle is not taken by a handle, so the item can still be moved.
    if (hit.diagonal < 50.0f)
        nearest = std::min(nearest, hit.centre);
    const bool freeForm = item.mIsFreeFormAspect;
    const bool nearCorner = *std::min_element(hit.corner, hit.corner + 4) < nearDistance;
    const bool nearEdge = std::min({hit.edgeTop, hit.edgeBottom, hit.edgeLeft, hit.edgeRight}) < nearDistance;
    // Exact float comparison works here because nearest was copied from one of these very values
    // by std::min.
    const bool nearestIsHandle = nearest == hit.corner[0] || nearest == hit.corner[1] || nearest == hit.corner[2] ||
                                 nearest == hit.corner[3] || nearest == hit.edgeTop || nearest == hit.edgeBottom ||
                                 nearest == hit.edgeLeft || nearest == hit.edgeRight;
    // Locked items offer no handles, and edges count only for free-form items. The handle must
    // also be the nearest target, so that a closer button is not overridden.
    if (!item.mIsCurrentlyLocked && (nearCorner || (nearEdge && freeForm)) && nearestIsHandle)
    {
        // The grab is stored as angle, radius and starting orientation, which rotateScaleTowards
        // gets on every drag event. atan2 takes x first, so the angle is measured from the y axis:
        // a grab at (30, 40) from the centre gives radius 50 and about 0.64 radians.
        layerDragAngle = std::atan2(layerGrabPoint.x - item.centreX, layerGrabPoint.y - item.centreY);
        layerDragRadius = std::hypot(layerGrabPoint.x - item.centreX, layerGrabPoint.y - item.centreY);
        layerDragOrientation = (float)item.orientation;
        const int corner = cornerMode(hit.corner);
        if (corner >= 0)
            dragMode = corner;
        else if (hit.edgeTop < nearDistance)
            dragMode = SxDragEdgeTop;
        else if (hit.edgeBottom < nearDistance)
            dragMode = SxDragEdgeBottom;
        else if (hit.edgeLeft < nearDistance)
            dragMode = SxDragEdgeLeft;
        else
            dragMode = SxDragEdgeRight;
        return;
    }
    // A button press only sets dragMode; canvasMouseUp decides what follows, and only if the mouse
    // counted as clicked.
    switch (pressedButton(item, hit, nearest))
    {
    case SxFunItemButton::close:
        dragMode = SxDragCloseButton;
        return;
    case SxFunItemButton::edit:
        dragMode = SxDragEditButton;
        return;
    case SxFunItemButton::clone:
        dragMode = SxDragCloneButton;
        return;
    case SxFunItemButton::lock:
        dragMode = lockButtonMode;
        return;
    case SxFunItemButton::reset:
        dragMode = resetButtonMode;
        return;
    case SxFunItemButton::lockedReset:
        toSelection = true;
        return;
    case SxFunItemButton::none:
        break;
    }
    if (item.mIsCurrentlyLocked || !item.containsPoint(p))
    {
        toSelection = true;
        return;
    }
    dragMode = SxDragMove;
    // For a single item layerGrabPoint now holds the offset from the centre, not a position:
    // centre (100, 50) pressed at (110, 55) stores (10, 5), and a pointer at (130, 60) later puts
    // the centre at (120, 55).
    layerGrabPoint = {p.x - item.centreX, p.y - item.centreY};
}

void SxLayerFunStuffPlacementTool::pressGroup(SxPoint p, juce::Point<float> pointer, bool& toSelection)
{
    // dragGroupCorner works in steps from the previous box to the new one, so this copy is the
    // starting point of the first step.
    layerGroupPrevious = layerGroupBox;
    layerGroupBox.updateCorners();
    const juce::Point<float> c[4] = {toView(layerGroupBox.c0), toView(layerGroupBox.c1), toView(layerGroupBox.c2),
                                     toView(layerGroupBox.c3)};
    float corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = pointer.getDistanceFrom(c[i]);
    const int nearCorner = cornerMode(corner);
    if (nearCorner < 0 && !layerGroupBox.containsPoint(p))
    {
        toSelection = true;
        return;
    }
    float nearest = std::min({5000.0f, corner[0], corner[1], corner[2], corner[3]});
    // As for a single item, a group box with a diagonal under 50 view pixels lets its centre
    // compete, so it can still be moved by its middle.
    if (c[0].getDistanceFrom(c[3]) < 50.0f)
        nearest = std::min(nearest, pointer.getDistanceFrom(toView(layerGroupBox.centreX, layerGroupBox.centreY)));
    if (nearCorner >= 0 && corner[nearCorner] == nearest)
    {
        dragMode = nearCorner;
        layerDragAngle = std::atan2(p.x - layerGroupBox.centreX, p.y - layerGroupBox.centreY);
        layerDragRadius = std::hypot(p.x - layerGroupBox.centreX, p.y - layerGroupBox.centreY);
        layerDragOrientation = (float)layerGroupBox.orientation;
        return;
    }
    if (layerGroupBox.containsPoint(p))
    {
        dragMode = SxDragMove;
        // For a group this is the last pointer position, not an offset; moveItems adds the
        // distance from it and then advances it.
        layerGrabPoint = p;
        return;
    }
    toSelection = true;
}

void SxLayerFunStuffPlacementTool::canvasMouseDown(const juce::MouseEvent& e)
{
    // A nudge is still waiting for its commit, and a drag now would mix two sets of snapshots.
    // Idle mode makes the following drag events do nothing.
    if (layerNudging)
    {
        dragMode = SxDragIdle;
        return;
    }
    const int touches = touchCount();
    if (touches != 1 || layerGestureActive)
    {
        // Two touches belong to the SxTool gesture. The flag stays set until all touches are
        // lifted, so the finger left behind cannot start or continue an item drag.
        if (touches == 2)
        {
            layerGestureActive = true;
            SxTool::canvasMouseDown(e);
        }
        return;
    }
    dragMode = SxDragIdle;
    layerAxisLock = 0;
    const juce::Array<SxFunItem*> selected = getSelectedItems();
    // Taken before the press can alter anything; these are the "before" placements of the final
    // commit and the reference for the axis lock of a group.
    layerPressSnapshots.clear();
    for (auto* item : selected)
        layerPressSnapshots.push_back(*item);
    const juce::Array<SxFunItem*> all = getAllItems();
    if (all.isEmpty() || document == nullptr)
        return;

    const auto pointer = e.getPosition().toFloat();
    lastPointer = {pointer.x, pointer.y};
    const SxPoint p = toImage(pointer);
    layerGrabPoint = p;
    const bool ctrl = e.mods.isCommandDown();
    const auto finish = [&]
    {
        // Outside a rubber band the anchor serves as the press point from which moveItems measures
        // the axis lock of a group.
        layerBandAnchor = p;
        if (dragMode == SxDragIdle && ctrl)
            repaintDocument();
        const bool editing = isCornerMode(dragMode) || isEdgeMode(dragMode) || dragMode == SxDragMove;
        if (layerPressedItem != nullptr && editing && rendersWhileDragging())
            renderNow(document->getImageBounds(), true);
    };

    // A press on empty canvas starts the band and returns without the finish step. The selection
    // is left alone until the release.
    if (rubberBandEnabled && !isOverPlacementOrHandle(p))
    {
        layerBandAnchor = rubberBandCorner = p;
        dragMode = SxDragRubberBand;
        return;
    }

    bool toSelection = false;
    if (selected.size() == 1 && !ctrl)
        pressSingle(*selected[0], p, pointer, toSelection);
    else if (selected.size() >= 2 && !ctrl)
        pressGroup(p, pointer, toSelection);
    else if (ctrl && !selected.isEmpty())
    {
        // With the command key, a selected item under the pointer is taken before the general
        // search, so it wins over an unselected item lying above it. If none is hit, the search
        // below runs.
        toSelection = true;
        for (auto* item : selected)
        {
            item->updateCorners();
            if (!item->mIsCurrentlyLocked && item->containsPoint(p) && isItemLayerVisible(item))
            {
                selectItemLayer(item, true);
                dragMode = SxDragIdle;
                toSelection = false;
                break;
            }
        }
    }
    else
        toSelection = true;

    if (toSelection)
    {
        dragMode = SxDragIdle;
        SxFunItem* hit = nullptr;
        // Runs from the last item back, so the topmost one wins. Locked items and items on hidden
        // layers let the press through to what lies beneath.
        for (int i = all.size(); --i >= 0 && hit == nullptr;)
        {
            all[i]->updateCorners();
            if (!all[i]->mIsCurrentlyLocked && all[i]->containsPoint(p) && isItemLayerVisible(all[i]))
                hit = all[i];
        }
        if (hit == nullptr)
            layerPressedItem = nullptr;
        selectItemLayer(hit, ctrl);
        repaintDocument();
    }
    finish();
}

void SxLayerFunStuffPlacementTool::moveItems(const juce::Array<SxFunItem*>& selected, SxPoint p, bool shift)
{
    const auto decideLock = [&](float dx, float dy)
    {
        // The axis is chosen once, when the movement first reaches 10 in either direction, and
        // holds until the next press. A move of (12, 4) gives 1 and keeps y fixed; an exact tie
        // such as (10, 10) gives 2 and keeps x fixed.
        if (shift && layerAxisLock == 0 && (std::abs(dx) >= 10.0f || std::abs(dy) >= 10.0f))
            layerAxisLock = std::abs(dx) > std::abs(dy) ? 1 : 2;
    };
    if (selected.size() == 1)
    {
        SxFunItem& item = *selected[0];
        SxPoint centre(p.x - layerGrabPoint.x, p.y - layerGrabPoint.y);
        if (shift)
        {
            decideLock(centre.x - itemAtPress.centreX, centre.y - itemAtPress.centreY);
            if (layerAxisLock == 1)
                centre.y = itemAtPress.centreY;
            else if (layerAxisLock == 2)
                centre.x = itemAtPress.centreX;
        }
        const SxPoint size = pictureSize();
        // The centre must stay inside the picture. A position outside is rejected as a whole, so
        // with a width of 800 a centre at x 810 leaves y unchanged too.
        if (centre.x > 0 && centre.x <= size.x && centre.y > 0 && centre.y <= size.y)
        {
            item.centreX = centre.x;
            item.centreY = centre.y;
        }
        item.updateCorners();
    }
    else
    {
        SxPoint d(p.x - layerGrabPoint.x, p.y - layerGrabPoint.y);
        if (shift)
        {
            decideLock(p.x - layerBandAnchor.x, p.y - layerBandAnchor.y);
            // Movement made before the lock set in is taken back by restoring the held coordinate
            // from the press snapshot; index i refers to the same item in both lists.
            for (int i = 0; i < selected.size() && i < (int)layerPressSnapshots.size(); ++i)
            {
                if (layerAxisLock == 1)
                    selected[i]->centreY = layerPressSnapshots[(size_t)i].centreY;
                else if (layerAxisLock == 2)
                    selected[i]->centreX = layerPressSnapshots[(size_t)i].centreX;
            }
            if (layerAxisLock == 1)
                d.y = 0;
            else if (layerAxisLock == 2)
                d.x = 0;
        }
        for (auto* item : selected)
        {
            item->centreX += d.x;
            item->centreY += d.y;
            item->updateCorners();
        }
        layerGroupBox.centreX += d.x;
        layerGroupBox.centreY += d.y;
        layerGroupBox.updateCorners();
        // The distance was added to the live centres, so the reference must advance: pointer
        // positions 10, 14, 20 add 4 and then 6. Without this the second step would add 10.
        layerGrabPoint = p;
    }
    if (notifyWhileNudging)
        commitSelectedItems(false);
}

void SxLayerFunStuffPlacementTool::dragGroupCorner(const juce::Array<SxFunItem*>& selected, SxPoint p, bool shift,
                                                   const SxRect& before)
{
    // Carries the change of the group box over to its items: each centre is expressed in units of
    // the previous box and mapped back through the new one, so it keeps its relative place while
    // the box turns and grows.
    layerGroupPrevious.updateCorners();
    const SxPlacement previous = layerGroupPrevious;
    const float previousSize = std::max(previous.width, previous.height);
    rotateScaleTowards(layerGroupBox, p, layerDragRadius, layerDragAngle, layerDragOrientation, shift, false);
    const double turn = layerGroupBox.orientation - previous.orientation;
    // Uses the longer side and falls back to 1 for an empty box, avoiding a division by zero. A
    // box going from 200 to 220 gives 1.1, so an item 50 wide becomes 55.
    const float ratio = previousSize > 0 ? std::max(layerGroupBox.width, layerGroupBox.height) / previousSize : 1.0f;
    for (auto* item : selected)
    {
        float u = item->centreX, v = item->centreY;
        previous.canvasToUnit(u, v);
        layerGroupBox.unitToCanvas(u, v);
        item->centreX = u;
        item->centreY = v;
        item->orientation += turn;
        // With shift the items keep their own size and only follow the box in position and
        // rotation.
        if (!shift)
        {
            item->width *= ratio;
            item->height *= ratio;
        }
        item->updateCorners();
    }
    SxRect region = unionOfBoxes(before, layerGroupBox.getBoundingBox());
    region.expand(95.0f / viewZoom());
    renderOrRepaint(region);
    // The next event starts from here; otherwise the turn and ratio already applied would be
    // applied again.
    layerGroupPrevious = layerGroupBox;
}

void SxLayerFunStuffPlacementTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    const SxPoint p = toImage(e.getPosition().toFloat());
    const float zoom = viewZoom();
    if (dragMode == SxDragRubberBand)
    {
        // The old band is measured before the corner moves, so that both the area it leaves and
        // the one it enters are repainted.
        const SxRect before = bandRectangle();
        rubberBandCorner = p;
        const SxRect after = bandRectangle();
        repaintRegion(unionOfBoxes(grownBy(before, 50.0f / zoom), grownBy(after, 50.0f / zoom)));
        return;
    }
    const int touches = touchCount();
    if (touches != 1 || layerGestureActive)
    {
        if (touches == 2)
            SxTool::canvasMouseDrag(e);
        return;
    }
    // Relies on the button modes lying between SxDragEditButton and resetButtonMode. Dragging on a
    // button edits nothing.
    if (dragMode == SxDragIdle || (dragMode >= SxDragEditButton && dragMode <= resetButtonMode))
        return;
    const juce::Array<SxFunItem*> selected = getSelectedItems();
    if (selected.isEmpty() || getAllItems().isEmpty())
        return;
    layerPressedItem = selected[0];
    // The bounds before the edit are joined with those after it further down, so no trace of the
    // old position remains.
    const SxRect before = unionBounds(selected);
    const bool shift = e.mods.isShiftDown();

    if (dragMode == SxDragMove)
        moveItems(selected, p, shift);
    else if (isCornerMode(dragMode) && selected.size() == 1)
        rotateScaleTowards(*selected[0], p, layerDragRadius, layerDragAngle, layerDragOrientation, shift, false);
    else if (isEdgeMode(dragMode) && selected.size() == 1)
    {
        selected[0]->dragHandle(edgeHandle(dragMode), p.x, p.y, !shift, false, smallestEdgeDragSize,
                                smallestEdgeDragSize);
        selected[0]->updateCorners();
    }
    else if (isCornerMode(dragMode))
    {
        // Returns at once because dragGroupCorner has already redrawn its own region, which
        // includes the group box.
        dragGroupCorner(selected, p, shift, before);
        return;
    }
    else
        return;

    SxRect region = unionOfBoxes(before, unionBounds(selected));
    region.expand(dirtyMargin(selected) / zoom);
    renderOrRepaint(region);
}

void SxLayerFunStuffPlacementTool::canvasMouseUp(const juce::MouseEvent& e)
{
    showPanelForSelection();
    const int touches = touchCount();
    const bool ctrl = e.mods.isCommandDown();
    const SxRect whole = document != nullptr ? document->getImageBounds() : SxRect(0, 0, 0, 0);

    if (dragMode == SxDragRubberBand)
    {
        // Without the command key the band replaces the selection, so it is cleared first; with
        // it, the items found are added. Touching the band is enough, an item need not lie fully
        // inside.
        if (!ctrl)
            selectItemLayer(nullptr, false);
        const SxRect band = bandRectangle();
        for (auto* item : getAllItems())
        {
            item->updateCorners();
            if (item->intersectsRect(band))
                selectItemLayer(item, true);
        }
        repaintDocument();
        renderNow(whole, false);
        if (touches == 0)
            layerGestureActive = false;
        dragMode = SxDragIdle;
        return;
    }

    // An edit is completed only when the last touch is up and no two-finger gesture took part.
    if (touches == 0 && !layerGestureActive && !getAllItems().isEmpty())
    {
        const juce::Array<SxFunItem*> selected = getSelectedItems();
        // A button takes effect only if the press ended as a click, so dragging away from it
        // cancels the action.
        if (e.mouseWasClicked())
            switch (dragMode)
            {
            case SxDragCloseButton:
                removeSelectedLayers();
                return;
            case SxDragEditButton:
                if (selected.size() == 1)
                    selected[0]->showEditor();
                return;
            case resetButtonMode:
                resetSelectedItems();
                return;
            case lockButtonMode:
                // The item may have gone since the press, so the pointer is checked against the
                // live list before it is followed.
                if (layerPressedItem != nullptr && getAllItems().contains(layerPressedItem))
                    layerPressedItem->toggleLock();
                repaintDocument();
                return;
            case SxDragCloneButton:
                return;
            default:
                break;
            }
        if (dragMode == SxDragMove && !selected.isEmpty())
        {
            // The first item stands for the whole group, since a move shifts all selected items by
            // the same amount. itemAtPress is the fallback when no snapshots exist.
            const SxPlacement& pressed = layerPressSnapshots.empty() ? itemAtPress : layerPressSnapshots[0];
            const float moved =
                std::hypot(selected[0]->centreX - pressed.centreX, selected[0]->centreY - pressed.centreY);
            // A group commits once it has moved more than 2. For a single item, a click that moved
            // it less than 5 goes to itemClicked instead: a shift of 3 commits a group but counts
            // as a click on one item.
            if (selected.size() >= 2)
            {
                if (moved > 2.0f)
                    commitSelectedItems(true);
            }
            else if (e.mouseWasClicked() && moved < 5.0f)
                selected[0]->itemClicked(e);
            else
                commitSelectedItems(true);
            renderNow(whole, false);
        }
        else if (isCornerMode(dragMode) || isEdgeMode(dragMode))
        {
            commitSelectedItems(true);
            renderNow(whole, false);
        }
    }
    // One touch remaining means a finger of a two-finger gesture was lifted, which SxTool needs to
    // hear about.
    if (touches == 1)
        SxTool::canvasMouseUp(e);
    if (touches == 0)
        layerGestureActive = false;
    dragMode = SxDragIdle;
}

void SxLayerFunStuffPlacementTool::canvasMouseMove(const juce::MouseEvent& e)
{
    const auto position = e.getPosition().toFloat();
    pointerInView = true;
    const juce::Array<SxFunItem*> all = getAllItems();
    if (all.isEmpty())
        return;
    lastPointer = {position.x, position.y};
    // Reusing layerGrabPoint is harmless to a drag, since JUCE sends drag events and not move
    // events while a button is down.
    layerGrabPoint = toImage(position);
    SxFunItem* now = topmostItemAt(all, layerGrabPoint, [this](SxFunItem* item) { return isItemLayerVisible(item); });
    if (now == layerHoveredItem)
        return;
    // The previously hovered item may have been removed with its layer, so it is passed on for
    // repainting only if it is still listed.
    SxFunItem* before = all.contains(layerHoveredItem) ? layerHoveredItem : nullptr;
    layerHoveredItem = now;
    repaintHoverChange(before, now);
}

void SxLayerFunStuffPlacementTool::canvasMouseEnter(const juce::MouseEvent&)
{
    pointerInView = true;
    repaintDocument();
}

void SxLayerFunStuffPlacementTool::canvasMouseExit(const juce::MouseEvent&)
{
    // paintOverlay checks this flag, so the repaint clears the hover outline although
    // layerHoveredItem keeps its value.
    pointerInView = false;
    repaintDocument();
}
