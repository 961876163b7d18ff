/*
 * Records mouse strokes as points in pad coordinates and stamps the same points as dabs into the
 * attached image in image coordinates. Painting uses displayImage, a separate copy, so each change
 * to the image has to be followed by a regional or a full refresh. A press starts a stroke, drags
 * extend it at even spacing, and the release reports all strokes to the callback. Without an image
 * the pad records and draws nothing.
 */
#include "canvas/SxDrawOnCanvasComponent.h"

#include "canvas/SxBrush.h"
#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxDab.h"

#include <cmath>

namespace
{
std::unique_ptr<SxBrush> makePen(float size)
{
    return std::make_unique<SxBrush>(size, 1.0f, 1.0f);
}
} // namespace

SxDrawOnCanvasComponent::SxDrawOnCanvasComponent(const juce::String& name, SxDrawOnCanvasComponentCallback* owner)
    : SxComponent(name), callback(owner), brush(makePen(15.0f))
{
    brush->generateDab();
}

SxDrawOnCanvasComponent::~SxDrawOnCanvasComponent() = default;

void SxDrawOnCanvasComponent::clearDrawing()
{
    if (image != nullptr)
        image->fill(255);
    strokes.clear();
    if (image != nullptr)
        refreshDisplayImage();
}

void SxDrawOnCanvasComponent::setStrokes(PointListVector newStrokes)
{
    strokes.clear();
    for (PointList& stroke : newStrokes)
    {
        // Each stroke is stretched from its own reference size: one recorded at 350 x 125 doubles
        // on a 700 x 250 pad. The pad needs its final bounds before this.
        stroke.rescaleTo(float(getWidth()), float(getHeight()), SxFitStretch);
        strokes.push_back(stroke);
    }
    if (image != nullptr)
        refreshDisplayImage();
}

void SxDrawOnCanvasComponent::setImage(SxImageAlphaByte* newImage)
{
    // Detaching leaves the old displayImage in place; paint tests image as well, so the old copy
    // is no longer drawn.
    image = newImage;
    if (image != nullptr)
        displayImage = image->createJuceImage();
}

void SxDrawOnCanvasComponent::setBrushSize(float size)
{
    // A size of 12.9 becomes 12. Dabs already in the image keep their old size.
    brush = makePen(float(int(size)));
}

