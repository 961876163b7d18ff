/*
 * Lets the user select, move, turn, scale and nudge placements that belong to an owner, and paints
 * their frames, handles and buttons. A press chooses dragMode and saves the starting state, each
 * drag step changes the placements in place according to that mode, and the release reports the
 * result to the owner and returns to idle. Placements are fetched from the owner at each event.
 * With two or more selected, groupPlacement stands for their common box and has to be refitted
 * when the selection changes. Geometry is kept in picture pixels, while handles and buttons are
 * hit in view pixels. Arrow keys follow the same pattern, with a timer as the release.
 */
#include "canvas/SxPlacementTool.h"

#include "canvas/GenericAppDocument.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

#include <algorithm>
#include <cmath>

namespace
{
using SxKitColours::handleGrey;

/** The item button icons, decoded on first use and kept. */
const juce::Image& itemButtonIcon(int index)
{
    // The order has to match the button indices of getButtonPosition: 0 close, 1 edit, 2 clone.
    static const juce::Image icons[3] = {getInterfaceArt("butn_close"), getInterfaceArt("butn_edit"),
                                         getInterfaceArt("butn_clone")};
    return icons[juce::jlimit(0, 2, index)];
}

void disc(juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour colour)
{
    g.setColour(colour);
    g.fillEllipse(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter);
}

/** Grey discs of 12 then white discs of 10 at the points. */
void handleDiscs(juce::Graphics& g, const std::vector<juce::Point<float>>& points)
{
    // Two passes keep the white centres on top where handles crowd together. The 12 and 10
    // diameters leave a grey rim one pixel wide.
    for (const auto& p : points)
        disc(g, p, 12, handleGrey);
    for (const auto& p : points)
        disc(g, p, 10, juce::Colours::white);
}

/** The outline through corners 0, 2, 3, 1. */
void outline(juce::Graphics& g, const juce::Point<float> (&c)[4], float thickness, juce::Colour colour)
{
    // Corners 0 and 1 are the left side and 2 and 3 the right side, top before bottom, so the
    // perimeter runs 0, 2, 3, 1. Numerical order would draw a diagonal.
    g.setColour(colour);
    g.drawLine({c[0], c[2]}, thickness);
    g.drawLine({c[2], c[3]}, thickness);
    g.drawLine({c[3], c[1]}, thickness);
    g.drawLine({c[1], c[0]}, thickness);
}

SxRect spanned(SxPoint a, SxPoint b)
{
    // Puts the two points in order, so a drag in any direction gives a proper rectangle: (80, 20)
    // and (30, 60) become left 30, top 20, right 80, bottom 60.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

SxRect grown(SxRect r, float m)
{
    r.expand(m);
    return r;
}

// An unset rectangle adds nothing, so callers can collect boxes into a fresh SxRect without
// checking each one.
void unite(SxRect& into, const SxRect& r)
{
    if (!r.isUnset())
        into.extendToIncludeRect(r.left, r.top, r.right, r.bottom);
}

/** Edge drag mode to the transform's handle number. */
int edgeHandleOf(int mode)
{
    // The right edge is the default, so call this only after isEdge has accepted the mode.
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

bool isCorner(int mode)
{
    return mode >= SxDragCorner0 && mode <= SxDragCorner3;
}

// A range test, as in isCorner: it relies on the right and bottom edge modes being numbered
// between the top and left ones.
bool isEdge(int mode)
{
    return mode >= SxDragEdgeTop && mode <= SxDragEdgeLeft;
}

juce::Point<float> midpoint(juce::Point<float> a, juce::Point<float> b)
{
    return (a + b) * 0.5f;
}

/** The index remembered by a click on empty canvas, shared by every placement tool. */
int rememberedIndex = 0;
// False until the first click on empty canvas, so the initial 0 is not mistaken for a remembered
// choice.
bool rememberedIndexSet = false;
} // namespace

float pointDistance(float x1, float y1, float x2, float y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

SxPlacementTool::SxPlacementTool(const juce::String& name, const juce::Image& normal, const juce::Image& over,
                                 const juce::Image& down)
    : SxTool(name, normal, over, down)
{
}

SxPlacementTool::~SxPlacementTool()
{
    // A nudge still waiting for its timer is dropped here, not reported to the owner.
    stopTimer(nudgeTimerId);
}

//==================================================================================================
// Helpers

SxPlacementList SxPlacementTool::placementList()
{
    // Without an owner the list is empty, so callers can loop over it without a null check.
    return callback != nullptr ? callback->getPlacements(this) : SxPlacementList();
}

juce::Point<float> SxPlacementTool::toView(float x, float y) const
{
    // Without a document, view and picture coordinates are taken as the same; toImage does
    // likewise.
    return document != nullptr ? document->imageToComponent(x, y) : juce::Point<float>(x, y);
}

SxPoint SxPlacementTool::toImage(juce::Point<float> viewPoint) const
{
    const auto p = document != nullptr ? document->componentToImage(viewPoint.x, viewPoint.y) : viewPoint;
    return {p.x, p.y};
}

float SxPlacementTool::viewZoom() const
{
    return document != nullptr ? document->zoom : 1.0f;
}

bool SxPlacementTool::inList(const SxPlacementList& list, const SxPlacement* p) const
{
    // Looks for the address only and does not read through it, so it can be asked about a
    // placement that may already have been deleted.
    return p != nullptr && list.contains(const_cast<SxPlacement*>(p));
}

bool SxPlacementTool::differs(const SxPlacement& a, const SxPlacement& b)
{
    // Exact comparison is intended: an untouched placement still holds the very values copied at
    // the press. The selection flag is left out, so merely selecting does not count as a change.
    return a.centreX != b.centreX || a.centreY != b.centreY || a.width != b.width || a.height != b.height ||
           a.orientation != b.orientation;
}

// Makes groupPlacement the upright box around the given placements. It discards any turn the box
// had, so calling it in the middle of a group drag would break the steps that follow.
void SxPlacementTool::fitGroupTo(const SxPlacementList& placements, bool selectAllCentre)
{
    SxRect bounds;
    for (auto* p : placements)
        if (p != nullptr)
        {
            const SxRect box = p->getBoundingBox();
            bounds.extendToIncludeRect(box.left, box.top, box.right, box.bottom);
        }
    // Edges are counted as inclusive pixels: left 10 and right 109 give a width of 100. The cast
    // drops any fraction.
    groupPlacement.width = (float)(int)(bounds.right - bounds.left + 1);
    groupPlacement.height = (float)(int)(bounds.bottom - bounds.top + 1);
    if (bounds.isUnset())
        groupPlacement.centreX = groupPlacement.centreY = 0.0f;
    else if (selectAllCentre)
    {
        // Half a pixel up and left of the ordinary centre: for edges 10 and 109 this gives 59,
        // where the other branch gives 59.5.
        groupPlacement.centreX = (bounds.left + bounds.right - 1) / 2;
        groupPlacement.centreY = (bounds.top + bounds.bottom - 1) / 2;
    }
    else
    {
        groupPlacement.centreX = (bounds.left + bounds.right) / 2;
        groupPlacement.centreY = (bounds.top + bounds.bottom) / 2;
    }
    groupPlacement.orientation = 0.0;
    groupPlacement.updateCorners();
}

void SxPlacementTool::repaintRegion(const SxRect& region)
{
    if (document == nullptr || region.isUnset())
        return;
    const SxRect r = document->imageRectToComponent(region);
    // The view rectangle is inclusive too, hence the added 1. Outlines and handles reach outside a
    // placement's box, so callers grow the region before passing it.
    document->repaint((int)r.left, (int)r.top, (int)(r.right - r.left + 1), (int)(r.bottom - r.top + 1));
}

void SxPlacementTool::renderNow(const SxRect& region, bool duringGesture)
{
    // Without an application host nothing is rendered and the call has no effect.
    if (auto* host = SxAppHost::getInstance())
        host->renderRegionNow(region, duringGesture);
}

// Call it after the change: p already holds the new position and `before` the old one. Delegates
// are asked in the order they were added, and the first to return true ends the round.
void SxPlacementTool::callPlacementMoved(SxPlacement* p, const SxPlacement& before)
{
    for (auto* d : dragDelegates)
        if (d->placementMoved(p, before))
            break;
}

void SxPlacementTool::callPlacementResized(SxPlacement* p, const SxPlacement& before)
{
    for (auto* d : dragDelegates)
        if (d->placementResized(p, before))
            break;
}

// `selected` and `before` run in parallel, entry i of one belonging to entry i of the other. As
// with single placements, the first delegate to return true stops the rest.
void SxPlacementTool::callGroup(bool resized, const SxPlacementList& selected, const std::vector<SxPlacement>& before,
                                const SxPlacement& groupBefore)
{
    for (auto* d : dragDelegates)
        if (resized ? d->groupResized(selected, before, &groupPlacement, groupBefore)
                    : d->groupMoved(selected, before, &groupPlacement, groupBefore))
            break;
}

//==================================================================================================
// Selection and geometry

void SxPlacementTool::fitGroupToSelection()
{
    // Refits the box and then renders the whole picture, whose last column and row are w - 1 and h
    // - 1. Use fitGroupTo directly where only the box is wanted.
    fitGroupTo(getSelectedPlacements());
    if (document != nullptr && document->getDocumentImage() != nullptr)
    {
        const auto [w, h] = document->getImageSize();
        renderNow({0, 0, w - 1, h - 1}, false);
    }
}

void SxPlacementTool::selectPlacement(SxPlacement* p, bool toggle)
{
    const SxPlacementList list = placementList();
    // The old group box is dropped first, so a null selection leaves none behind. That path
    // returns without touching currentIndex, which callers have to set to -1 themselves.
    groupPlacement = SxPlacement();
    if (p == nullptr)
    {
        for (auto* q : list)
            if (q != nullptr)
                q->isSelected = false;
        if (callback != nullptr)
            callback->selectionChanged(this, nullptr);
        return;
    }
    if (!toggle)
    {
        for (auto* q : list)
            if (q != nullptr)
            {
                q->updateCorners();
                q->isSelected = false;
            }
        p->isSelected = true;
    }
    else
        p->isSelected = !p->isSelected;
    // Stays -1 when p is not in the owner's list. After a toggle it points at p even if p has just
    // been deselected.
    currentIndex = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == p)
            currentIndex = i;
    fitGroupTo(getSelectedPlacements());
    // The owner is told about p whether the toggle selected or deselected it; p->isSelected tells
    // which.
    if (callback != nullptr)
        callback->selectionChanged(this, p);
}

SxPlacementList SxPlacementTool::getSelectedPlacements()
{
    // Keeps the order of the owner's list. The group edge drag pairs this result with
    // pressTransforms by index and depends on that order.
    SxPlacementList selected;
    for (auto* p : placementList())
        if (p != nullptr && p->isSelected)
            selected.add(p);
    return selected;
}

SxRect SxPlacementTool::getPlacementsBounds(const SxPlacementList& placements)
{
    SxRect bounds;
    for (auto* p : placements)
        if (p != nullptr)
        {
            const SxRect box = p->getBoundingBox();
            bounds.extendToIncludeRect(box.left, box.top, box.right, box.bottom);
        }
    // With nothing to bound, callers get the rectangle 0, 0, 0, 0 and can go on calculating with
    // it.
    return bounds.isUnset() ? SxRect(0, 0, 0, 0) : bounds;
}

// Places a button relative to the middle of the top edge, in view pixels, so spacing does not
// change with zoom and turns with the item. For an upright item with its top edge from (100, 50)
// to (200, 50), close is at (174, 50), edit at (126, 50) and clone at (150, 74). If only one
// button is enabled, close moves outside to (150, 26).
SxPoint SxPlacementTool::getButtonPosition(SxPlacement* p, int index)
{
    p->updateCorners();
    const auto c0 = toView(p->c0), c2 = toView(p->c2), c3 = toView(p->c3);
    const auto m = midpoint(c0, c2);
    const auto unit = [](juce::Point<float> d)
    {
        const float length = d.getDistanceFromOrigin();
        // An item with no width or height has no direction along that side. The zero vector then
        // leaves the button at the edge's middle and avoids a division by zero.
        return length > 0 ? d / length : juce::Point<float>();
    };
    const auto u = unit(c2 - c0), v = unit(c3 - c2);
    const int shown = (int)showCloseButton + (int)showEditButton + (int)showCloneButton;
    juce::Point<float> at = m;
    switch (index)
    {
    case 0:
        at = shown == 1 ? m - v * 24.0f : m + u * 24.0f;
        break;
    case 1:
        at = m - u * 24.0f;
        break;
    case 2:
        at = m + v * 24.0f;
        break;
    default:
        break;
    }
    return {at.x, at.y};
}

// Decides whether a press may start a rubber band. Handles are measured from lastPointer and
// bodies from imagePoint, so lastPointer has to be set to the same press beforehand.
bool SxPlacementTool::isOverPlacementOrHandle(SxPoint imagePoint)
{
    const SxPlacementList list = placementList();
    for (auto* p : list)
        if (p != nullptr && p->containsPoint(imagePoint))
            return true;
    const juce::Point<float> pointer(lastPointer.x, lastPointer.y);
    const auto near = [&](juce::Point<float> q) { return pointer.getDistanceFrom(q) < nearDistance; };
    const auto nearPoint = [&](SxPoint q) { return near({q.x, q.y}); };
    const SxPlacementList selected = getSelectedPlacements();
    // With several selected only the common box has handles, so the handles of single members are
    // not considered.
    if (selected.size() >= 2)
    {
        groupPlacement.updateCorners();
        const auto g0 = toView(groupPlacement.c0), g1 = toView(groupPlacement.c1), g2 = toView(groupPlacement.c2),
                   g3 = toView(groupPlacement.c3);
        if (nearPoint(getButtonPosition(&groupPlacement, 0)) || near(g0) || near(g1) || near(g2) || near(g3) ||
            groupPlacement.containsPoint(imagePoint))
            return true;
        if (groupAsFrame &&
            (near(midpoint(g0, g2)) || near(midpoint(g1, g3)) || near(midpoint(g0, g1)) || near(midpoint(g2, g3))))
            return true;
        return false;
    }
    if (selected.size() == 1)
    {
        SxPlacement* s = selected[0];
        s->updateCorners();
        const auto c0 = toView(s->c0), c1 = toView(s->c1), c2 = toView(s->c2), c3 = toView(s->c3);
        if (near(c0) || near(c1) || near(c2) || near(c3))
            return true;
        if (edgeHandlesEnabled &&
            (near(midpoint(c0, c2)) || near(midpoint(c1, c3)) || near(midpoint(c0, c1)) || near(midpoint(c2, c3))))
            return true;
        if ((showCloseButton && nearPoint(getButtonPosition(s, 0))) ||
            (showEditButton && nearPoint(getButtonPosition(s, 1))) ||
            (showCloneButton && nearPoint(getButtonPosition(s, 2))))
            return true;
        return s->containsPoint(imagePoint);
    }
    return false;
}

void SxPlacementTool::addDragDelegate(SxPlacementDragDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    dragDelegates.add(delegate);
    // The delegate keeps one back pointer, so adding it to a second tool redirects it there.
    delegate->tool = this;
}

void SxPlacementTool::setActive(bool shouldBeActive)
{
    SxTool::setActive(shouldBeActive);
    // Placements or their selection may have changed while the tool was inactive, so the group box
    // is measured again.
    if (shouldBeActive)
        fitGroupTo(getSelectedPlacements());
}

//==================================================================================================
// Painting

void SxPlacementTool::paintHandles(juce::Graphics& g, float, float, float, float, SxPlacement* p, bool showHandles,
                                   float alpha)
{
    // Unselected placements get no frame. paintOverlay marks groupPlacement as selected for this
    // reason.
    if (p == nullptr || !p->isSelected)
        return;
    p->updateCorners();
    const juce::Point<float> c[4] = {toView(p->c0), toView(p->c1), toView(p->c2), toView(p->c3)};
    // The wider dark line beneath the white one keeps the frame visible on light and dark pictures
    // alike. At alpha 0.65 the white line gets an alpha of 165.
    outline(g, c, 3.0f, juce::Colour((juce::uint8)0, 0, 0, (juce::uint8)(int)(alpha * 100)));
    outline(g, c, 2.0f, juce::Colour((juce::uint8)255, 255, 255, (juce::uint8)(int)(alpha * 255)));
    if (!showHandles)
        return;
    handleDiscs(g, {c[0], c[2], c[1], c[3], toView(p->centreX, p->centreY)});
    paintEdgeHandles(g, 0, 0, 0, 0, p);
}

void SxPlacementTool::paintEdgeHandles(juce::Graphics& g, float, float, float, float, SxPlacement* p)
{
    if (!edgeHandlesEnabled || p == nullptr)
        return;
    const auto c0 = toView(p->c0), c1 = toView(p->c1), c2 = toView(p->c2), c3 = toView(p->c3);
    handleDiscs(g, {midpoint(c0, c2), midpoint(c1, c3), midpoint(c0, c1), midpoint(c2, c3)});
}

void SxPlacementTool::paintRotateHandle(juce::Graphics& g, float, float, float, float, SxPlacement* p)
{
    if (p == nullptr)
        return;
    // Orientation is measured from straight down, the same way as atan2(dx, dy) in the drags: 0
    // points down and a quarter turn points right.
    const float s = (float)std::sin(p->orientation), c = (float)std::cos(p->orientation);
    // Half the height in view pixels plus 25 puts the handle beyond the bottom edge. A height of
    // 200 at zoom 0.5 gives 75 pixels from the centre.
    const float d = viewZoom() * p->height * 0.5f + 25.0f;
    const float length = std::sqrt(s * s + c * c);
    const auto centre = toView(p->centreX, p->centreY);
    const juce::Point<float> handle = centre + juce::Point<float>(s, c) * (d / length);
    g.setColour(juce::Colours::white);
    g.drawLine({centre, handle}, 2.0f);
    disc(g, handle, 12, handleGrey);
    disc(g, handle, 10, juce::Colours::white);
}

void SxPlacementTool::paintItemButtons(juce::Graphics& g, float, float, float, float, SxPlacement* p)
{
    if (p == nullptr)
        return;
    // Edit and clone act on one placement, so a group shows at most the close button.
    const bool single = getSelectedPlacements().size() == 1;
    const bool shown[3] = {showCloseButton, showEditButton && single, showCloneButton && single};
    g.setOpacity(1.0f);
    for (int index = 0; index < 3; ++index)
    {
        const juce::Image& icon = itemButtonIcon(index);
        if (!shown[index] || !icon.isValid())
            continue;
        const SxPoint at = getButtonPosition(p, index);
        // 11 pixels on each side of the centre pixel make the 23 x 23 icon. The corner is cut to
        // whole pixels, which keeps the icon from being blurred by a fractional position.
        g.drawImage(icon, (float)(int)(at.x - 11), (float)(int)(at.y - 11), 23, 23, 0, 0, icon.getWidth(),
                    icon.getHeight());
    }
}

// The plain form of the group box: unlike paintHandles it has no edge handles and does not look at
// the selected flag.
void SxPlacementTool::paintGroupBox(juce::Graphics& g)
{
    groupPlacement.updateCorners();
    const juce::Point<float> c[4] = {toView(groupPlacement.c0), toView(groupPlacement.c1), toView(groupPlacement.c2),
                                     toView(groupPlacement.c3)};
    outline(g, c, 3.0f, juce::Colour((juce::uint8)40, 40, 40, (juce::uint8)100));
    outline(g, c, 1.0f, juce::Colour((juce::uint8)255, 255, 255, (juce::uint8)225));
    handleDiscs(g, {c[0], c[2], c[1], c[3], toView(groupPlacement.centreX, groupPlacement.centreY)});
}

void SxPlacementTool::paintRubberBand(juce::Graphics& g)
{
    const SxRect band = spanned(rubberBandAnchor, rubberBandCorner);
    const auto a = toView(band.left, band.top), b = toView(band.right, band.bottom);
    float left = a.x, top = a.y, right = b.x, bottom = b.y;
    // Captures the four edges by reference, so each call returns the box as grown so far: edges 10
    // and 50 give a width of 41, then 9 and 51 give 43. This nests the dark, white and dark lines.
    const auto rectangle = [&]
    { return juce::Rectangle<float>(left, top, (float)(int)(right - left + 1), (float)(int)(bottom - top + 1)); };
    g.setColour(juce::Colour((juce::uint8)255, 255, 255, (juce::uint8)85));
    g.fillRect(rectangle());
    g.setColour(juce::Colour((juce::uint8)0, 0, 0, (juce::uint8)55));
    g.drawRect(rectangle(), 1.0f);
    left -= 1, top -= 1, right += 1, bottom += 1;
    g.setColour(juce::Colours::white);
    g.drawRect(rectangle(), 1.0f);
    left -= 1, top -= 1, right += 1, bottom += 1;
    g.setColour(juce::Colour((juce::uint8)0, 0, 0, (juce::uint8)55));
    g.drawRect(rectangle(), 1.0f);
}

void SxPlacementTool::paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom)
{
    const SxPlacementList list = placementList();
    // An empty list ends painting here, so the owner's overlay is not called either.
    if (list.isEmpty())
        return;
    const SxPlacementList selected = getSelectedPlacements();
    if (selected.size() <= 1)
    {
        for (auto* p : selected)
        {
            paintHandles(g, left, top, right, bottom, p, true, 1.0f);
            paintItemButtons(g, left, top, right, bottom, p);
        }
    }
    else
    {
        // Member frames are fainter and have no handles, because the handles of a group sit on its
        // common box.
        if (showMemberFrames)
            for (auto* p : selected)
                paintHandles(g, left, top, right, bottom, p, false, 0.65f);
        if (!groupAsFrame)
            paintGroupBox(g);
        else
        {
            groupPlacement.isSelected = true;
            paintHandles(g, left, top, right, bottom, &groupPlacement, true, 1.0f);
        }
        paintItemButtons(g, left, top, right, bottom, &groupPlacement);
    }
    if (hoverOutlineEnabled)
        for (auto* p : list)
        {
            if (p == nullptr)
                continue;
            // Corners are refreshed for each placement, as the outline is built from the stored
            // corners and not from centre and size.
            p->updateCorners();
            if (!p->isSelected && p == hovered)
            {
                const juce::Point<float> c[4] = {toView(p->c0), toView(p->c1), toView(p->c2), toView(p->c3)};
                outline(g, c, 1.1f, juce::Colour((juce::uint8)255, 255, 255, (juce::uint8)150));
            }
        }
    if (dragMode == SxDragRubberBand)
        paintRubberBand(g);
    if (callback != nullptr)
        callback->paintPlacementOverlay(this, g, document);
}

//==================================================================================================
// Pointer gestures

bool SxPlacementTool::singleTouchPress(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    if (touches == 1 && !touchGestureActive)
        return true;
    if (touches == 2)
    {
        touchGestureActive = true;
        SxTool::canvasMouseDown(e);
    }
    return false;
}

bool SxPlacementTool::singleTouchDrag(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    if (touches == 1 && !touchGestureActive)
        return true;
    if (touches == 2)
        SxTool::canvasMouseDrag(e);
    return false;
}

bool SxPlacementTool::noTouchRelease(const juce::MouseEvent& e)
{
    const int touches = touchCount();
    // Has to be read before the flag is cleared below. Otherwise the last finger of a two-finger
    // gesture would count as an ordinary release and commit something.
    const bool run = touches == 0 && !touchGestureActive;
    if (touches == 1)
        SxTool::canvasMouseUp(e);
    if (touches == 0)
        touchGestureActive = false;
    return run;
}

void SxPlacementTool::canvasMouseDown(const juce::MouseEvent& e)
{
    if (document == nullptr || !singleTouchPress(e))
        return;
    dragMode = SxDragIdle;
    const SxPlacementList list = placementList();
    const auto position = e.getPosition().toFloat();
    // Set before any hit test, since isOverPlacementOrHandle, pressSingle and pressGroup measure
    // handles from lastPointer.
    lastPointer = {position.x, position.y};
    const SxPoint p0 = toImage(position);
    pressImagePoint = p0;

    if (rubberBandEnabled && !isOverPlacementOrHandle(p0))
    {
        rubberBandAnchor = rubberBandCorner = p0;
        dragMode = SxDragRubberBand;
        return;
    }

    const bool ctrl = e.mods.isCommandDown();
    const int selectedCount = getSelectedPlacements().size();
    // With the command key one selected placement is enough, because the click may add a second.
    // Without it a single selection goes to pressSingle, where its own handles can be grabbed.
    const bool groupPress = multiSelectEnabled && ((!ctrl && selectedCount >= 2) || (ctrl && selectedCount >= 1));
    if (groupPress)
        pressGroup(list, p0, e);
    else
    {
        bool done = false;
        // Handles of selected placements come before other bodies, so a corner lying over another
        // placement can still be grabbed.
        pressSingle(list, p0, e, done);
        if (!done)
        {
            // Nothing of a selected placement was hit: the press only selects.
            dragMode = SxDragIdle;
            bool selected = false;
            // Runs from the end of the list, so of several placements under the pointer the last
            // one wins.
            for (int i = list.size(); --i >= 0;)
            {
                SxPlacement* p = list[i];
                if (p != nullptr && p->containsPoint(p0))
                {
                    selectPlacement(p, false);
                    // The copies match the placement exactly, so the release finds no difference
                    // and reports no change for a press that only selected.
                    itemAtPress = itemPrevious = *p;
                    repaintDocument();
                    selected = true;
                    break;
                }
            }
            if (!selected && clickOutsideDeselects)
            {
                if (!rememberedIndexSet)
                {
                    rememberedIndex = currentIndex;
                    rememberedIndexSet = true;
                }
                // Clicks on empty canvas alternate between deselecting and restoring. With index 2
                // selected, the first click stores 2 and deselects, and the next one selects 2
                // again.
                if (currentIndex >= 0)
                {
                    rememberedIndex = currentIndex;
                    selectPlacement(nullptr, false);
                    currentIndex = -1;
                }
                else if (!list.isEmpty())
                {
                    // The remembered index is shared between tools and may come from a longer
                    // list, so an index out of range falls back to 0.
                    currentIndex = juce::isPositiveAndBelow(rememberedIndex, list.size()) ? rememberedIndex : 0;
                    if (list[currentIndex] != nullptr)
                        selectPlacement(list[currentIndex], false);
                }
                repaintDocument();
            }
        }
    }

    // The state at the press, in selection order. Group edge drags start from these copies at each
    // step.
    pressTransforms.clear();
    for (auto* p : getSelectedPlacements())
        pressTransforms.push_back(*p);
}

// Tests the selected placements from the end of the list and stops at the first whose handle,
// button or body is hit. Only then are `done` and currentIndex set; otherwise the caller treats
// the press as a plain selecting click.
void SxPlacementTool::pressSingle(const SxPlacementList& list, SxPoint p0, const juce::MouseEvent& e, bool& done)
{
    const juce::Point<float> pointer(lastPointer.x, lastPointer.y);
    const auto distanceTo = [&](juce::Point<float> q) { return pointer.getDistanceFrom(q); };
    const auto near = [&](juce::Point<float> q) { return distanceTo(q) < nearDistance; };
    for (int i = list.size(); --i >= 0;)
    {
        SxPlacement* p = list[i];
        if (p == nullptr)
            continue;
        p->updateCorners();
        if (!p->isSelected)
            continue;
        itemAtPress = *p;
        itemPrevious = itemAtPress;
        const auto centre = toView(p->centreX, p->centreY);
        const auto c0 = toView(p->c0), c1 = toView(p->c1), c2 = toView(p->c2), c3 = toView(p->c3);
        const SxPoint b0 = getButtonPosition(p, 0), b1 = getButtonPosition(p, 1), b2 = getButtonPosition(p, 2);
        const juce::Point<float> button0(b0.x, b0.y), button1(b1.x, b1.y), button2(b2.x, b2.y);

        int mode = SxDragIdle;
        // The order settles overlaps on small items. The centre comes first so that they can still
        // be moved, and close is tested with a tight 7.5 pixels before the corners and with the
        // full radius after them. The body comes last, because it lies under most of the handles.
        if (near(centre))
            mode = SxDragMove;
        else if (showCloseButton && distanceTo(button0) < 7.5f)
            mode = SxDragCloseButton;
        else if (near(c0))
            mode = SxDragCorner0;
        else if (near(c2))
            mode = SxDragCorner2;
        else if (near(c3))
            mode = SxDragCorner3;
        else if (near(c1))
            mode = SxDragCorner1;
        else if (edgeHandlesEnabled && near(midpoint(c0, c2)))
            mode = SxDragEdgeTop;
        else if (edgeHandlesEnabled && near(midpoint(c1, c3)))
            mode = SxDragEdgeBottom;
        else if (edgeHandlesEnabled && near(midpoint(c0, c1)))
            mode = SxDragEdgeLeft;
        else if (edgeHandlesEnabled && near(midpoint(c2, c3)))
            mode = SxDragEdgeRight;
        else if (showCloseButton && near(button0))
            mode = SxDragCloseButton;
        else if (showEditButton && near(button1))
            mode = SxDragEditButton;
        else if (showCloneButton && near(button2))
            mode = SxDragCloneButton;
        else if (p->containsPoint(toImage(pointer)))
            mode = SxDragMove;
        dragMode = mode;

        pressOrientation = (float)p->orientation;
        // Taken in view pixels, while the drag measures its angle in picture pixels. The two agree
        // as long as the view scales both axes alike.
        pressAngle = std::atan2(pointer.x - centre.x, pointer.y - centre.y);
        const SxPoint atPointer = toImage(pointer);
        // Keeps the grabbed spot under the pointer. A centre at (100, 100) grabbed at (110, 95)
        // gives (-10, 5), so a pointer at (130, 95) puts the centre at (120, 100) with no jump at
        // the start.
        moveOffset = {p->centreX - atPointer.x, p->centreY - atPointer.y};
        lastRadius = pointDistance(p0.x, p0.y, p->centreX, p->centreY);
        if (dragMode != SxDragIdle)
        {
            currentIndex = i;
            done = true;
            return;
        }
    }
    juce::ignoreUnused(e);
}

void SxPlacementTool::pressGroup(const SxPlacementList& list, SxPoint p0, const juce::MouseEvent& e)
{
    const bool ctrl = e.mods.isCommandDown();
    // With the command key the group's handles are ignored. A press on a selected member removes
    // it from the selection, and a press elsewhere may add the placement found there.
    if (ctrl)
    {
        for (auto* p : getSelectedPlacements())
            if (p->containsPoint(p0))
            {
                selectPlacement(p, true);
                dragMode = SxDragIdle;
                return;
            }
        clickOnItems(list, p0, ctrl);
        return;
    }

    // Two copies with different lives: groupAtPress stays fixed for the final comparison and the
    // edge drags, while groupPrevious moves on with each drag step.
    groupAtPress = groupPlacement;
    groupAtPress.updateCorners();
    groupPrevious = groupAtPress;
    groupPlacement.updateCorners();
    const juce::Point<float> pointer(lastPointer.x, lastPointer.y);
    const auto distanceTo = [&](juce::Point<float> q) { return pointer.getDistanceFrom(q); };
    const auto near = [&](juce::Point<float> q) { return distanceTo(q) < nearDistance; };
    const juce::Point<float> corners[4] = {toView(groupPlacement.c0), toView(groupPlacement.c1),
                                           toView(groupPlacement.c2), toView(groupPlacement.c3)};
    const auto centre = toView(groupPlacement.centreX, groupPlacement.centreY);
    const auto top = midpoint(corners[0], corners[2]), bottom = midpoint(corners[1], corners[3]);
    const auto left = midpoint(corners[0], corners[1]), right = midpoint(corners[2], corners[3]);
    const SxPoint b = getButtonPosition(&groupPlacement, 0);
    const juce::Point<float> button0(b.x, b.y);
    const bool anyCorner = near(corners[0]) || near(corners[1]) || near(corners[2]) || near(corners[3]);
    const bool inside = groupPlacement.containsPoint(p0);
    const bool anyEdge = near(top) || near(bottom) || near(left) || near(right);
    // A press clear of the box and its handles is treated as a click on whatever placement lies
    // there.
    if (!near(button0) && !anyCorner && !inside && !anyEdge)
    {
        clickOnItems(list, p0, ctrl);
        return;
    }

    // Only a starting value: a corner must also be near to win, so distances beyond 5000 make no
    // difference.
    float m = 5000.0f;
    for (const auto& c : corners)
        m = std::min(m, distanceTo(c));
    // In a small box the centre competes with the corners, so a press inside can still move it.
    if (corners[0].getDistanceFrom(corners[3]) < 50.0f)
        m = std::min(m, distanceTo(centre));
    // Exact equality works because m was taken from these same distances. If a corner is 9 away
    // and the centre of a small box 4, m is 4, no corner wins and the press goes on to the move
    // test.
    const auto cornerWins = [&](int index) { return near(corners[index]) && m == distanceTo(corners[index]); };

    if (distanceTo(button0) < 7.0f)
        dragMode = SxDragCloseButton;
    else if (cornerWins(0) || cornerWins(1) || cornerWins(2) || cornerWins(3))
    {
        // Both the press and the drag of a group use picture pixels for angle and radius.
        pressAngle = std::atan2(p0.x - groupPlacement.centreX, p0.y - groupPlacement.centreY);
        lastRadius = pointDistance(p0.x, p0.y, groupPlacement.centreX, groupPlacement.centreY);
        pressOrientation = (float)groupPlacement.orientation;
        // Corners in the order 0, 2, 3, 1; the first that is near.
        dragMode = near(corners[0])   ? SxDragCorner0
                   : near(corners[2]) ? SxDragCorner2
                   : near(corners[3]) ? SxDragCorner3
                                      : SxDragCorner1;
    }
    else if (edgeHandlesEnabled && groupAsFrame && near(top))
        dragMode = SxDragEdgeTop;
    else if (edgeHandlesEnabled && groupAsFrame && near(bottom))
        dragMode = SxDragEdgeBottom;
    else if (edgeHandlesEnabled && groupAsFrame && near(left))
        dragMode = SxDragEdgeLeft;
    else if (edgeHandlesEnabled && groupAsFrame && near(right))
        dragMode = SxDragEdgeRight;
    else if (near(button0))
        dragMode = SxDragCloseButton;
    else if (inside)
    {
        // A group move works in steps from this point, which each step then replaces.
        pressImagePoint = p0;
        dragMode = SxDragMove;
    }
    else
    {
        // Reached, for example, near an edge middle outside the box when edge handles are off.
        dragMode = SxDragIdle;
        clickOnItems(list, p0, ctrl);
    }
}

void SxPlacementTool::clickOnItems(const SxPlacementList& list, SxPoint p0, bool ctrl)
{
    dragMode = SxDragIdle;
    for (int i = list.size(); --i >= 0;)
        if (list[i] != nullptr && list[i]->containsPoint(p0))
        {
            selectPlacement(list[i], ctrl);
            repaintDocument();
            return;
        }
    // With the command key a click on empty canvas keeps the selection, so a missed click while
    // adding members does not lose it.
    if (!ctrl && clickOutsideDeselects)
    {
        selectPlacement(nullptr, false);
        currentIndex = -1;
        repaintDocument();
    }
}

void SxPlacementTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (document == nullptr || !singleTouchDrag(e))
        return;
    const SxPoint p = toImage(e.getPosition().toFloat());
    const SxPlacementList selected = getSelectedPlacements();
    const float zoom = viewZoom();
    if (dragMode == SxDragRubberBand)
    {
        // Covers the band before and after the move, as the old outline has to be erased as well.
        // Dividing by zoom keeps the margin at 50 view pixels: at zoom 0.5 that is 100 picture
        // pixels.
        SxRect region = grown(spanned(rubberBandAnchor, rubberBandCorner), 50 / zoom);
        rubberBandCorner = p;
        unite(region, grown(spanned(rubberBandAnchor, rubberBandCorner), 50 / zoom));
        repaintRegion(region);
        return;
    }
    if (selected.size() == 1)
        dragSingle(placementList(), p, e);
    else if (selected.size() >= 2)
        dragGroup(selected, p, e);
}

