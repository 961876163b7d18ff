/*
 * Lets the user select, move, scale, rotate, clone, lock, reset and close pictures that a provider
 * keeps in an ordered list, where a later entry lies on top. A press measures the pointer against
 * the selected item and stores the outcome in dragMode, currentItem and the press values; drags
 * act on that state, and the release runs button actions or reports the finished change. Painting
 * and hit testing share funItemButtonPosition, so a button is pressed where it is drawn.
 * Placements are kept in picture coordinates, while reach and handle distances are measured in
 * view pixels. Corners are derived values, so updateCorners must run after a placement changes and
 * before its corners are read.
 */
#include "canvas/SxFunStuffPlacementTool.h"

#include "canvas/GenericAppDocument.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour lockedGrey(150, 150, 150);
using SxKitColours::handleGrey;

// Without a view the picture coordinates are passed through unchanged, which amounts to a zoom of
// 1 with no offset.
juce::Point<float> onView(const GenericAppDocument* view, const SxPoint& p)
{
    return view != nullptr ? view->imageToComponent(p.x, p.y) : juce::Point<float>(p.x, p.y);
}

// A zero vector stays zero instead of being divided by its length, so an item whose top edge has
// no length gets its row buttons stacked on one point rather than at NaN positions.
juce::Point<float> unitVector(juce::Point<float> d)
{
    const float length = d.getDistanceFromOrigin();
    return length > 0 ? d / length : juce::Point<float>();
}

/** The button pictures, decoded once for the process. */
const juce::Image& buttonArt(const char* name)
{
    // The returned reference points into this map; std::map never moves its entries, so it stays
    // valid when other pictures are added later. A picture that failed to load is stored too and
    // is not tried again.
    static std::map<juce::String, juce::Image> art;
    auto found = art.find(name);
    if (found == art.end())
        found = art.emplace(name, getInterfaceArt(name)).first;
    return found->second;
}

void drawButton(juce::Graphics& g, const char* name, SxPoint at)
{
    const juce::Image& icon = buttonArt(name);
    if (!icon.isValid())
        return;
    // JUCE draws images with the current opacity, so a translucent colour set earlier, such as the
    // hover outline's, would otherwise fade the icon.
    g.setOpacity(1.0f);
    // The icon is fitted into 23 x 23 pixels, 11 on either side of the middle one. The cast drops
    // fractions so that it starts on a whole pixel.
    g.drawImage(icon, (float)(int)(at.x - 11), (float)(int)(at.y - 11), 23, 23, 0, 0, icon.getWidth(),
                icon.getHeight());
}
} // namespace

SxRect unionOfBoxes(const SxRect& a, const SxRect& b)
{
    SxRect u = a;
    // An unset box has no area to add, so a is returned as it came.
    if (!b.isUnset())
        u.extendToIncludeRect(b.left, b.top, b.right, b.bottom);
    return u;
}

