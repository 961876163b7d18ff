/*
 * Edits the owner's ellipses in place through press, drag and release. The press selects or grabs
 * an ellipse and takes a snapshot, drags change the last selected ellipse, and the release
 * compares it with the snapshot to decide whether the owner is told. Ellipses are kept in picture
 * coordinates, while handle grabbing and painting work in view coordinates and need a document.
 * Two-finger gestures go to the base tool and block editing until all fingers are up.
 */
#include "canvas/SxEllipseTool.h"

#include <cmath>

SxEllipseTool::SxEllipseTool(const juce::String& name, const juce::Image& normal, const juce::Image& over,
                             const juce::Image& down)
    : SxTool(name, normal, over, down)
{
}

void SxEllipseTool::setActive(bool shouldBeActive)
{
    // Compared before the base call, which may change what isActive returns.
    if (shouldBeActive != isActive())
        overlayHidden = false;
    SxTool::setActive(shouldBeActive);
}

std::vector<SxEllipse>* SxEllipseTool::ellipses() const
{
    // This points at the owner's own vector, so pointers to its elements do not survive an append
    // or a replacement of the list.
    return callback != nullptr ? &callback->getEllipses() : nullptr;
}

void SxEllipseTool::tellOwner()
{
    if (callback != nullptr)
        callback->ellipsesChanged();
}

juce::Point<float> SxEllipseTool::toView(const SxPoint& imagePoint) const
{
    // Dereferences document without a test; callers check it first.
    return document->imageToComponent(imagePoint.x, imagePoint.y);
}

SxEllipse* SxEllipseTool::lastSelected() const
{
    auto* list = ellipses();
    if (list == nullptr)
        return nullptr;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (it->selected)
            return &*it;
    return nullptr;
}

void SxEllipseTool::addEllipse(const SxEllipse& ellipse)
{
    auto* list = ellipses();
    // With the default limit of 4, a fifth ellipse is dropped silently and the owner is not told.
    if (list == nullptr || (int)list->size() >= maxEllipses)
        return;
    for (auto& other : *list)
        other.selected = false;
    list->push_back(ellipse);
    list->back().selected = true;
    list->back().updateTrigCache();
    tellOwner();
}

void SxEllipseTool::removeSelectedEllipses(bool force)
{
    auto* list = ellipses();
    // A list of one is left alone unless forced, even if its ellipse is selected.
    if (list == nullptr || list->empty() || (list->size() == 1 && !force))
        return;
    std::vector<SxEllipse> kept;
    for (const auto& ellipse : *list)
        if (!ellipse.selected)
            kept.push_back(ellipse);
    // The survivors were all unselected, so one is chosen to keep a selection in the list.
    if (!kept.empty())
        kept.front().selected = true;
    *list = std::move(kept);
    tellOwner();
}