void SxPlacementTool::dragSingle(const SxPlacementList& list, SxPoint p, const juce::MouseEvent& e)
{
    if (currentIndex == -1)
        return;
    if (dragMode == SxDragIdle || dragMode == SxDragSticker)
    {
        repaintDocument();
        return;
    }
    // The selected placement is looked up again at each step, because the owner's list may have
    // changed order since the press.
    int index = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i] != nullptr && list[i]->isSelected)
            index = i;
    if (index < 0)
        return;
    currentIndex = index;
    SxPlacement* q = list[index];
    q->updateCorners();
    // Taken before the change, so the area the placement leaves is redrawn too.
    const SxRect oldBox = q->getBoundingBox();
    const float zoom = viewZoom();
    const bool shift = e.mods.isShiftDown();

    if (isCorner(dragMode))
    {
        const float angle = std::atan2(p.x - q->centreX, p.y - q->centreY);
        // Always counted from the press, so rounding does not build up over many steps. Pressed at
        // angle 0.2 with orientation 1.0 and now at 0.5, the result is 1.3.
        const float orientation = pressOrientation - (pressAngle - angle);
        const float r = pointDistance(p.x, p.y, q->centreX, q->centreY);
        // Size grows by the step since the last event: from radius 100 to 120 the ratio is 1.2 and
        // a width of 200 becomes 240. A last radius of zero gives no ratio, so the size is kept
        // for that step.
        float ratio = lastRadius > 0.0f ? r / lastRadius : 1.0f;
        lastRadius = r;
        // Not below three times the handle radius on screen.
        const int s = (int)(nearDistance / zoom);
        // Growing is still allowed below the limit, so a placement that is already tiny can be
        // enlarged. If s is 12, a step that would bring the larger side under 36 picture pixels is
        // skipped.
        if (3.0f * (float)s > std::max(q->width, q->height) * ratio && ratio < 1.0f)
            ratio = 1.0f;
        const SxPlacement before = *q;
        // Shift holds the size, so the corner only turns the placement.
        if (!shift)
        {
            q->width *= ratio;
            q->height *= ratio;
        }
        q->orientation = orientation;
        callPlacementResized(q, before);
        lastRadius = r;
        q->updateCorners();
    }
    else if (isEdge(dragMode))
    {
        const SxPlacement before = *q;
        // Without an owner to give a minimum, an edge cannot be asked to go below 50 x 50 picture
        // pixels.
        const SxPoint minimum = callback != nullptr ? callback->getMinimumSize() : SxPoint(50.0f, 50.0f);
        q->dragHandle(edgeHandleOf(dragMode), p.x, p.y, shift, false, minimum.x, minimum.y);
        callPlacementResized(q, before);
    }
    else if (dragMode == SxDragMove)
    {
        const SxPlacement before = *q;
        q->centreX = p.x + moveOffset.x;
        q->centreY = p.y + moveOffset.y;
        callPlacementMoved(q, before);
    }
    q->updateCorners();
    // A press on a button changes no geometry while dragging; its action waits for the release.
    if (dragMode == SxDragEditButton || dragMode == SxDragCloseButton || dragMode == SxDragCloneButton)
        return;

    SxRect dirty = q->getBoundingBox();
    unite(dirty, oldBox);
    dirty = grown(dirty, 50 / zoom);
    // During the drag the owner gets the state of the previous step. The final report in
    // canvasMouseUp passes the state at the press instead, so the whole gesture can be taken as
    // one change.
    if (callback != nullptr)
        callback->placementChanged(this, q, itemPrevious, false);
    itemPrevious = *q;
    // The render is optional, but the repaint always follows, because the frame and handles on the
    // view have moved as well.
    if (callback == nullptr || callback->shouldRenderWhileDragging(this))
        renderNow(dirty, true);
    repaintRegion(dirty);
}