// Index 0 is close, 1 lock or edit, 2 clone and 4 reset. The first three form a row centred on the
// top edge and turned with the item; rowInset shifts that row towards the bottom edge. The result
// is in view coordinates.
SxPoint funItemButtonPosition(SxFunItem& item, const GenericAppDocument* view, float spacing, int index, float rowInset)
{
    item.updateCorners();
    const auto c0 = onView(view, item.c0), c1 = onView(view, item.c1), c2 = onView(view, item.c2),
               c3 = onView(view, item.c3);
    // c1 and c3 are the bottom corners, so the reset button sits in the middle of the bottom edge
    // and ignores spacing and rowInset.
    if (index == 4)
    {
        const auto bottom = (c1 + c3) * 0.5f;
        return {bottom.x, bottom.y};
    }
    const bool lockOrEdit = item.mShowLockButton || item.mShowEditButton;
    // Number of buttons in the row, with close counted even when it is hidden. Lock and edit share
    // one place and so count once.
    const int n = (lockOrEdit ? 2 : 1) + (item.mShowCloneButton ? 1 : 0);
    // Orientation is in radians, and 0 gives (0, 1), straight down the view, which is the way from
    // the top edge into the item.
    const juce::Point<float> inward((float)std::sin(item.orientation), (float)std::cos(item.orientation));
    const auto m = (c0 + c2) * 0.5f + inward * rowInset;
    const auto d = unitVector(c2 - c0);
    const float h = spacing / 2;
    juce::Point<float> at = m;
    // With spacing 30 and the middle of the edge at x = 100, three buttons stand at 70 (lock or
    // edit), 100 (close) and 130 (clone). Two stand at 85 and 115: close goes right of lock or
    // edit, but left of clone. On an item too small for the others, close stays in the middle
    // because it is the only one of the row drawn.
    switch (index)
    {
    case 0:
        if (n == 2 && isFunItemLargeEnough(item, view))
            at = item.mShowCloneButton ? m - d * h : m + d * h;
        break;
    case 1:
        at = n == 3 ? m - d * spacing : m - d * h;
        break;
    case 2:
        at = n == 3 ? m + d * spacing : m + d * h;
        break;
    default:
        break;
    }
    return {at.x, at.y};
}

// Measures the top edge as it appears on the view, so zooming out can hide the lock, edit and
// clone buttons of an item whose own size has not changed.
bool isFunItemLargeEnough(SxFunItem& item, const GenericAppDocument* view)
{
    item.updateCorners();
    return onView(view, item.c0).getDistanceFrom(onView(view, item.c2)) >= SxFunStuffPlacementTool::largeEnoughLength;
}

SxFunStuffPlacementTool::SxFunStuffPlacementTool(const juce::String& name, const juce::Image& normal,
                                                 const juce::Image& over, const juce::Image& down)
    : SxPlacementTool(name, normal, over, down)
{
    dragMode = funDragEdit;
}

//==================================================================================================
// Helpers

juce::Array<SxFunItem*> SxFunStuffPlacementTool::getItemPointers()
{
    // Builds a fresh list of the non-null items in stacking order. The items still belong to the
    // provider, so a pointer kept between events must be looked up here again before it is used.
    juce::Array<SxFunItem*> items;
    if (provider != nullptr)
        for (auto* item : provider->getItems(this))
            if (item != nullptr)
                items.add(item);
    return items;
}

SxPoint SxFunStuffPlacementTool::pictureSize() const
{
    // The (0, 0) result also blocks moving: canvasMouseDrag accepts a centre only when it is above
    // 0 and not beyond this size.
    if (document == nullptr || document->getDocumentImage() == nullptr)
        return {0.0f, 0.0f};
    const auto [w, h] = document->getImageSize();
    return {w, h};
}

bool SxFunStuffPlacementTool::rendersWhileDragging()
{
    return provider == nullptr || provider->shouldRenderWhileDragging();
}

void SxFunStuffPlacementTool::renderOrRepaint(const SxRect& region)
{
    if (rendersWhileDragging())
        renderNow(region, true);
    else
        repaintRegion(region);
}

void SxFunStuffPlacementTool::recordUndoSnapshot()
{
    if (auto* host = SxAppHost::getInstance())
        host->recordUndoSnapshot();
}

// Refreshes the corners of every item on the way, not just the selected one, which is why the loop
// runs on after a match. currentItem becomes null when nothing is selected.
SxFunItem* SxFunStuffPlacementTool::findSelectedItem()
{
    currentItem = nullptr;
    for (auto* item : getItemPointers())
    {
        item->updateCorners();
        if (item->isSelected && currentItem == nullptr)
            currentItem = item;
    }
    return currentItem;
}

