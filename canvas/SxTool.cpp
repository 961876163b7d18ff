/*
 * Implements the shared behaviour of canvas tools and the tool that pans and zooms the picture. A
 * code-made click asks the host for a switch; setActive then stores the flag, informs the
 * listeners and changes the button. Mouse events follow a press, drag, release cycle: the press
 * records a starting centre and finger distance, each drag applies the change since the previous
 * step to the document's zoom and position, and the release clears that state. The document
 * pointer may be null, so it is tested before use.
 */
#include "canvas/SxTool.h"

#include "canvas/GenericAppDocument.h"
#include "widgets/SxAppHost.h"

#include <algorithm>

namespace
{
// A missing host counts as no touch platform, so the base pinch handlers then return at once.
bool onTouchPlatform()
{
    auto* host = SxAppHost::getInstance();
    return host != nullptr && host->isHostType(7);
}

/** The tool's control panel fills whatever holds it; its layout applies once it has a parent. */
class ToolPanel : public SxComponent
{
public:
    ToolPanel() : SxComponent("toolUIComponent") { setComponentID("toolUIComponent"); }

    // The empty-expression test keeps a layout that was set earlier, and stops later changes of
    // parent from applying the default again.
    void parentHierarchyChanged() override
    {
        SxComponent::parentHierarchyChanged();
        if (getParentComponent() != nullptr && getBoundsExpression().isEmpty())
            setBounds("0, 0, left + parent.width, top + parent.height");
    }
};

float distance(juce::Point<float> a, juce::Point<float> b)
{
    return a.getDistanceFrom(b);
}
} // namespace

SxTool::SxTool(const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& down)
    : juce::ImageButton(name), normalImage(normal), overImage(over), downImage(down)
{
    toolUIComponent = std::make_unique<ToolPanel>();
    applyButtonImages();
    // Clicks go to the component behind the button (the tool strip), which decides what they do.
    setInterceptsMouseClicks(false, false);
    addListener(this);
}

SxTool::~SxTool()
{
    primaryListener = nullptr;
    removeListener(this);
    // The view may already have moved on to another tool, so its pointer is cleared only while it
    // still names this one.
    if (document != nullptr && document->activeTool == this)
        document->activeTool = nullptr;
    ownedParts.clear();
}

void SxTool::applyButtonImages()
{
    // A transparent overlay leaves the images untinted. While active, the down image serves all
    // three states, so hovering does not change the look.
    const auto none = juce::Colours::transparentBlack;
    if (active)
        setImages(false, true, true, downImage, 1.0f, none, downImage, 1.0f, none, downImage, 1.0f, none, 0.0f);
    else
        setImages(false, true, true, normalImage, 1.0f, none, overImage, 1.0f, none, downImage, 1.0f, none, 0.0f);
}

void SxTool::setActive(bool shouldBeActive)
{
    // The old value is kept so that switching off a tool that was already off leaves the view's
    // activeTool alone. Listeners are called even when the flag does not change, and before
    // activeTool is cleared.
    const bool wasActive = active;
    active = shouldBeActive;
    if (primaryListener != nullptr)
        primaryListener->toolActiveChanged(this, active);
    if (secondaryListener != nullptr)
        secondaryListener->toolActiveChanged(this, active);
    applyButtonImages();
    if (document != nullptr && document->activeTool == this && wasActive && !active)
        document->activeTool = nullptr;
    if (!active && document != nullptr)
        document->setMouseCursor(juce::MouseCursor::NormalCursor);
}

void SxTool::updateToolControls()
{
    for (auto* child : toolUIComponent->getChildren())
        if (auto* updatable = dynamic_cast<SxUpdateComponent*>(child))
            updatable->update();
}

void SxTool::repaintDocument()
{
    if (document != nullptr)
        document->repaint();
}

void SxTool::buttonClicked(juce::Button*)
{
    // The flag is not touched here; the host receives null to switch off or this tool to switch
    // on.
    if (auto* host = SxAppHost::getInstance())
        host->setActiveTool(active ? nullptr : this);
}

int SxTool::touchCount() const
{
    return document != nullptr ? (int)document->getTouches().size() : 0;
}

void SxTool::canvasMouseDown(const juce::MouseEvent&)
{
    if (!onTouchPlatform() || document == nullptr)
        return;
    pinchCentreX = pinchCentreY = 0.0f;
    const auto touches = document->getTouches();
    if (touches.size() == 2)
    {
        const auto centre = (touches[0].position + touches[1].position) * 0.5f;
        pinchCentreX = centre.x;
        pinchCentreY = centre.y;
        // Measured from where the fingers landed, so any spread since then counts in the first
        // drag step.
        pinchDistance = distance(touches[0].mouseDownPosition, touches[1].mouseDownPosition);
    }
}

void SxTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (!onTouchPlatform() || document == nullptr)
        return;
    const auto touches = document->getTouches();
    // Both fingers send drags, but only the first one's drive a step, which reads both positions.
    if (touches.size() != 2 || e.source.getIndex() != 0 || (pinchCentreX == 0.0f && pinchCentreY == 0.0f))
        return;
    const float d = distance(touches[0].position, touches[1].position);
    // Without a usable starting distance this step only records one, which also avoids dividing by
    // zero.
    if (pinchDistance <= 0.0f)
    {
        pinchDistance = d;
        return;
    }
    // Each step scales the current zoom by the change since the last one: fingers going from 100
    // to 150 apart at zoom 1 give 1.5.
    const float z = d / pinchDistance * document->zoom;
    pinchDistance = d;
    const auto [imageW, imageH] = document->getImageSize();
    // Half the scale at which the whole picture fits: a view of 800 by 600 and a picture of 1600
    // by 600 give 0.5 * min(0.5, 1) = 0.25.
    const float minimum = 0.5f * std::min((float)document->getWidth() / imageW, (float)document->getHeight() / imageH);
    const float newZoom = z > 3.0f ? 3.0f : (minimum > z ? minimum : z);
    document->setZoomExact(newZoom);
    const float centreX = (float)(int)((touches[0].position.x + touches[1].position.x) / 2);
    const float centreY = (float)(int)((touches[0].position.y + touches[1].position.y) / 2);
    document->panBy(centreX - pinchCentreX, centreY - pinchCentreY);
    pinchCentreX = centreX;
    pinchCentreY = centreY;
}

void SxTool::canvasMouseUp(const juce::MouseEvent&)
{
    if (!onTouchPlatform())
        return;
    pinchCentreX = pinchCentreY = 0.0f;
    pinchDistance = 0.0f;
}

//==================================================================================================

SxPanTool::SxPanTool(const juce::String& name, const juce::Image& normal, const juce::Image& over,
                     const juce::Image& down)
    : SxTool(name, normal, over, down)
{
}

// Dereferences the document unchecked, so the caller must have tested it. A 1000 by 800 view and a
// 2000 by 1000 picture give min(0.425, 0.68) = 0.425.
float SxPanTool::fitZoom() const
{
    const auto [imageW, imageH] = document->getImageSize();
    return std::min((float)document->getWidth() * 0.85f / imageW, (float)document->getHeight() * 0.85f / imageH);
}

void SxPanTool::canvasMouseDown(const juce::MouseEvent& e)
{
    lastX = lastY = 0;
    if (document == nullptr)
        return;
    const auto touches = document->getTouches();
    if (touches.size() == 2)
    {
        lastX = (int)(touches[0].position.x + touches[1].position.x) / 2;
        lastY = (int)(touches[0].position.y + touches[1].position.y) / 2;
        pinchDistance = distance(touches[0].mouseDownPosition, touches[1].mouseDownPosition);
    }
    else if (panEnabled && touches.size() == 1)
    {
        lastX = (int)e.position.x;
        lastY = (int)e.position.y;
    }
}

void SxPanTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (document == nullptr)
        return;
    const bool lastSet = lastX != 0 && lastY != 0;
    const auto touches = document->getTouches();
    // Once past the threshold, dragging stays set, so moving back near the start still pans. The
    // last position is not updated before that: a press at 100 ignores 105, then pans by 10 at
    // 110.
    if (lastSet && panEnabled && ((float)e.getDistanceFromDragStart() > dragThreshold || dragging) &&
        touches.size() == 1)
    {
        dragging = true;
        document->panBy((float)((int)e.position.x - lastX), (float)((int)e.position.y - lastY));
        lastX = (int)e.position.x;
        lastY = (int)e.position.y;
        return;
    }
    if (lastSet && touches.size() == 2 && e.source.getIndex() == 0)
    {
        const float d = distance(touches[0].position, touches[1].position);
        if (pinchDistance > 0.0f)
        {
            const float newZoom = juce::jlimit(0.125f, 3.0f, d / pinchDistance * document->zoom);
            document->setZoomExact(newZoom);
        }
        pinchDistance = d;
        // The sum is truncated before halving, exactly as on the press, so both midpoints round
        // alike and their difference is pure movement.
        const int midX = (int)(touches[0].position.x + touches[1].position.x) / 2;
        const int midY = (int)(touches[0].position.y + touches[1].position.y) / 2;
        document->panBy((float)(midX - lastX), (float)(midY - lastY));
        lastX = midX;
        lastY = midY;
    }
}

void SxPanTool::canvasMouseUp(const juce::MouseEvent& e)
{
    if (document != nullptr && document->getDocumentImage() != nullptr)
    {
        // Must run before the resets below, since the single-click case reads the last position. A
        // double click at zoom 0.45 with a fit of 0.425 is within 0.1, so it animates to 0.85; at
        // zoom 1 it calls zoomToFit.
        const float fit = fitZoom();
        if (e.getNumberOfClicks() >= 2)
        {
            if (std::abs(document->zoom - fit) >= 0.1f)
                document->zoomToFit(true);
            else
                document->animateZoomTo(2.0f * fit, e.position.x, e.position.y, true);
        }
        else if (lastX != 0 && lastY != 0 && touchCount() == 1 && document->zoom <= fit)
            document->zoomToFit(true);
    }
    pinchDistance = 0.0f;
    dragging = false;
    lastX = lastY = 0;
}