void SxPlacementTool::dragGroup(const SxPlacementList& selected, SxPoint p, const juce::MouseEvent& e)
{
    const float zoom = viewZoom();
    const bool shift = e.mods.isShiftDown();
    groupPlacement.updateCorners();
    // The old extent includes members as well as the box, since a member may reach outside the box
    // once the group has been turned.
    SxRect oldDirty = groupPlacement.getBoundingBox();
    std::vector<SxPlacement> befores;
    for (auto* q : selected)
    {
        unite(oldDirty, q->getBoundingBox());
        befores.push_back(*q);
    }
    const SxPlacement groupBefore = groupPlacement;

    if (dragMode == SxDragMove)
    {
        // The distance since the last step is added to members and box alike, so their relative
        // places do not change. pressImagePoint has to be moved on afterwards, or the next step
        // would add the same distance again.
        const float dx = p.x - pressImagePoint.x, dy = p.y - pressImagePoint.y;
        for (auto* q : selected)
        {
            q->centreX += dx;
            q->centreY += dy;
            q->updateCorners();
        }
        groupPlacement.centreX += dx;
        groupPlacement.centreY += dy;
        groupPlacement.updateCorners();
        callGroup(false, selected, befores, groupBefore);
        pressImagePoint = p;
    }
    else if (isCorner(dragMode))
    {
        const float angle = std::atan2(p.x - groupPlacement.centreX, p.y - groupPlacement.centreY);
        const float orientation = pressOrientation - (pressAngle - angle);
        const float r = pointDistance(p.x, p.y, groupPlacement.centreX, groupPlacement.centreY);
        float ratio = lastRadius > 0.0f ? r / lastRadius : 1.0f;
        const int s = (int)(nearDistance / zoom);
        // The same limit as for a single placement, applied to the box: below it the ratio is
        // raised to at least 1.
        if (3.0f * (float)s > std::max(groupPlacement.width, groupPlacement.height) * ratio)
            ratio = std::max(1.0f, ratio);
        if (!shift)
        {
            groupPlacement.width *= ratio;
            groupPlacement.height *= ratio;
        }
        groupPlacement.orientation = orientation;
        lastRadius = r;
        groupPlacement.updateCorners();
        groupPrevious.updateCorners();
        // Members get only the turn since the previous step, because their orientation already
        // contains the earlier ones.
        const double turn = groupPlacement.orientation - groupPrevious.orientation;
        for (auto* q : selected)
        {
            q->orientation += turn;
            if (!shift)
            {
                q->width *= ratio;
                q->height *= ratio;
            }
            // The centre is expressed within the old box and read back from the new one, so it
            // follows both the turn and the scaling. If an upright box grows from 200 to 240 about
            // its centre, a member 50 to the right of that centre ends up 60 to the right. Both
            // boxes need current corners.
            float u = q->centreX, v = q->centreY;
            groupPrevious.canvasToUnit(u, v);
            groupPlacement.unitToCanvas(u, v);
            q->centreX = u;
            q->centreY = v;
            q->updateCorners();
        }
        callGroup(true, selected, befores, groupBefore);
    }
    else if (isEdge(dragMode))
    {
        const SxPoint minimum = callback != nullptr ? callback->getMinimumSize() : SxPoint(50.0f, 50.0f);
        groupPlacement.dragHandle(edgeHandleOf(dragMode), p.x, p.y, shift, false, minimum.x, minimum.y);
        groupPlacement.updateCorners();
        groupPrevious.updateCorners();
        groupAtPress.updateCorners();
        // The selection could have changed size since the press; the smaller count keeps both
        // indices in range.
        const int count = std::min((int)pressTransforms.size(), selected.size());
        for (int i = 0; i < count; ++i)
        {
            // Each step starts from the press state and maps from groupAtPress to the present box.
            // Applying uneven stretches one after another to turned members would pile up errors.
            SxTransform refitted = pressTransforms[(size_t)i];
            refitted.updateCorners();
            refitted.remapThrough(groupPlacement, groupAtPress);
            SxPlacement* q = selected[i];
            // Only geometry is copied back, so the member keeps its selected flag and anything
            // else it carries.
            q->centreX = refitted.centreX;
            q->centreY = refitted.centreY;
            q->width = refitted.width;
            q->height = refitted.height;
            q->orientation = refitted.orientation;
            q->updateCorners();
        }
        callGroup(true, selected, befores, groupBefore);
    }

    SxRect dirty = groupPlacement.getBoundingBox();
    for (auto* q : selected)
        unite(dirty, q->getBoundingBox());
    unite(dirty, oldDirty);
    // Wider than the 50 used for one placement.
    dirty = grown(dirty, 95 / zoom);
    // Group steps go to the delegates only. The owner's placementChanged is first called at the
    // release.
    if (callback != nullptr && !callback->shouldRenderWhileDragging(this))
        repaintRegion(dirty);
    else
        renderNow(dirty, true);
    // Must come last, since the next corner step measures its turn and maps the members from this
    // box.
    groupPrevious = groupPlacement;
}