float SxEllipseTool::pointDistance(float x1, float y1, float x2, float y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

void SxEllipseTool::canvasMouseDown(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    // A second finger turns the gesture into a pinch for the base tool. The flag outlasts the
    // lifting of one finger, so the finger still down cannot start dragging an ellipse.
    if (touches != 1 || pinching)
    {
        if (touches == 2)
        {
            pinching = true;
            SxTool::canvasMouseDown(e);
        }
        return;
    }
    auto* list = ellipses();
    if (document == nullptr || list == nullptr)
        return;
    pressed = true;
    lastPoint = e.position;
    // A press that grabs nothing must not carry on the previous gesture.
    dragMode = dragIdle;
    const auto imagePoint = document->componentToImage(e.position.x, e.position.y);

    // Selected ellipses come first, so their handles win over another ellipse lying under the
    // press.
    for (auto& ellipse : *list)
    {
        if (!ellipse.selected)
            continue;
        ellipse.updateTrigCache();
        // Taken before any change; canvasMouseUp compares against it.
        snapshot = ellipse;
        float nearest = 5000.0f;
        int grabbed = dragIdle;
        for (int handle = 0; handle < 5; ++handle)
        {
            const auto at =
                toView(handle < 4 ? ellipse.getHandlePosition(handle) : SxPoint(ellipse.centreX, ellipse.centreY));
            const float d = pointDistance(at.x, at.y, e.position.x, e.position.y);
            // The nearest point within 30 pixels wins: with a handle 12 away and the centre 20
            // away, the handle is grabbed. On a tie the handle wins too, since the centre is
            // tested last and must be strictly nearer.
            if (d < grabDistance && d < nearest)
            {
                nearest = d;
                // Index 4 is the centre and maps to dragMove.
                grabbed = handle < 4 ? handle : (int)dragMove;
            }
        }
        if (grabbed == dragIdle && ellipse.containsPoint(imagePoint.x, imagePoint.y))
            grabbed = dragMove;
        dragMode = grabbed;
        // Keeps the grabbed spot under the pointer: with the centre at 100 and a press at 110 the
        // offset is -10, so dragging to 150 puts the centre at 140 instead of jumping to the
        // pointer.
        moveOffset = SxPoint(ellipse.centreX - imagePoint.x, ellipse.centreY - imagePoint.y);
        if (dragMode != dragIdle)
            break;
    }

    if (dragMode == dragIdle)
    {
        // Nothing was grabbed, so the first ellipse in list order that contains the point becomes
        // the only selected one.
        for (auto& ellipse : *list)
        {
            ellipse.updateTrigCache();
            if (!ellipse.containsPoint(imagePoint.x, imagePoint.y))
                continue;
            bool anotherWasSelected = false;
            for (auto& other : *list)
            {
                anotherWasSelected = anotherWasSelected || (other.selected && &other != &ellipse);
                other.selected = false;
            }
            ellipse.selected = true;
            // This mode makes canvasMouseDrag ignore the rest of the gesture, so a press that
            // switches the selection cannot also move the ellipse.
            if (anotherWasSelected)
                dragMode = dragSelectionChanged;
            snapshot = ellipse;
            break;
        }
    }
}

void SxEllipseTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    if (touches != 1 || pinching)
    {
        if (touches == 2)
            SxTool::canvasMouseDrag(e);
        return;
    }
    if (!pressed || dragMode == dragIdle || dragMode == dragSelectionChanged || document == nullptr)
        return;
    SxEllipse* ellipse = lastSelected();
    if (ellipse == nullptr)
        return;
    const auto c = toView(SxPoint(ellipse->centreX, ellipse->centreY));
    const auto q = document->componentToImage(e.position.x, e.position.y);
    // Radii are in picture pixels, so this distance is too; the angle below uses view positions.
    const float d = pointDistance(q.x, q.y, ellipse->centreX, ellipse->centreY);
    // With x passed before y, the angle is 0 straight below the centre and pi / 2 to its right.
    const double towardsPointer = std::atan2((double)(e.position.x - c.x), (double)(e.position.y - c.y));
    const bool keepAspect = e.mods.isShiftDown();
    const double pi = juce::MathConstants<double>::pi;

    if (dragMode == dragHandle0 || dragMode == dragHandle2)
    {
        // Handle 0 pulled straight down gives rotation 0. Handle 2 lies opposite: straight up the
        // angle is pi, and the added pi brings it back to 0.
        ellipse->rotation = -towardsPointer + (dragMode == dragHandle2 ? pi : 0.0);
        if (d > minimumRadius)
        {
            // Must run before radiusY is overwritten. With radii 60 and 40 and d = 80, radiusX
            // becomes 60 / (40 / 80) = 120, which keeps the 3 to 2 ratio.
            if (keepAspect)
                ellipse->radiusX /= ellipse->radiusY / d;
            ellipse->radiusY = d;
        }
    }
    else if (dragMode == dragHandle1 || dragMode == dragHandle3)
    {
        // Handle 1 pulled to the right gives pi / 2 - pi / 2 = 0; handle 3 pulled to the left
        // gives 2 pi, the same direction.
        ellipse->rotation = pi / 2.0 - towardsPointer + (dragMode == dragHandle3 ? pi : 0.0);
        if (d > minimumRadius)
        {
            if (keepAspect)
                ellipse->radiusY /= ellipse->radiusX / d;
            ellipse->radiusX = d;
        }
    }
    else if (dragMode == dragMove)
    {
        ellipse->centreX = q.x + moveOffset.x;
        ellipse->centreY = q.y + moveOffset.y;
        lastPoint = e.position;
    }
    ellipse->updateTrigCache();
    // Only the view is refreshed during a drag; the owner hears at the release.
    document->repaint();
}