// Walks from the end of the list, the top of the stack. An unlocked item wins even when a locked
// one covers it; the uppermost locked item is returned only if no unlocked one contains the point.
// A null counts accepts every item.
SxFunItem* SxFunStuffPlacementTool::topmostItemAt(const juce::Array<SxFunItem*>& items, SxPoint p,
                                                  const std::function<bool(SxFunItem*)>& counts)
{
    SxFunItem* locked = nullptr;
    for (int i = items.size(); --i >= 0;)
    {
        SxFunItem* item = items[i];
        if (counts != nullptr && !counts(item))
            continue;
        item->updateCorners();
        if (!item->containsPoint(p))
            continue;
        if (!item->mIsCurrentlyLocked)
            return item;
        if (locked == nullptr)
            locked = item;
    }
    return locked;
}

// Distances are taken in view pixels, so the reach of a handle does not change with the zoom.
// Hidden buttons are measured as well; pressedButton decides whether they count.
SxFunItemHit SxFunStuffPlacementTool::measureItem(SxFunItem& item, juce::Point<float> pointer, float rowInset)
{
    item.updateCorners();
    SxFunItemHit hit;
    const juce::Point<float> c[4] = {toView(item.c0), toView(item.c1), toView(item.c2), toView(item.c3)};
    for (int i = 0; i < 4; ++i)
        hit.corner[i] = pointer.getDistanceFrom(c[i]);
    const auto centre = toView(item.centreX, item.centreY);
    hit.centre = pointer.getDistanceFrom(centre);
    const juce::Point<float> down((float)std::sin(item.orientation), (float)std::cos(item.orientation));
    // The rotate handle lies 25 pixels beyond the bottom edge at any zoom. An item 200 high at
    // zoom 0.5 has it 200 * 0.5 / 2 + 25 = 75 pixels from the centre.
    hit.rotate = pointer.getDistanceFrom(centre + down * (item.height * viewZoom() / 2 + 25.0f));
    hit.edgeTop = pointer.getDistanceFrom((c[0] + c[2]) * 0.5f);
    hit.edgeBottom = pointer.getDistanceFrom((c[1] + c[3]) * 0.5f);
    hit.edgeLeft = pointer.getDistanceFrom((c[0] + c[1]) * 0.5f);
    hit.edgeRight = pointer.getDistanceFrom((c[2] + c[3]) * 0.5f);
    for (int index : {0, 1, 2, 4})
    {
        const SxPoint at = funItemButtonPosition(item, document, buttonSpacing, index, rowInset);
        hit.button[index == 4 ? 4 : index] = pointer.getDistanceFrom({at.x, at.y});
    }
    // There is no button 3; the large distance keeps its slot from looking like a hit.
    hit.button[3] = 5000.0f;
    hit.diagonal = c[0].getDistanceFrom(c[3]);
    hit.topEdgeLength = c[0].getDistanceFrom(c[2]);
    return hit;
}

// Uses the same size limit as the painting, so lock, edit and clone cannot be pressed while they
// are too small to be shown. Close must also be the nearest candidate, so that a corner or handle
// closer to the pointer takes the press.
SxFunItemButton SxFunStuffPlacementTool::pressedButton(SxFunItem& item, const SxFunItemHit& hit, float nearest)
{
    const bool large = hit.topEdgeLength >= largeEnoughLength;
    if (item.mShowCloseButton && hit.button[0] < nearDistance && nearest == hit.button[0])
        return SxFunItemButton::close;
    if (hit.button[1] < nearDistance && item.mShowEditButton && large)
        return SxFunItemButton::edit;
    if (hit.button[2] < nearDistance && item.mShowCloneButton && large)
        return SxFunItemButton::clone;
    if (hit.button[1] < nearDistance && item.mShowLockButton && large)
        return SxFunItemButton::lock;
    if (hit.button[4] < nearDistance)
    {
        // On a locked item the place of the reset button gives a result of its own, which
        // canvasMouseDown turns into no action.
        if (item.mIsCurrentlyLocked)
            return SxFunItemButton::lockedReset;
        if (item.mShowResetButton)
            return SxFunItemButton::reset;
    }
    return SxFunItemButton::none;
}