void SxPlacementTool::canvasMouseUp(const juce::MouseEvent& e)
{
    if (!noTouchRelease(e) || document == nullptr)
    {
        // Fingers still down, or the end of a two-finger gesture, cancel the drag mode without a
        // final report.
        dragMode = SxDragIdle;
        return;
    }
    const SxPlacementList list = placementList();
    const SxPlacementList selected = getSelectedPlacements();
    if (dragMode == SxDragIdle || dragMode == SxDragSticker)
        repaintDocument();
    else if (dragMode == SxDragRubberBand)
    {
        const SxRect band = spanned(rubberBandAnchor, rubberBandCorner);
        const bool ctrl = e.mods.isCommandDown();
        for (auto* p : list)
        {
            if (p == nullptr)
                continue;
            p->updateCorners();
            // Touching the band is enough to be selected. The command key adds to the earlier
            // selection; without it, placements outside the band are deselected.
            if (p->intersectsRect(band))
                p->isSelected = true;
            else if (!ctrl)
                p->isSelected = false;
        }
        const SxPlacementList now = getSelectedPlacements();
        fitGroupTo(now);
        // The owner gets a placement only if exactly one is selected; null covers both none and
        // several.
        if (callback != nullptr)
            callback->selectionChanged(this, now.size() == 1 ? now[0] : nullptr);
        repaintDocument();
    }
    else if (selected.size() >= 2)
    {
        repaintDocument();
        if (dragMode == SxDragCloseButton)
        {
            if (callback != nullptr)
                callback->closeButtonClicked(this, nullptr);
        }
        else if (dragMode != SxDragEditButton && dragMode != SxDragCloneButton)
        {
            groupPlacement.updateCorners();
            // The placement passed here is the tool's own group box, which is not in the owner's
            // list. The members already have their new geometry.
            if (differs(groupPlacement, groupAtPress) && callback != nullptr)
                callback->placementChanged(this, &groupPlacement, groupAtPress, true);
            renderNow(groupPlacement.getBoundingBox(), false);
            lastPointer = {0.0f, 0.0f};
        }
    }
    else
    {
        currentIndex = -1;
        for (int i = 0; i < list.size(); ++i)
            if (list[i] != nullptr && list[i]->isSelected)
                currentIndex = i;
        SxPlacement* q = currentIndex >= 0 ? list[currentIndex] : nullptr;
        // The action follows from the mode chosen at the press, wherever the pointer is by now.
        // The owner may delete q in the close callback, so q is not read after it.
        if (dragMode == SxDragCloneButton || dragMode == SxDragCloseButton || dragMode == SxDragEditButton)
        {
            if (callback != nullptr && q != nullptr)
            {
                if (dragMode == SxDragCloneButton)
                    callback->cloneButtonClicked(this, q);
                else if (dragMode == SxDragCloseButton)
                    callback->closeButtonClicked(this, q);
                else
                    callback->editButtonClicked(this, q);
            }
        }
        else
        {
            repaintDocument();
            if (q != nullptr)
            {
                q->updateCorners();
                // A click without movement reports nothing, but the placement is still rendered
                // once more as a finished state.
                if (differs(*q, itemAtPress) && callback != nullptr)
                    callback->placementChanged(this, q, itemAtPress, true);
                renderNow(q->getBoundingBox(), false);
            }
            lastPointer = {0.0f, 0.0f};
        }
    }
    dragMode = SxDragIdle;
}