void SxEllipseTool::canvasMouseUp(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    if (touches > 0 || pinching)
    {
        if (touches == 1)
            SxTool::canvasMouseUp(e);
    }
    else if (pressed)
    {
        // Only a click without movement toggles the outlines; any other single-finger release
        // shows them.
        if (dragMode == dragIdle && !e.mouseWasDraggedSinceMouseDown())
            overlayHidden = !overlayHidden;
        else
            overlayHidden = false;
        if (dragMode == dragIdle || dragMode == dragSelectionChanged)
        {
            if (document != nullptr)
                document->repaint();
            return;
        }
        if (document != nullptr)
            document->repaint();
        // A grab that ends with unchanged geometry is not reported.
        if (const SxEllipse* ellipse = lastSelected();
            ellipse != nullptr && (ellipse->centreX != snapshot.centreX || ellipse->centreY != snapshot.centreY ||
                                   ellipse->radiusX != snapshot.radiusX || ellipse->radiusY != snapshot.radiusY ||
                                   ellipse->rotation != snapshot.rotation))
            tellOwner();
        lastPoint = {};
    }
    pressed = false;
    // The pinch ends only when the last finger has left.
    if (touches == 0)
        pinching = false;
}

void SxEllipseTool::paintOverlay(juce::Graphics& g, float, float, float, float)
{
    auto* list = ellipses();
    if (overlayHidden || list == nullptr || document == nullptr)
        return;
    for (auto& ellipse : *list)
    {
        ellipse.updateTrigCache();
        const auto centre = toView(SxPoint(ellipse.centreX, ellipse.centreY));
        const float radiusX = ellipse.radiusX * document->zoom, radiusY = ellipse.radiusY * document->zoom;
        juce::Path outline;
        outline.addEllipse(centre.x - radiusX, centre.y - radiusY, radiusX * 2.0f, radiusY * 2.0f);
        // The outline is built upright around the centre and then turned about it.
        outline.applyTransform(juce::AffineTransform::rotation((float)ellipse.rotation, centre.x, centre.y));
        g.setColour(juce::Colour(128, 128, 128).withAlpha((juce::uint8)150));
        g.strokePath(outline, juce::PathStrokeType(3.0f));
        g.setColour(juce::Colour(255, 255, 255).withAlpha((juce::uint8)150));
        // The narrower white line over the grey one leaves a half-pixel grey edge on both sides,
        // visible on light and dark pictures.
        g.strokePath(outline, juce::PathStrokeType(2.0f));
    }
    // A second pass, so that handles lie above all outlines. They are drawn at the points
    // canvasMouseDown measures against.
    for (auto& ellipse : *list)
    {
        if (!ellipse.selected)
            continue;
        for (int handle = 0; handle < 5; ++handle)
        {
            const auto at =
                toView(handle < 4 ? ellipse.getHandlePosition(handle) : SxPoint(ellipse.centreX, ellipse.centreY));
            g.setColour(juce::Colour(128, 128, 128));
            g.fillEllipse(at.x - 8.0f, at.y - 8.0f, 16.0f, 16.0f);
            g.setColour(juce::Colours::white);
            g.fillEllipse(at.x - 7.0f, at.y - 7.0f, 14.0f, 14.0f);
        }
    }
}