// The angle is worked out from the values at the press, but the size changes step by step: radius
// is overwritten with the current distance on each call. Going from 100 to 110 and then to 121
// scales by 1.1 twice, 1.21 in total.
void SxFunStuffPlacementTool::rotateScaleTowards(SxPlacement& item, SxPoint p, float& radius, float pressAngle,
                                                 float pressOrientation, bool keepSize, bool keepOrientation)
{
    const float dx = p.x - item.centreX, dy = p.y - item.centreY;
    // With dx first, the angle is counted from straight down, the same zero and direction as
    // orientation, so angle differences can be added to it directly.
    const float a = std::atan2(dx, dy);
    const float r = std::sqrt(dx * dx + dy * dy);
    if (!keepSize && radius > 0.0f)
    {
        float k = r / radius;
        // Smallest longer side in picture units: 45 at zoom 1, 3 * 7 = 21 at zoom 2. Below it
        // shrinking stops, but growing still works, so an item that is already tiny can be
        // enlarged.
        const float smallest = 3.0f * (float)(int)(15.0f / viewZoom());
        if (std::max(item.width, item.height) * k < smallest)
            k = std::max(k, 1.0f);
        item.width *= k;
        item.height *= k;
    }
    if (!keepOrientation)
        item.orientation = pressOrientation - (pressAngle - a);
    radius = r;
    item.updateCorners();
}

void SxFunStuffPlacementTool::repaintHoverChange(SxFunItem* before, SxFunItem* after)
{
    SxRect region;
    if (before != nullptr)
        region = unionOfBoxes(region, before->getBoundingBox());
    if (after != nullptr)
        region = unionOfBoxes(region, after->getBoundingBox());
    if (region.isUnset())
        return;
    region.expand(5.0f * viewZoom());
    repaintRegion(region);
}

//==================================================================================================
// Selection

void SxFunStuffPlacementTool::bringToFront()
{
    if (provider == nullptr)
        return;
    SxFunItemList& list = provider->getItems(this);
    // One item has no order to change, and an index of -1, left by selecting nothing, must not
    // reach the list.
    if (currentIndex < 0 || currentIndex >= list.size() || list.size() < 2)
        return;
    list.move(currentIndex, list.size() - 1);
    currentIndex = list.size() - 1;
}

void SxFunStuffPlacementTool::sendToBack()
{
    if (provider == nullptr)
        return;
    SxFunItemList& list = provider->getItems(this);
    if (currentIndex < 0 || currentIndex >= list.size() || list.size() < 2)
        return;
    list.move(currentIndex, 0);
    currentIndex = 0;
}

// Leaves exactly the given item selected, or none for null. It neither sets currentItem nor
// repaints; canvasMouseDown does both around this call.
void SxFunStuffPlacementTool::selectItem(SxFunItem* item)
{
    const juce::Array<SxFunItem*> items = getItemPointers();
    for (auto* each : items)
    {
        each->updateCorners();
        each->isSelected = false;
    }
    if (item != nullptr)
        item->isSelected = true;
    currentIndex = items.indexOf(item);
    if (bringToFrontOnSelect)
        bringToFront();
    if (provider != nullptr)
    {
        // bringToFront may have reordered the list and changed currentIndex, so the pointers are
        // read again; the earlier array would give the wrong item for the new index.
        const juce::Array<SxFunItem*> now = getItemPointers();
        provider->selectionChanged(this, currentIndex >= 0 ? now[currentIndex] : nullptr);
    }
}

void SxFunStuffPlacementTool::setActive(bool shouldBeActive)
{
    SxPlacementTool::setActive(shouldBeActive);
    if (!shouldBeActive)
        return;
    const juce::Array<SxFunItem*> items = getItemPointers();
    if (items.isEmpty())
        return;
    // An existing selection is kept and only announced. Otherwise the first item is selected. The
    // provider needs no null check here, since a non-empty item list can only have come from it.
    if (auto* selected = findSelectedItem())
        provider->selectionChanged(this, selected);
    else
        selectItem(items[0]);
}