void SxPlacementTool::canvasMouseMove(const juce::MouseEvent& e)
{
    const SxPlacementList list = placementList();
    if (list.isEmpty())
        hovered = nullptr;
    if (list.isEmpty() || document == nullptr)
        return;
    const SxPoint p = toImage(e.getPosition().toFloat());
    // A hovered placement the owner has since removed is forgotten, never read.
    SxPlacement* old = inList(list, hovered) ? hovered : nullptr;
    hovered = nullptr;
    for (int i = list.size(); --i >= 0;)
    {
        SxPlacement* q = list[i];
        if (q == nullptr)
            continue;
        q->updateCorners();
        // Only the last matching placement in the list counts, the same choice a press makes.
        if (q->containsPoint(p))
        {
            hovered = q;
            break;
        }
    }
    // Past this point at least one of the two is set, so the region has a box to repaint. Moving
    // within one placement costs no repaint.
    if (old == hovered)
        return;
    SxRect region;
    if (old != nullptr)
        unite(region, old->getBoundingBox());
    if (hovered != nullptr)
        unite(region, hovered->getBoundingBox());
    repaintRegion(grown(region, 5 * viewZoom()));
}

//==================================================================================================
// Keyboard and nudging

namespace
{
bool withoutModifiers(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return !mods.isShiftDown() && !mods.isCommandDown() && !mods.isCtrlDown() && !mods.isAltDown();
}

} // namespace