void SxDrawOnCanvasComponent::updateDisplayRegion(float left, float top, float right, float bottom)
{
    if (image == nullptr)
        return;
    const juce::Point<float> scale = imageScale();
    image->copyRegionToDisplayImage(displayImage, left * scale.x, top * scale.y, right * scale.x, bottom * scale.y);
    // Tells anything that caches these pixels that they have changed.
    if (auto* pixels = displayImage.getPixelData())
        pixels->sendDataChangeMessage();
    // This flushes repaints already queued and marks nothing dirty itself; the mouse handlers
    // invalidate the region through repaintRegion.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void SxDrawOnCanvasComponent::refreshDisplayImage()
{
    if (image == nullptr)
        return;
    displayImage = image->createJuceImage();
    repaint();
}

void SxDrawOnCanvasComponent::redrawStrokes()
{
    if (image == nullptr)
        return;
    image->fill(255);
    // Every stroke is stamped with the current pen, whatever pen drew it.
    const SxImageAlphaByte& dab = *brush->getScaledDab(1.0f);
    for (PointList& stroke : strokes)
    {
        // The points are moved to image space in place, so they go to stampDabErase without
        // imageScale.
        stroke.rescaleTo(float(image->width), float(image->height), SxFitStretch);
        stroke.smooth(1.0f);
        for (const SxPoint& p : stroke.points)
            stampDabErase(*image, nullptr, p.x, p.y, dab, 1.0f);
    }
    refreshDisplayImage();
}

float SxDrawOnCanvasComponent::getDabRadius() const
{
    // A dab 15 pixels wide gives 15 / 2 = 7 in whole numbers, plus 1 makes 8.
    return float(brush->getScaledDab(1.0f)->width / 2 + 1);
}

float SxDrawOnCanvasComponent::getStampStep() const
{
    // A dab 15 pixels wide gives a step of about 2.14, so neighbouring dabs overlap into a
    // continuous line.
    return float(brush->getScaledDab(1.0f)->width) / 7.0f;
}

juce::Point<float> SxDrawOnCanvasComponent::imageScale() const
{
    if (image == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return {1.0f, 1.0f};
    // A 1400 x 500 image behind a 700 x 250 pad gives 2 and 2. The division drops fractions, so
    // stamps line up with the pointer when the image is a whole multiple of the pad.
    return {float(image->width / getWidth()), float(image->height / getHeight())};
}

void SxDrawOnCanvasComponent::stamp(juce::Point<float> padPoint, juce::Point<float> scale)
{
    // Callers check image first. Only the position is scaled; the dab keeps its size in image
    // pixels.
    stampDabErase(*image, nullptr, padPoint.x * scale.x, padPoint.y * scale.y, *brush->getScaledDab(1.0f), 1.0f);
}

void SxDrawOnCanvasComponent::repaintRegion(float left, float top, float right, float bottom)
{
    // The extra pixel makes up for truncation: 10.7 to 20.7 starts at 10 with width 11 and so
    // reaches 21.
    repaint(int(left), int(top), int(right - left + 1.0f), int(bottom - top + 1.0f));
}

void SxDrawOnCanvasComponent::paint(juce::Graphics& g)
{
    g.setOpacity(1.0f);
    g.fillAll(juce::Colours::red);
    if (image != nullptr && displayImage.isValid())
        g.drawImage(displayImage, 0, 0, getWidth(), getHeight(), 0, 0, displayImage.getWidth(),
                    displayImage.getHeight());
}

void SxDrawOnCanvasComponent::mouseDown(const juce::MouseEvent& event)
{
    if (!drawingEnabled || image == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    const juce::Point<float> scale = imageScale();
    // The pad size stored here is what later rescaling stretches from.
    PointList stroke{float(getWidth()), float(getHeight())};
    stroke.points.reserve(2);
    const juce::Point<float> p = event.getPosition().toFloat();
    stroke.add(SxPoint(p.x, p.y));
    strokes.push_back(std::move(stroke));
    // Stamping at the press lets a click without a drag leave a dot.
    stamp(p, scale);
    const float r = getDabRadius();
    updateDisplayRegion(p.x - r, p.y - r, p.x + r, p.y + r);
    repaintRegion(p.x - r, p.y - r, p.x + r, p.y + r);
}

void SxDrawOnCanvasComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (!drawingEnabled || image == nullptr || strokes.empty() || strokes.back().empty() || getWidth() <= 0 ||
        getHeight() <= 0)
        return;
    const juce::Point<float> scale = imageScale();
    PointList& stroke = strokes.back();
    // This is the last recorded point, not the last mouse position, so movement shorter than a
    // step adds up over several drags. It is a copy because adding points may reallocate the
    // vector.
    const SxPoint last = stroke.points.back();
    const juce::Point<float> p = event.getPosition().toFloat();
    const float dx = p.x - last.x, dy = p.y - last.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float step = getStampStep(), r = getDabRadius();
    SxRect region(p.x - r, p.y - r, p.x + r, p.y + r);
    if (d >= step && step > 0.0f)
    {
        const float ux = dx / d, uy = dy / d;
        // With d = 10 and a step of 2.14, n is 4: stamps land up to 8.57, and the remaining 1.43
        // counts towards the next drag.
        const int n = int(d / step);
        for (int i = 1; i <= n; ++i)
        {
            const SxPoint q(last.x + ux * step * float(i), last.y + uy * step * float(i));
            region.extendToIncludeRect(q.x - r, q.y - r, q.x + r, q.y + r);
            stroke.add(q);
            stamp({q.x, q.y}, scale);
        }
    }
    updateDisplayRegion(region.left, region.top, region.right, region.bottom);
    repaintRegion(region.left, region.top, region.right, region.bottom);
}

void SxDrawOnCanvasComponent::mouseUp(const juce::MouseEvent&)
{
    if (!drawingEnabled)
        return;
    repaint();
    // The owner receives a copy of all strokes, not just the newest.
    if (callback != nullptr)
        callback->strokesChanged(this, strokes);
}
