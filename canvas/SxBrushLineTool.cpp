/*
 * Turns a press, drag and release into a row of evenly spaced dabs, which the line callback's
 * owner paints. Canvas events and the direct stroke calls both end in startAt, continueTo and
 * finishAt, which convert view positions to image coordinates. These share the last dab's
 * position, the list of points and the growing stroke bounds, so a stroke must start before it
 * continues. A second touch switches to pinching, which the base tool handles, and drawing stays
 * off until no touch is left.
 */
#include "canvas/SxBrushLineTool.h"

#include "canvas/GenericAppDocument.h"
#include "widgets/SxAppHost.h"

#include <cmath>

SxBrushLineTool::SxBrushLineTool(const juce::String& name, const juce::Image& normal, const juce::Image& over,
                                 const juce::Image& down, uint8_t brushMode)
    : SxBrushTool(name, normal, over, down, brushMode)
{
}

void SxBrushLineTool::setLineCallback(SxBrushLineToolCallback* owner)
{
    lineCallback = owner;
    callback = owner;
}

SxRect SxBrushLineTool::dabBox(SxPoint p) const
{
    // Half the dab's width plus a margin of 3 pixels: a width of 20 reaches 13 pixels to each
    // side.
    const float r = (float)(dabWidth() / 2 + 3);
    return {p.x - r, p.y - r, p.x + r, p.y + r};
}

void SxBrushLineTool::renderNow(const SxRect& region)
{
    // Without an owner nobody paints the dabs, so there is nothing new to render.
    if (lineCallback == nullptr || !lineCallback->wantsImmediateRender())
        return;
    if (auto* host = SxAppHost::getInstance())
        host->renderRegionNow(region, false);
}

void SxBrushLineTool::startAt(juce::Point<float> viewPosition)
{
    strokePressed = true;
    strokeMoved = false;
    const auto image = document->componentToImage(viewPosition.x, viewPosition.y);
    const SxPoint p(image.x, image.y);
    lastImageX = p.x;
    lastImageY = p.y;
    points.clear();
    points.add(p);
    // The first dab has no predecessor, so its own position is passed as the previous one.
    if (lineCallback != nullptr)
        lineCallback->dabPainted(this, p.x, p.y, p.x, p.y, brush.get(), mode);
    strokeBounds = dabBox(p);
    renderNow(strokeBounds);
}

void SxBrushLineTool::continueTo(juce::Point<float> viewPosition)
{
    trackPointer(viewPosition);
    const auto image = document->componentToImage(viewPosition.x, viewPosition.y);
    const SxPoint p(image.x, image.y);
    const float dx = p.x - lastImageX, dy = p.y - lastImageY;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float width = (float)dabWidth();
    const float step = lineCallback != nullptr ? lineCallback->dabSpacing(width) : width / 5.0f;
    // Starts with the box around the pointer, so the region rendered below covers it even if no
    // dab is placed.
    SxRect segment = dabBox(p);
    // Below one step the last dab's position stays unchanged, so slow movements add up over
    // several events until a dab is due.
    if (dist >= step && dist > 0.0f)
    {
        // A spacing that is not positive would never advance: one dab at the pointer instead.
        const int n = step > 0.0f && std::isfinite(step) ? (int)(dist / step) : 0;
        SxPoint previous(lastImageX, lastImageY);
        const auto report = [&](SxPoint q)
        {
            if (lineCallback != nullptr)
                lineCallback->dabPainted(this, q.x, q.y, previous.x, previous.y, brush.get(), mode);
            points.add(q);
            const SxRect box = dabBox(q);
            segment.extendToIncludeRect(box.left, box.top, box.right, box.bottom);
            previous = q;
        };
        // With a step of 4 and a distance of 10, n is 2: dabs land 4 and 8 pixels along the line,
        // and the last 2 pixels count towards the next event. Each position is computed from the
        // stroke's last dab, which therefore must not change until the loop ends.
        if (n < 1)
            report(p);
        else
            for (int i = 1; i <= n; ++i)
                report(SxPoint(lastImageX + dx / dist * step * (float)i, lastImageY + dy / dist * step * (float)i));
        // The remainder of the distance carries over to the next event.
        lastImageX = previous.x;
        lastImageY = previous.y;
        strokeBounds.extendToIncludeRect(segment.left, segment.top, segment.right, segment.bottom);
        strokeMoved = true;
    }
    renderNow(segment);
}

void SxBrushLineTool::finishAt(juce::Point<float> viewPosition)
{
    strokePressed = strokeMoved = false;
    const auto image = document->componentToImage(viewPosition.x, viewPosition.y);
    const SxPoint p(image.x, image.y);
    lastImageX = p.x;
    lastImageY = p.y;
    // The release adds no dab and no point; its box only widens the bounds and is rendered once
    // more.
    const SxRect box = dabBox(p);
    strokeBounds.extendToIncludeRect(box.left, box.top, box.right, box.bottom);
    // The owner finishes the stroke before the render, so the render comes after whatever it
    // changes here.
    if (lineCallback != nullptr)
        lineCallback->strokeFinished(this, points);
    renderNow(box);
}

void SxBrushLineTool::beginStroke(float x, float y)
{
    if (document != nullptr)
        startAt({x, y});
}

void SxBrushLineTool::continueStroke(float x, float y)
{
    if (document != nullptr)
        continueTo({x, y});
}

void SxBrushLineTool::endStroke(float x, float y)
{
    strokePressed = strokeMoved = false;
    if (document != nullptr)
        finishAt({x, y});
    if (touchCount() == 0)
        pinching = false;
}

void SxBrushLineTool::canvasMouseDown(const juce::MouseEvent& e)
{
    strokePressed = true;
    mouseDown = true;
    if (document == nullptr)
        return;
    const int touches = touchCount();
    // The pinching test keeps a finger left over from a pinch from drawing.
    if (touches == 1 && !pinching)
        startAt(e.position);
    else if (touches == 2)
    {
        pinching = true;
        SxTool::canvasMouseDown(e);
    }
}

void SxBrushLineTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (document == nullptr)
        return;
    const int touches = touchCount();
    if (touches == 1 && !pinching)
        continueTo(e.position);
    else if (touches == 2)
        SxTool::canvasMouseDrag(e);
}

void SxBrushLineTool::canvasMouseUp(const juce::MouseEvent& e)
{
    mouseDown = false;
    // Zero here means that the last touch has been lifted; one means that a finger of a pinch
    // remains.
    const int touches = touchCount();
    if (touches == 0 && !pinching && (strokePressed || strokeMoved) && document != nullptr)
        finishAt(e.position);
    else if (touches == 1)
        SxTool::canvasMouseUp(e);
    // Cleared only after the test above, which relies on it to avoid finishing a stroke when a
    // pinch ends.
    if (touches == 0)
        pinching = false;
}

void SxBrushLineTool::setActive(bool shouldBeActive)
{
    SxTool::setActive(shouldBeActive);
    updateCursor();
    updateCursor();
}

void SxBrushLineTool::paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom)
{
    // The owner's overlay is painted first, so the cursor ends up on top of it.
    if (lineCallback != nullptr)
        lineCallback->paintToolOverlay(this, g, document, {left, top, right, bottom});
    paintCursor(g);
}