bool SxPlacementTool::isDeleteKey(const juce::KeyPress& key)
{
    return withoutModifiers(key) &&
           (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey);
}

// The origin means that the key is not a plain arrow. Picture y grows downwards, so up is -1.
juce::Point<float> SxPlacementTool::arrowDirection(const juce::KeyPress& key)
{
    if (!withoutModifiers(key))
        return {};
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::rightKey)
        return {1, 0};
    if (code == juce::KeyPress::leftKey)
        return {-1, 0};
    if (code == juce::KeyPress::upKey)
        return {0, -1};
    if (code == juce::KeyPress::downKey)
        return {0, 1};
    return {};
}

namespace
{
bool isSelectAll(const juce::KeyPress& key)
{
    // The modifiers must be the command key alone, so adding shift or alt does not select
    // everything. Mouse buttons are ignored in the comparison.
    return key.getModifiers().withoutMouseButtons() == juce::ModifierKeys(juce::ModifierKeys::commandModifier) &&
           (key.getKeyCode() == 'a' || key.getKeyCode() == 'A');
}
} // namespace

// Drops targets the owner has removed, by address alone. Going backwards keeps the remaining
// indices valid, and each snapshot is removed with its target so that entry i still belongs to
// target i.
void SxPlacementTool::forgetVanishedNudgeTargets()
{
    const SxPlacementList list = placementList();
    for (int i = nudgeTargets.size(); --i >= 0;)
        if (!inList(list, nudgeTargets[i]))
        {
            nudgeTargets.remove(i);
            if ((size_t)i < nudgeSnapshots.size())
                nudgeSnapshots.erase(nudgeSnapshots.begin() + i);
        }
}