//==================================================================================================
// Painting

void SxFunStuffPlacementTool::strokeItemEdges(juce::Graphics& g, SxFunItem& item, float thickness, juce::Colour colour)
{
    const auto c0 = toView(item.c0), c1 = toView(item.c1), c2 = toView(item.c2), c3 = toView(item.c3);
    g.setColour(colour);
    // Corners are numbered down the left side (0, 1) and then down the right (2, 3), so the
    // outline runs 0, 2, 3, 1. Following the numbers would draw diagonals. The corners are used as
    // stored, so the caller must have updated them.
    g.drawLine({c0, c2}, thickness);
    g.drawLine({c2, c3}, thickness);
    g.drawLine({c3, c1}, thickness);
    g.drawLine({c1, c0}, thickness);
}

void SxFunStuffPlacementTool::paintItemButtons(juce::Graphics& g, SxFunItem& item, float rowInset)
{
    const auto at = [&](int index) { return funItemButtonPosition(item, document, buttonSpacing, index, rowInset); };
    if (item.mShowCloseButton)
        drawButton(g, "butn_close", at(0));
    // Close and reset are outside this test and are drawn at any size.
    if (isFunItemLargeEnough(item, document))
    {
        if (item.mShowCloneButton)
            drawButton(g, "butn_clone", at(2));
        if (item.mShowLockButton)
            drawButton(g, item.mIsCurrentlyLocked ? "butn_lock" : "butn_unlock", at(1));
        else if (item.mShowEditButton)
            drawButton(g, "butn_edit", at(1));
    }
    if (item.mShowResetButton)
        drawButton(g, "butn_reset", at(4));
}

void SxFunStuffPlacementTool::paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom)
{
    if (!paintDuringFullRender && document != nullptr && document->suppressToolPainting)
        return;
    const juce::Array<SxFunItem*> items = getItemPointers();
    if (items.isEmpty())
        return;

    int lastSelected = -1;
    for (int i = 0; i < items.size(); ++i)
    {
        SxFunItem& item = *items[i];
        item.updateCorners();
        if (item.isSelected)
        {
            // The selected item is put off until the loop is done, so that its outline and handles
            // are painted over those of its neighbours.
            lastSelected = i;
            continue;
        }
        const juce::Colour edge = item.mIsCurrentlyLocked ? lockedGrey : juce::Colours::white;
        if (outlineAllItems)
            strokeItemEdges(g, item, 2.0f, edge);
        else if (&item == hoveredItem && itemHoverOutline)
            strokeItemEdges(g, item, 1.1f, edge.withAlpha((juce::uint8)150));
    }

    // Falls back to 0 when nothing is selected, which keeps the index valid for the lookup below;
    // the isSelected test then prevents handles on an item that is not selected.
    currentIndex = std::max(0, lastSelected);
    SxFunItem& current = *items[currentIndex];
    if (current.isSelected)
    {
        const bool locked = current.mIsCurrentlyLocked;
        strokeItemEdges(g, current, 2.0f, locked ? lockedGrey : juce::Colours::white);
        if (!rotateScaleCorners)
            paintRotateHandle(g, left, top, right, bottom, &current);
        paintItemButtons(g, current, 0.0f);
        const juce::Point<float> points[5] = {toView(current.c0), toView(current.c1), toView(current.c2),
                                              toView(current.c3), toView(current.centreX, current.centreY)};
        // Discs of 16 pixels under discs of 14 leave a grey rim one pixel wide, so the handles
        // stand out on a light picture.
        g.setColour(handleGrey);
        for (const auto& p : points)
            g.fillEllipse(p.x - 8, p.y - 8, 16, 16);
        g.setColour(locked ? lockedGrey : juce::Colours::white);
        for (const auto& p : points)
            g.fillEllipse(p.x - 7, p.y - 7, 14, 14);
    }
    if (provider != nullptr)
        provider->paintItemOverlay(this, g, document);
}

