/*
 * Moves one selected placement, or scales and turns it about its centre, by mouse or arrow keys. A
 * press sets dragState to 0 for nothing, 1 for moving or 2 for scaling and turning; drags change
 * the placement step by step, and the release reports the whole change. Arrow keys change it at
 * once, but their final report waits for a timer started on key release. With several placements
 * selected, mouse events go to the base tool instead.
 */
#include "canvas/SxCenterResizePlacementTool.h"

#include "canvas/GenericAppDocument.h"
#include "widgets/SxAppHost.h"

#include <algorithm>
#include <cmath>

SxCenterResizePlacementTool::SxCenterResizePlacementTool(const juce::String& name, const juce::Image& normal,
                                                         const juce::Image& over, const juce::Image& down)
    : SxPlacementTool(name, normal, over, down)
{
}

bool SxCenterResizePlacementTool::isMultiSelection()
{
    return multiSelectEnabled && getSelectedPlacements().size() >= 2;
}

SxPlacement* SxCenterResizePlacementTool::liveCurrentPlacement(const SxPlacementList& list)
{
    // The pointer is compared with the list before use, because the placement may have been
    // removed since it was stored.
    if (!inList(list, currentPlacement))
        currentPlacement = nullptr;
    return currentPlacement;
}

void SxCenterResizePlacementTool::setActive(bool shouldBeActive)
{
    const SxPlacementList list = placementList();
    currentPlacement = nullptr;
    // The bottom placement becomes the current one; an empty list leaves none.
    if (!list.isEmpty() && list[0] != nullptr)
    {
        currentPlacement = list[0];
        selectPlacement(currentPlacement, false);
    }
    SxPlacementTool::setActive(shouldBeActive);
}

void SxCenterResizePlacementTool::canvasMouseDown(const juce::MouseEvent& e)
{
    if (isMultiSelection())
    {
        SxPlacementTool::canvasMouseDown(e);
        return;
    }
    if (document == nullptr || !singleTouchPress(e))
        return;
    // Cleared first, so a press that grabs nothing leaves later drags without effect.
    dragState = 0;
    nudging = false;
    const SxPlacementList list = placementList();
    if (list.isEmpty())
        return;
    const auto position = e.getPosition().toFloat();
    lastPointer = {position.x, position.y};
    pressPoint = toImage(position);
    const juce::Point<float> pointer(position);
    // Measured in view coordinates, so the grab distance around a corner looks the same at every
    // zoom.
    const auto near = [&](const SxPoint& corner) { return pointer.getDistanceFrom(toView(corner)) < nearDistance; };

    // Bottom first: a selected placement lower in the stack wins.
    for (auto* p : list)
    {
        if (p == nullptr)
            continue;
        p->updateCorners();
        if (!p->isSelected)
            continue;
        currentPlacement = p;
        itemAtPress = *p;
        placementSnapshot = *p;
        // Corners are tested before the body, since a press just inside a corner would otherwise
        // start a move.
        if (near(p->c0) || near(p->c1) || near(p->c2) || near(p->c3))
        {
            dragState = 2;
            // With x passed first the angle is measured from the y axis. canvasMouseDrag must use
            // the same order, because only the difference of the two angles counts.
            pressAngle = std::atan2(pressPoint.x - p->centreX, pressPoint.y - p->centreY);
            lastRadius = pointDistance(pressPoint.x, pressPoint.y, p->centreX, p->centreY);
            pressOrientation = (float)p->orientation;
            break;
        }
        if (p->containsPoint(pressPoint))
        {
            dragState = 1;
            // From here pressPoint is the offset from the centre. A press at (120, 80) on centre
            // (100, 100) gives (20, -20), and dragging to (150, 90) puts the centre at (130, 110).
            pressPoint = {pressPoint.x - p->centreX, pressPoint.y - p->centreY};
            break;
        }
    }
    // No selected placement was grabbed, so the topmost one under the pointer is selected.
    // dragState stays 0, and moving it takes another press.
    if (dragState == 0)
    {
        bool selected = false;
        for (int i = list.size(); --i >= 0;)
        {
            SxPlacement* p = list[i];
            if (p != nullptr && p->containsPoint(pressPoint))
            {
                selectPlacement(p, false);
                currentPlacement = p;
                itemAtPress = placementSnapshot = *p;
                repaintDocument();
                selected = true;
                break;
            }
        }
        if (!selected && clickOutsideDeselects)
        {
            currentPlacement = nullptr;
            selectPlacement(nullptr, false);
            repaintDocument();
        }
    }
    if (currentPlacement != nullptr)
    {
        currentPlacement->updateCorners();
        itemAtPress = *currentPlacement;
        placementSnapshot = itemAtPress;
    }
}

void SxCenterResizePlacementTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (isMultiSelection())
    {
        SxPlacementTool::canvasMouseDrag(e);
        return;
    }
    if (document == nullptr || !singleTouchDrag(e))
        return;
    const SxPlacementList list = placementList();
    SxPlacement* q = liveCurrentPlacement(list);
    if (list.isEmpty() || dragState == 0 || q == nullptr)
        return;
    const SxPoint p = toImage(e.getPosition().toFloat());
    // Taken before the change, so the area the placement leaves is redrawn as well.
    const SxRect oldBox = q->getBoundingBox();
    const float zoom = viewZoom();
    if (dragState == 1)
    {
        const float keptX = q->centreX, keptY = q->centreY;
        q->centreX = p.x - pressPoint.x;
        q->centreY = p.y - pressPoint.y;
        if (keepCentreInImage)
        {
            const auto [w, h] = document->getImageSize();
            // In an image 400 wide, a centre at x = 400 is accepted and one at 0 is not. Failing
            // on either axis restores both.
            if (!(q->centreX > 0 && q->centreX <= w && q->centreY > 0 && q->centreY <= h))
            {
                q->centreX = keptX;
                q->centreY = keptY;
            }
        }
    }
    else
    {
        const float angle = std::atan2(p.x - q->centreX, p.y - q->centreY);
        // A start orientation of 0.2 with the pointer angle going from 1.0 to 1.3 gives 0.5.
        const float orientation = pressOrientation - (pressAngle - angle);
        const float r = pointDistance(p.x, p.y, q->centreX, q->centreY);
        // The size is multiplied on each event, so the ratio compares with the previous radius,
        // not the first: 50 to 60 turns a width of 100 into 120. A zero radius leaves the size
        // alone.
        float ratio = lastRadius > 0.0f ? r / lastRadius : 1.0f;
        lastRadius = r;
        const int s = (int)(nearDistance / zoom);
        // If s is 10, shrinking is refused once the longer side would fall below 30; growing stays
        // possible.
        if (3.0f * (float)s > std::max(q->width, q->height) * ratio && ratio < 1.0f)
            ratio = 1.0f;
        q->width *= ratio;
        q->height *= ratio;
        // Shift scales without turning.
        if (!e.mods.isShiftDown())
            q->orientation = orientation;
    }
    q->updateCorners();
    if (notifyWhileDragging && callback != nullptr)
        callback->placementChanged(this, q, placementSnapshot, false);
    // The next intermediate report then compares with this step, while itemAtPress keeps the start
    // for the final one.
    placementSnapshot = *q;

    SxRect dirty = q->getBoundingBox();
    dirty.extendToIncludeRect(oldBox.left, oldBox.top, oldBox.right, oldBox.bottom);
    // Dividing by the zoom keeps the margin at 25 pixels in the view.
    dirty.expand(25 / zoom);
    if (callback != nullptr && !callback->shouldRenderWhileDragging(this))
        repaintRegion(dirty);
    else
        renderNow(dirty, true);
}

void SxCenterResizePlacementTool::canvasMouseUp(const juce::MouseEvent& e)
{
    if (isMultiSelection())
    {
        SxPlacementTool::canvasMouseUp(e);
        dragState = 0;
        return;
    }
    if (!noTouchRelease(e) || document == nullptr)
    {
        dragState = 0;
        return;
    }
    SxPlacement* q = liveCurrentPlacement(placementList());
    if ((dragState == 1 || dragState == 2) && q != nullptr)
    {
        // Reports the whole gesture against its start, also when the pointer did not move between
        // press and release.
        if (callback != nullptr)
            callback->placementChanged(this, q, itemAtPress, true);
        renderNow(document->getImageBounds(), false);
        repaintDocument();
    }
    dragState = 0;
}

bool SxCenterResizePlacementTool::canvasKeyPressed(const juce::KeyPress& key)
{
    const SxPlacementList list = placementList();
    SxPlacement* q = liveCurrentPlacement(list);
    if (list.isEmpty() || q == nullptr)
        return false;
    if (isDeleteKey(key))
    {
        if (callback != nullptr)
            callback->deleteKeyPressed(this);
        // Returning false leaves the delete key unconsumed, even after the callback was told.
        return false;
    }
    const auto direction = arrowDirection(key);
    if (direction.isOrigin())
        return false;
    ++nudgeRepeatCount;
    // The first 20 presses or repeats move by 1 image unit and later ones by 5, until a key
    // release resets the count.
    const float step = nudgeRepeatCount > 20 ? 5.0f : 1.0f;
    // Only the first nudge of a run stores the starting state.
    if (!nudging)
    {
        itemAtPress = *q;
        placementSnapshot = *q;
    }
    const float zoom = viewZoom();
    SxRect dirty = q->getBoundingBox();
    dirty.expand(25 / zoom);
    q->centreX += direction.x * step;
    q->centreY += direction.y * step;
    q->updateCorners();
    SxRect now = q->getBoundingBox();
    now.expand(25 / zoom);
    dirty.extendToIncludeRect(now.left, now.top, now.right, now.bottom);
    if (notifyWhileDragging && callback != nullptr)
    {
        callback->placementChanged(this, q, placementSnapshot, false);
        placementSnapshot = *q;
    }
    if (callback != nullptr && !callback->shouldRenderWhileDragging(this))
        repaintRegion(dirty);
    else
        renderNow(dirty, true);
    // Another nudge cancels a waiting commit, so a run of quick presses is committed together.
    stopTimer(nudgeTimerId);
    nudging = true;
    return true;
}

bool SxCenterResizePlacementTool::canvasKeyStateChanged(bool isKeyDown)
{
    if (isKeyDown || !nudging)
        return false;
    nudgeRepeatCount = 0;
    stopTimer(nudgeTimerId);
    // Restarted on each key release, so the commit comes only after a pause of nudgeCommitMs.
    startTimer(nudgeTimerId, nudgeCommitMs);
    return true;
}

void SxCenterResizePlacementTool::timerCallback(int timerId)
{
    stopTimer(timerId);
    if (timerId != nudgeTimerId)
        return;
    SxPlacement* q = liveCurrentPlacement(placementList());
    // Nothing to commit without an owner or once the placement is gone.
    if (callback != nullptr && q != nullptr)
        callback->placementChanged(this, q, SxPlacement(placementSnapshot), true);
    if (q != nullptr)
        placementSnapshot = *q;
    // The run is over, so the next arrow key stores a new starting state.
    nudging = false;
}