// Arrow keys return true even with nothing selected. Delete and select-all return false although
// they have been acted on, so the key is passed on.
bool SxPlacementTool::canvasKeyPressed(const juce::KeyPress& key)
{
    if (isDeleteKey(key))
    {
        if (callback != nullptr)
            callback->deleteKeyPressed(this);
        return false;
    }
    if (isSelectAll(key))
    {
        // Without an owner there is nothing to select.
        if (!multiSelectEnabled || callback == nullptr)
            return false;
        const SxPlacementList list = placementList();
        if (list.isEmpty())
            return false;
        for (auto* p : list)
            if (p != nullptr)
                p->isSelected = true;
        hovered = list[0];
        // Uses the centre variant that lies half a pixel up and left.
        fitGroupTo(getSelectedPlacements(), true);
        callback->selectionChanged(this, nullptr);
        repaintDocument();
        return false;
    }
    const auto direction = arrowDirection(key);
    if (direction.isOrigin())
        return false;

    const SxPlacementList selected = getSelectedPlacements();
    if (selected.isEmpty())
        return true;
    ++nudgeRepeatCount;
    // The first 20 presses in a row move by 1 pixel and later ones by 5. Releasing a key sets the
    // count back.
    const float step = nudgeRepeatCount > 20 ? 5.0f : 1.0f;
    // Targets and starting states are taken at the first press of a run only, so a series of
    // presses ends in one report with the state before all of them.
    if (!nudging)
    {
        nudgeTargets = selected;
        nudgeSnapshots.clear();
        for (auto* p : nudgeTargets)
            nudgeSnapshots.push_back(*p);
    }
    // Has to come before the targets are read, because the owner may have deleted some between two
    // presses.
    forgetVanishedNudgeTargets();
    const SxRect old = getPlacementsBounds(nudgeTargets);
    for (auto* target : nudgeTargets)
    {
        const SxPlacement before = *target;
        target->centreX += direction.x * step;
        target->centreY += direction.y * step;
        target->updateCorners();
        callPlacementMoved(target, before);
    }
    SxRect dirty = getPlacementsBounds(nudgeTargets);
    unite(dirty, old);
    dirty = grown(dirty, (nudgeTargets.isEmpty() ? 25.0f : 95.0f) / viewZoom());
    // Only the first target is reported, with its state from before the whole run. The check also
    // protects both [0] accesses.
    if (callback != nullptr && !nudgeTargets.isEmpty())
        callback->placementChanged(this, nudgeTargets[0], nudgeSnapshots[0], false);
    renderNow(dirty, true);
    // A commit left waiting by an earlier key release is called off, so this press extends the
    // same run.
    stopTimer(nudgeTimerId);
    nudging = true;
    return true;
}