//==================================================================================================
// Pointer gestures

void SxFunStuffPlacementTool::canvasMouseMove(const juce::MouseEvent& e)
{
    const juce::Array<SxFunItem*> items = getItemPointers();
    if (items.isEmpty())
        return;
    const auto position = e.getPosition().toFloat();
    lastPointer = {position.x, position.y};
    grabPoint = toImage(position);
    SxFunItem* now = topmostItemAt(items, grabPoint);
    if (now == hoveredItem)
        return;
    // The item hovered last may have been deleted since, so its pointer is used only if it is
    // still in the list.
    SxFunItem* before = items.contains(hoveredItem) ? hoveredItem : nullptr;
    hoveredItem = now;
    repaintHoverChange(before, now);
}

void SxFunStuffPlacementTool::canvasMouseDown(const juce::MouseEvent& e)
{
    if (document == nullptr)
        return;
    const int touches = touchCount();
    // A second touch hands the gesture to the base tool. The flag then stays set until the last
    // finger is lifted, so the finger that remains cannot start dragging an item.
    if (touches != 1 || itemTouchGestureActive)
    {
        if (touches == 2)
        {
            itemTouchGestureActive = true;
            SxTool::canvasMouseDown(e);
        }
        return;
    }
    dragMode = funDragNone;
    const juce::Array<SxFunItem*> items = getItemPointers();
    if (items.isEmpty())
        return;

    const auto pointer = e.getPosition().toFloat();
    lastPointer = {pointer.x, pointer.y};
    const SxPoint p = toImage(pointer);
    grabPoint = p;
    findSelectedItem();

    bool decided = false;
    for (auto* item : items)
    {
        if (!item->isSelected)
            continue;
        item->updateCorners();
        const SxFunItemHit hit = measureItem(*item, pointer, 0.0f);
        const bool nearCorner = *std::min_element(hit.corner, hit.corner + 4) < nearDistance;
        const bool nearButton = hit.button[0] < nearDistance || hit.button[1] < nearDistance ||
                                hit.button[2] < nearDistance || hit.button[4] < nearDistance;
        const bool nearRotate = hit.rotate < nearDistance && !rotateScaleCorners;
        if (!(nearCorner || item->containsPoint(p) || nearButton || nearRotate))
            continue;

        currentItem = item;
        // Keeps the placement as it was at the press. The provider receives it as the earlier
        // state, and the release compares centres with it to tell a click from a move.
        itemAtPress = *item;
        float nearest = std::min({5000.0f, hit.corner[0], hit.corner[2], hit.corner[1], hit.corner[3], hit.button[0]});
        // On an item with a diagonal under 50 pixels the corners crowd the middle. Letting the
        // centre compete keeps such an item movable: with a diagonal of 40, a press on the centre
        // is 20 from each corner but 0 from the centre, so no handle is taken.
        if (hit.diagonal < 50.0f)
            nearest = std::min(nearest, hit.centre);
        if (!rotateScaleCorners)
            nearest = std::min(nearest, hit.rotate);
        // Comparing floats for equality works here because nearest is a copy of one of these
        // distances, not a recomputed value.
        const bool nearestIsHandle = nearest == hit.corner[0] || nearest == hit.corner[1] || nearest == hit.corner[2] ||
                                     nearest == hit.corner[3] || (!rotateScaleCorners && nearest == hit.rotate);
        if (!item->mIsCurrentlyLocked && (nearCorner || nearRotate) && nearestIsHandle)
        {
            dragMode = funDragHandle;
            // Angle and radius are taken in picture coordinates from the item's centre, as
            // rotateScaleTowards and the rotation in canvasMouseDrag expect.
            dragAngle = std::atan2(p.x - item->centreX, p.y - item->centreY);
            dragRadius = std::hypot(grabPoint.x - item->centreX, grabPoint.y - item->centreY);
            dragOrientation = (float)item->orientation;
            // 0 to 3 are corner numbers; 4 means rotate and applies when no corner is within
            // reach.
            dragHandle = hit.corner[0] < nearDistance   ? 0
                         : hit.corner[2] < nearDistance ? 2
                         : hit.corner[3] < nearDistance ? 3
                         : hit.corner[1] < nearDistance ? 1
                                                        : 4;
            decided = true;
            break;
        }
        switch (pressedButton(*item, hit, nearest))
        {
        case SxFunItemButton::close:
            dragMode = funDragClose;
            break;
        case SxFunItemButton::edit:
            dragMode = funDragEdit;
            break;
        case SxFunItemButton::clone:
            dragMode = funDragClone;
            break;
        case SxFunItemButton::lock:
            dragMode = funDragLock;
            break;
        case SxFunItemButton::reset:
            dragMode = funDragReset;
            break;
        case SxFunItemButton::lockedReset:
            dragMode = funDragNone;
            break;
        case SxFunItemButton::none:
            if (item->mIsCurrentlyLocked || !item->containsPoint(p))
                dragMode = funDragNone;
            else
            {
                dragMode = funDragMove;
                // For a move, grabPoint changes its meaning from the pressed point to the offset
                // from the centre, so the item does not jump to the pointer. With the centre at
                // (100, 80) and a press at (110, 85) it is (10, 5); dragging to (130, 95) puts the
                // centre at (120, 90).
                grabPoint = {p.x - item->centreX, p.y - item->centreY};
            }
            break;
        }
        // A press that starts no action, such as one on a locked item, goes on to the selection
        // below and can pick an unlocked item under the same point.
        decided = dragMode != funDragNone;
        break;
    }

    if (!decided)
    {
        // A press on an unselected item only selects it.
        SxFunItem* hitItem = topmostItemAt(items, p);
        // This is null for a press on empty canvas, which clears the selection. dragMode is still
        // funDragNone, so the drag that follows moves nothing.
        currentItem = hitItem;
        selectItem(hitItem);
        repaintDocument();
    }
    if (currentItem != nullptr && (dragMode == funDragMove || dragMode == funDragHandle) && rendersWhileDragging())
        renderNow(document->getImageBounds(), true);
}

void SxFunStuffPlacementTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    if (touches != 1 || itemTouchGestureActive)
    {
        if (touches == 2)
            SxTool::canvasMouseDrag(e);
        return;
    }
    if (dragMode == funDragNone || currentItem == nullptr || !getItemPointers().contains(currentItem))
        return;
    SxFunItem& item = *currentItem;
    const SxPoint p = toImage(e.getPosition().toFloat());
    // Taken before the change, so that the updated region also covers the place the item is
    // leaving.
    const SxRect before = item.getBoundingBox();
    const float zoom = viewZoom();

    if (dragMode == funDragMove)
    {
        const SxPoint size = pictureSize();
        const float x = p.x - grabPoint.x, y = p.y - grabPoint.y;
        // The centre must stay inside the picture, and both coordinates are accepted or refused
        // together. In a 400 x 300 picture a target of (410, 50) leaves the item where it was
        // instead of sliding it along the edge.
        if (x > 0 && x <= size.x && y > 0 && y <= size.y)
        {
            item.centreX = x;
            item.centreY = y;
        }
        item.updateCorners();
    }
    else if (dragMode == funDragHandle && rotateScaleCorners)
        rotateScaleTowards(item, p, dragRadius, dragAngle, dragOrientation, false, e.mods.isShiftDown());
    else if (dragMode == funDragHandle)
    {
        if (dragHandle <= 3)
            item.dragHandle(dragHandle, p.x, p.y, !e.mods.isShiftDown(), false, 15.0f, 15.0f);
        else
            item.orientation = dragOrientation - (dragAngle - std::atan2(p.x - item.centreX, p.y - item.centreY));
        item.updateCorners();
    }
    else
        return;

    SxRect region = unionOfBoxes(before, item.getBoundingBox());
    // Dividing by the zoom turns view pixels into picture units: 75 pixels are 150 units at zoom
    // 0.5. The wider margin applies when the rotate handle is in use, since it lies outside the
    // item's box.
    region.expand((rotateScaleCorners ? 25.0f : 75.0f) / zoom);
    if (provider != nullptr)
        provider->itemChanged(this, &item, itemAtPress, &region, false);
    renderOrRepaint(region);
}

void SxFunStuffPlacementTool::canvasMouseUp(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    const juce::Array<SxFunItem*> items = getItemPointers();
    if (touches == 0 && !itemTouchGestureActive && currentItem != nullptr && items.contains(currentItem))
    {
        SxFunItem* item = currentItem;
        const bool click = e.mouseWasClicked();
        const SxRect whole = document != nullptr ? document->getImageBounds() : SxRect(0, 0, 0, 0);
        if (click)
            switch (dragMode)
            {
            case funDragClose:
                // Both pointers are cleared before the provider is asked to delete the item, so
                // neither is left pointing at a deleted object.
                currentItem = nullptr;
                if (hoveredItem == item)
                    hoveredItem = nullptr;
                if (provider != nullptr)
                    provider->deleteItem(item);
                repaintDocument();
                return;
            case funDragEdit:
                item->showEditor();
                return;
            case funDragReset:
                if (provider != nullptr)
                    provider->resetItem(item);
                return;
            case funDragClone:
            {
                item->isSelected = false;
                // createInstance keeps the item's own class, and copyFrom then fills in placement,
                // picture and flags. Selection and offset are set afterwards because copyFrom
                // would overwrite them. The original is deselected first, so only the copy ends up
                // selected.
                std::unique_ptr<SxFunItem> copy = item->createInstance();
                copy->copyFrom(*item);
                copy->isSelected = true;
                copy->centreX += cloneOffset;
                copy->centreY += cloneOffset;
                copy->updateCorners();
                // The plain pointer is taken before release() empties the unique_ptr, since the
                // copy is still needed after the list has it. Being added at the end puts the copy
                // on top of the others.
                SxFunItem* clone = copy.get();
                if (provider != nullptr)
                    provider->getItems(this).add(copy.release());
                currentItem = clone;
                const SxRect box = clone->getBoundingBox();
                if (provider != nullptr)
                {
                    provider->selectionChanged(this, clone);
                    provider->itemChanged(this, clone, *clone, &box, true);
                }
                renderNow(box, false);
                recordUndoSnapshot();
                repaintDocument();
                return;
            }
            case funDragLock:
                item->toggleLock();
                repaintDocument();
                return;
            default:
                break;
            }
        // Both tests are needed: JUCE must regard the gesture as a click, and the centre must have
        // stayed within clickMoveLimit of its place at the press. Otherwise the gesture is
        // reported as a finished change, with true as the last argument where the drag passed
        // false.
        if (dragMode == funDragMove && click &&
            std::hypot(item->centreX - itemAtPress.centreX, item->centreY - itemAtPress.centreY) < clickMoveLimit)
        {
            item->itemClicked(e);
            renderNow(whole, false);
        }
        else if (dragMode == funDragMove || dragMode == funDragHandle)
        {
            const SxRect box = item->getBoundingBox();
            if (provider != nullptr)
                provider->itemChanged(this, item, itemAtPress, &box, true);
            renderNow(whole, false);
        }
    }
    // One finger of a two-finger gesture is still down, so the base tool, which received the press
    // and the drags, gets the release as well.
    if (touches == 1)
        SxTool::canvasMouseUp(e);
    // Item dragging becomes possible again only once no finger is left. The button actions above
    // return before this point, and the next press clears their dragMode.
    if (touches == 0)
    {
        itemTouchGestureActive = false;
        dragMode = funDragNone;
    }
}