bool SxPlacementTool::canvasKeyStateChanged(bool isKeyDown)
{
    if (isKeyDown || !nudging)
        return false;
    nudgeRepeatCount = 0;
    stopTimer(nudgeTimerId);
    // Restarting the delay at each release lets quick taps join into one change, which is
    // committed once the keys have been quiet for nudgeCommitMs.
    startTimer(nudgeTimerId, nudgeCommitMs);
    return true;
}

void SxPlacementTool::timerCallback(int timerId)
{
    // The timer would otherwise fire again and again; one commit per run is wanted.
    stopTimer(timerId);
    if (timerId != nudgeTimerId)
        return;
    // Nothing to commit without an owner or once the nudged placements are gone.
    forgetVanishedNudgeTargets();
    if (callback != nullptr && !nudgeTargets.isEmpty() && !nudgeSnapshots.empty())
    {
        // The snapshot is passed as a copy, so the owner's reaction cannot change it through
        // nudgeSnapshots.
        callback->placementChanged(this, nudgeTargets[0], SxPlacement(nudgeSnapshots[0]), true);
        renderNow(getPlacementsBounds(nudgeTargets), false);
    }
    // Cleared even when nothing was reported, so the next arrow key takes fresh targets and
    // snapshots.
    nudging = false;
}
