/*
 * Shows one picture in a zoomable, pannable view and hands mouse input to the active tool. The
 * pictures set by callers are copied into framework images, and painting draws those copies, so a
 * caller that changes pixels has to set the picture again or report the region. Picture and
 * component coordinates are tied together by one zoom and one offset pair, which the zoom, pan,
 * fit and animation code changes and the geometry and paint code reads. A navigation counter,
 * raised by user-style moves but not by fitting, decides whether a resize fits the picture again.
 * Presses are recorded before the tool hears of them, so it can look at all current touches.
 */
#include "canvas/GenericAppDocument.h"

#include "canvas/CheckerBoard.h"
#include "canvas/SxTool.h"
#include "foundation/Preferences.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"

#include <algorithm>
#include <cmath>

namespace
{
// The view constructed last. A view clears it on destruction only if it still points to that view,
// so an older view going away leaves a newer one published.
GenericAppDocument* publishedView = nullptr;

/** Pixels of the picture that always stay inside the view. */
constexpr float keepVisible = 45.0f;

/** Alpha 0x59 red, the colour of the mask preview. */
constexpr uint32_t maskTintColour = sxPackColour(0x59, 0xFF, 0, 0);

// The next lower step of a fixed ladder. A zoom exactly on a step moves down one (1.0 gives 0.75),
// one between steps drops to the step below (3.0 gives 2.0). Results stay within 0.125 to 16.
float zoomOutStep(float z)
{
    if (z <= 0.25f)
        return 0.125f;
    if (z <= 0.5f)
        return 0.25f;
    if (z <= 0.75f)
        return 0.5f;
    if (z <= 1.0f)
        return 0.75f;
    if (z <= 2.0f)
        return 1.0f;
    if (z <= 4.0f)
        return 2.0f;
    if (z <= 8.0f)
        return 4.0f;
    if (z <= 16.0f)
        return 8.0f;
    return 16.0f;
}

// The next higher step: 1.0 gives 2.0 and 3.0 gives 4.0. From 4.0 upwards the answer is 8.0, and
// anything below 0.125 gives 0.125.
float zoomInStep(float z)
{
    if (z >= 4.0f)
        return 8.0f;
    if (z >= 2.0f)
        return 4.0f;
    if (z >= 1.0f)
        return 2.0f;
    if (z >= 0.75f)
        return 1.0f;
    if (z >= 0.5f)
        return 0.75f;
    if (z >= 0.25f)
        return 0.5f;
    if (z >= 0.125f)
        return 0.25f;
    return 0.125f;
}

/** A premultiplied framework copy of `image`. A plain framework image, so the copy does not keep
    the source alive after the view has let it go. */
juce::Image makeDisplayCopy(const SxImageRgbaBytes& image)
{
    // Nothing to copy gives an invalid image, which the paint code recognises by isValid() and
    // skips.
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return {};
    juce::Image display(juce::Image::ARGB, image.width, image.height, false, juce::SoftwareImageType());
    image.writeToJuceImage(display, SxRect::unset(), false);
    return display;
}

/** Writes `image` into `display`: only the pixels when the sizes match, else a new copy. */
void refreshDisplayCopy(const SxImageRgbaBytes& image, juce::Image& display, const SxRect& region)
{
    // Reusing the image saves an allocation on each brush update. A size change ignores the
    // region, because a new image has no earlier pixels to keep.
    if (display.isValid() && display.getWidth() == image.width && display.getHeight() == image.height)
        image.writeToJuceImage(display, region, true);
    else
        display = makeDisplayCopy(image);
}

/** The eight drop-shadow pictures, decoded once for the life of the process. */
struct ShadowPictures
{
    juce::Image upperLeft, upperRight, lowerLeft, lowerRight, top, bottom, left, right;
};

const ShadowPictures& shadowPictures()
{
    // Filled in member order, so the names here must stay in the order in which ShadowPictures
    // declares its fields. The static is built on the first call, not at program start.
    static const ShadowPictures pictures{getInterfaceArt("doc_shadow-up-L"),   getInterfaceArt("doc_shadow-up-R"),
                                         getInterfaceArt("doc_shadow-low-L"),  getInterfaceArt("doc_shadow-low-R"),
                                         getInterfaceArt("doc_shadow-cntr-T"), getInterfaceArt("doc_shadow-cntr-B"),
                                         getInterfaceArt("doc_shadow-cntr-L"), getInterfaceArt("doc_shadow-cntr-R")};
    return pictures;
}

// Fast at first and slowing to a stop: half of the duration already covers about 71 % of the
// change, and elapsed equal to duration gives start + change. The duration must not be zero.
float easeOutSine(float elapsed, float duration, float start, float change)
{
    return start + change * std::sin(elapsed / duration * juce::MathConstants<float>::halfPi);
}
} // namespace

GenericAppDocument::GenericAppDocument() : juce::Component("GenericAppDocument")
{
    publishedView = this;
    auto* host = SxAppHost::getInstance();
    // The drop hint appears without a host or with one of type 0; other hosts start with an empty
    // view.
    if (host == nullptr || host->isHostType(0))
    {
        placeholder = std::make_unique<juce::ImageComponent>("documentPlaceholder");
        placeholder->setImage(getInterfaceArt("drag-image-here"), juce::RectanglePlacement::centred);
        // Clicks go through the hint to the view beneath it.
        placeholder->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(placeholder.get());
        sx::setBounds(*placeholder,
                      "(parent.width / 2) - (width / 2), (parent.height / 2) - (height / 2), left + 273, top + 273");
    }
}

// Only retained or created images are released here: both overlays and the tint. The mask and the
// document picture are borrowed and are left to their owners.
GenericAppDocument::~GenericAppDocument()
{
    stopTimer(zoomTimerId);
    stopTimer(repaintTimerId);
    if (overlayImage != nullptr)
        overlayImage->release();
    if (secondOverlay != nullptr)
        secondOverlay->release();
    mask = nullptr;
    if (maskTint != nullptr)
        maskTint->release();
    // Must come before deleteAllChildren: the placeholder belongs to a unique_ptr, and deleting it
    // as a child as well would free it twice.
    removePlaceholder();
    deleteAllChildren();
    if (publishedView == this)
        publishedView = nullptr;
}

void GenericAppDocument::removePlaceholder()
{
    if (placeholder == nullptr)
        return;
    // Its layout names the parent: drop it before the parent goes.
    placeholder->setPositioner(nullptr);
    removeChildComponent(placeholder.get());
    placeholder.reset();
}

GenericAppDocument* GenericAppDocument::getInstance()
{
    return publishedView;
}

//==================================================================================================
// Image setters

void GenericAppDocument::setOverlayImage(SxImageRgbaBytes* image)
{
    // Lets a worker thread call this: the lock waits until the message thread is held, and costs
    // nothing much when already on that thread.
    const juce::MessageManagerLock lock;
    if (image != nullptr)
    {
        if (image != overlayImage)
        {
            // The replaced overlay was retained when it was set: let it go.
            image->retain();
            if (overlayImage != nullptr)
                overlayImage->release();
            overlayImage = image;
        }
        // Also runs when the same picture is set again, since its pixels may have changed while
        // the pointer did not.
        refreshDisplayCopy(*image, overlayDisplay, SxRect::unset());
    }
    else
    {
        // Painting tools clear the overlay on every region update: with none shown there is
        // nothing to repaint, and the region update repaints only its own area.
        if (overlayImage == nullptr && !overlayDisplay.isValid())
            return;
        if (overlayImage != nullptr)
            overlayImage->release();
        overlayImage = nullptr;
        overlayDisplay = {};
    }
    repaint();
}

void GenericAppDocument::setSecondOverlayImage(SxImageRgbaBytes* image, const SxRect* region)
{
    const juce::MessageManagerLock lock;
    if (image == nullptr)
    {
        if (secondOverlay != nullptr)
            secondOverlay->release();
        secondOverlay = nullptr;
        secondOverlayDisplay = {};
    }
    else if (image != secondOverlay)
    {
        // Retained before the old one is released, so the view holds its own reference for as long
        // as the pointer is stored.
        image->retain();
        if (secondOverlay != nullptr)
            secondOverlay->release();
        secondOverlay = image;
        secondOverlayDisplay = makeDisplayCopy(*image);
    }
    else
    {
        SxRect area = region != nullptr ? *region : SxRect::unset();
        // Edges are inclusive, so a picture 100 pixels wide clips to a right edge of 99.
        area.clipTo(0, 0, (float)image->width - 1, (float)image->height - 1);
        refreshDisplayCopy(*image, secondOverlayDisplay, area);
    }
    repaint();
}

// Rebuilds the red tint from the mask, in one region or everywhere when region is null. Both mask
// and maskTint must be set and of equal size. The area is cleared before the fill so that tint
// from the mask's earlier content does not remain.
void GenericAppDocument::refreshMaskTint(const SxRect* region)
{
    const SxRect* area = nullptr;
    SxRect clipped;
    if (region != nullptr)
    {
        clipped = *region;
        clipped.clipTo(0, 0, (float)mask->width - 1, (float)mask->height - 1);
        area = &clipped;
        maskTint->clearRect(clipped.left, clipped.top, clipped.right, clipped.bottom);
    }
    else
        maskTint->clear();
    maskTint->fillColourThroughMask(maskTintColour, *mask, area);
}

// The mask is borrowed, not retained: its owner must keep it alive until another mask or null is
// set. The tint made from it belongs to the view.
void GenericAppDocument::setMaskImage(SxImageAlphaByte* newMask, const SxRect* region)
{
    const juce::MessageManagerLock lock;
    if (newMask == nullptr)
    {
        mask = nullptr;
        if (maskTint != nullptr)
            maskTint->release();
        maskTint = nullptr;
        maskDisplay = {};
    }
    else if (newMask != mask || maskTint == nullptr || maskTint->width != newMask->width ||
             maskTint->height != newMask->height || !maskDisplay.isValid())
    {
        mask = newMask;
        // A different mask of the same size reuses the tint buffer; only a size change allocates a
        // new one.
        if (maskTint == nullptr || maskTint->width != mask->width || maskTint->height != mask->height)
        {
            if (maskTint != nullptr)
                maskTint->release();
            maskTint = new SxImageRgbaBytes(mask->width, mask->height);
        }
        refreshMaskTint(nullptr);
        maskDisplay = makeDisplayCopy(*maskTint);
    }
    else
    {
        // Same mask, same size: only the given region is tinted and copied, which keeps painting
        // on a large mask cheap.
        refreshMaskTint(region);
        SxRect area = region != nullptr ? *region : SxRect::unset();
        area.clipTo(0, 0, (float)mask->width - 1, (float)mask->height - 1);
        maskTint->writeToJuceImage(maskDisplay, area, true);
    }
    repaint();
}

// Stores the picture without retaining it, so the caller keeps it alive until it is replaced or
// set to null. Any overlay is dropped first, as it would otherwise be painted in place of the new
// picture. The placeholder goes for good, even when image is null.
void GenericAppDocument::setDisplayImage(SxImageRgbaBytes* image)
{
    const juce::MessageManagerLock lock;
    setOverlayImage(nullptr);
    removePlaceholder();
    if (image != nullptr)
    {
        if (image != documentImage)
            documentImage = image;
        refreshDisplayCopy(*image, displayImage, SxRect::unset());
    }
    else
    {
        documentImage = nullptr;
        displayImage = {};
    }
    repaint();
}

// The quick path for painting tools: copies and repaints just the changed part of the document
// picture. The region is in picture pixels with inclusive edges.
void GenericAppDocument::updateRegion(const SxRect& region)
{
    if (documentImage == nullptr)
        return;
    setOverlayImage(nullptr);
    const juce::MessageManagerLock lock;
    SxRect area = region;
    area.clipTo(0, 0, (float)documentImage->width - 1, (float)documentImage->height - 1);
    if (displayImage.isValid())
        documentImage->writeToJuceImage(displayImage, area, true);
    // The area is rounded outwards so that partly covered screen pixels are redrawn too. With zoom
    // 2, offset 10.5 and columns 3 to 5, x0 is 16.5 and x1 is 23, so the repaint starts at 16 and
    // is 7 wide. The + 1 takes in the whole last pixel.
    const float x0 = offsetX + std::floor(region.left) * zoom;
    const float y0 = offsetY + std::floor(region.top) * zoom;
    const float x1 = std::ceil(offsetX + std::ceil(region.right + 1) * zoom);
    const float y1 = std::ceil(offsetY + std::ceil(region.bottom + 1) * zoom);
    repaint((int)std::floor(x0), (int)std::floor(y0), (int)(x1 - std::floor(x0)), (int)(y1 - std::floor(y0)));
    // Paints now instead of at the next turn of the message loop, so a stroke keeps up with the
    // pointer.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

//==================================================================================================
// Geometry

SxRect GenericAppDocument::getImageBounds() const
{
    if (documentImage == nullptr)
        return {0, 0, 0, 0};
    return {0, 0, (float)documentImage->width - 1, (float)documentImage->height - 1};
}

// Where the picture lies in the component, with inclusive edges. The scaled size is cut to whole
// pixels before the offset is added: 333 pixels at zoom 0.5 become 166, so the right edge is 165
// plus offsetX.
SxRect GenericAppDocument::getImageBoundsOnScreen() const
{
    if (documentImage == nullptr || !displayImage.isValid())
        return {0, 0, 0, 0};
    SxRect r(0, 0, (float)displayImage.getWidth() - 1, (float)displayImage.getHeight() - 1);
    r.fitAspectInside(0, 0, (float)(int)((float)documentImage->width * zoom) - 1,
                      (float)(int)((float)documentImage->height * zoom) - 1);
    r.left += offsetX;
    r.right += offsetX;
    r.top += offsetY;
    r.bottom += offsetY;
    return r;
}

// Relative to a picture whose longer side is 1024: 2048 x 1536 gives 2.0.
float GenericAppDocument::getBrushScale() const
{
    // Without a picture there is nothing to scale against: the neutral scale.
    if (documentImage == nullptr)
        return 1.0f;
    return (float)std::max(documentImage->width, documentImage->height) / 1024.0f;
}

std::pair<float, float> GenericAppDocument::getImageSize() const
{
    if (documentImage == nullptr)
        return {0.0f, 0.0f};
    return {(float)documentImage->width, (float)documentImage->height};
}

juce::Point<float> GenericAppDocument::imageToComponent(float x, float y) const
{
    return {x * zoom + offsetX, y * zoom + offsetY};
}

// The inverse of imageToComponent: with zoom 2 and offset 30, picture x 100 maps to 230, and 230
// maps back to 100. It divides by zoom, which must therefore never be 0.
juce::Point<float> GenericAppDocument::componentToImage(float x, float y) const
{
    return {x / zoom - offsetX / zoom, y / zoom - offsetY / zoom};
}

// Maps the corner coordinates only. An inclusive right edge lands on the start of its last pixel:
// 0 to 9 at zoom 4 and no offset ends at 36, not 39.
SxRect GenericAppDocument::imageRectToComponent(const SxRect& r) const
{
    const auto a = imageToComponent(r.left, r.top);
    const auto b = imageToComponent(r.right, r.bottom);
    return {a.x, a.y, b.x, b.y};
}

SxRect GenericAppDocument::componentRectToImage(const SxRect& r) const
{
    const auto a = componentToImage(r.left, r.top);
    const auto b = componentToImage(r.right, r.bottom);
    return {a.x, a.y, b.x, b.y};
}

// Copies, so the caller's list stays valid when a later drag or release replaces or removes the
// stored events.
std::vector<juce::MouseEvent> GenericAppDocument::getTouches() const
{
    std::vector<juce::MouseEvent> copies;
    copies.reserve(touches.size());
    for (const auto& touch : touches)
        copies.push_back(*touch);
    return copies;
}

//==================================================================================================
// Zoom and pan

void GenericAppDocument::keepCentreAt(float newZoom)
{
    // The picture point in the middle of the view stays there. In a view 800 wide with offset 100,
    // going from zoom 1 to 2 gives 400 + (100 - 400) * 2 = -200, and picture x 300 is at the
    // centre both times. zoom is assigned last because both offsets divide by the old value.
    const float halfW = (float)getWidth() * 0.5f, halfH = (float)getHeight() * 0.5f;
    offsetX = halfW + (offsetX - halfW) / zoom * newZoom;
    offsetY = halfH + (offsetY - halfH) / zoom * newZoom;
    zoom = newZoom;
}

void GenericAppDocument::afterZoomChange()
{
    repaint();
    if (activeTool != nullptr)
        activeTool->updateCursor();
}

void GenericAppDocument::zoomOut()
{
    ++navigations;
    keepCentreAt(zoomOutStep(zoom));
    afterZoomChange();
}

void GenericAppDocument::zoomIn()
{
    ++navigations;
    keepCentreAt(zoomInStep(zoom));
    afterZoomChange();
}

// Pulls the picture back until at least keepVisible pixels reach into the view. In a view 800 wide
// an offset of 780 becomes 755; a picture 100 wide at zoom 1 and offset -80 moves to -55. The
// second test on each axis runs on the result of the first, so it wins when both apply.
void GenericAppDocument::clampOffsets()
{
    const auto [imageW, imageH] = getImageSize();
    const float viewW = (float)getWidth(), viewH = (float)getHeight();
    if (offsetX >= viewW - keepVisible)
        offsetX = viewW - keepVisible;
    if (imageW * zoom + offsetX <= keepVisible)
        offsetX = keepVisible - imageW * zoom;
    if (offsetY >= viewH - keepVisible)
        offsetY = viewH - keepVisible;
    if (imageH * zoom + offsetY <= keepVisible)
        offsetY = keepVisible - imageH * zoom;
}

void GenericAppDocument::setZoom(float newZoom, bool animated)
{
    ++navigations;
    // The view lands one ladder step above the value passed: 1.0 leads to 2.0. setZoomExact takes
    // its value as it is.
    const float target = zoomInStep(newZoom);
    if (animated)
    {
        // The animated way ends with the picture centred in the view, whereas the direct way below
        // keeps the current centre point.
        const auto [imageW, imageH] = getImageSize();
        startZoomAnimation(target, ((float)getWidth() - imageW * target) * 0.5f,
                           ((float)getHeight() - imageH * target) * 0.5f);
        return;
    }
    keepCentreAt(target);
    clampOffsets();
    afterZoomChange();
}

void GenericAppDocument::setZoomExact(float newZoom)
{
    ++navigations;
    // The lower limit keeps zoom above 0, which the divisions in this class rely on.
    keepCentreAt(juce::jlimit(0.01f, 64.0f, newZoom));
    clampOffsets();
    afterZoomChange();
}

// The arithmetic of keepCentreAt without changing the view, so that an animation can know its end
// point beforehand.
std::pair<float, float> GenericAppDocument::getOffsetForZoom(float newZoom) const
{
    const float halfW = (float)getWidth() / 2.0f, halfH = (float)getHeight() / 2.0f;
    return {(offsetX - halfW) / zoom * newZoom + halfW, (offsetY - halfH) / zoom * newZoom + halfH};
}

void GenericAppDocument::animateZoomTo(float newZoom, float x, float y, bool animated)
{
    ++navigations;
    if (!animated)
    {
        // Without animation x and y play no part, and the zoom goes through setZoom with its step
        // up the ladder.
        setZoom(newZoom, false);
        return;
    }
    const auto [keptX, keptY] = getOffsetForZoom(newZoom);
    // Draws the point (x, y) towards the centre by half of what would centre it. From zoom 1 to 2
    // in a view 800 wide, x = 200 would move to 0 by zooming alone; the pull of 1.0 * (400 - 200)
    // brings it back to 200, so at a doubling the point stays put.
    const float pull = newZoom / zoom * 0.5f;
    startZoomAnimation(newZoom, keptX + pull * ((float)getWidth() / 2.0f - x),
                       keptY + pull * ((float)getHeight() / 2.0f - y));
}

void GenericAppDocument::zoomToFit(bool animated)
{
    // A view without size would give a zoom of 0.
    if (documentImage == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto [imageW, imageH] = getImageSize();
    const float viewW = (float)getWidth(), viewH = (float)getHeight();
    // The tighter side decides and 5 % is left free. A 2000 x 1000 picture in a 1000 x 800 view
    // gets min(0.475, 0.76) = 0.475, with offsets 25 and 162.5. Navigations is not raised here,
    // otherwise a fit would end the refitting that resized does.
    const float fit = std::min(viewW * 0.95f / imageW, viewH * 0.95f / imageH);
    const float fitX = (viewW - imageW * fit) * 0.5f, fitY = (viewH - imageH * fit) * 0.5f;
    if (animated)
    {
        startZoomAnimation(fit, fitX, fitY);
        return;
    }
    zoom = fit;
    offsetX = fitX;
    offsetY = fitY;
    afterZoomChange();
}

void GenericAppDocument::zoomToActualSize()
{
    ++navigations;
    const auto [imageW, imageH] = getImageSize();
    zoom = 1.0f;
    offsetX = ((float)getWidth() - imageW) * 0.5f;
    offsetY = ((float)getHeight() - imageH) * 0.5f;
    afterZoomChange();
}

void GenericAppDocument::panBy(float dx, float dy)
{
    ++navigations;
    const auto [imageW, imageH] = getImageSize();
    const float viewW = (float)getWidth(), viewH = (float)getHeight();
    // The limits of clampOffsets, tested on the position after the move. At a limit the offset is
    // set directly and the delta zeroed, so the addition below does not push it past: view 800,
    // offset 740 and dx 30 give 755.
    if (offsetX + dx >= viewW - keepVisible)
    {
        offsetX = viewW - keepVisible;
        dx = 0;
    }
    if (imageW * zoom + offsetX + dx <= keepVisible)
    {
        offsetX = keepVisible - imageW * zoom;
        dx = 0;
    }
    offsetX += dx;
    if (offsetY + dy >= viewH - keepVisible)
    {
        offsetY = viewH - keepVisible;
        dy = 0;
    }
    if (imageH * zoom + offsetY + dy <= keepVisible)
    {
        offsetY = keepVisible - imageH * zoom;
        dy = 0;
    }
    offsetY += dy;
    repaint();
}

// Starts from the current zoom and offsets, so a call during a running animation continues
// smoothly from what is on screen.
void GenericAppDocument::startZoomAnimation(float targetZoom, float targetOffsetX, float targetOffsetY)
{
    animation.startZoom = zoom;
    animation.startOffsetX = offsetX;
    animation.startOffsetY = offsetY;
    animation.zoomChange = targetZoom - zoom;
    animation.offsetXChange = targetOffsetX - offsetX;
    animation.offsetYChange = targetOffsetY - offsetY;
    // Zero means not begun: the first tick reads the clock, so a delay before that tick does not
    // shorten the animation.
    animation.startTime = 0;
    animation.elapsed = 0;
    animation.duration = animationMs;
    startTimer(zoomTimerId, 30);
}

void GenericAppDocument::timerCallback(int timerId)
{
    if (timerId == zoomTimerId)
    {
        // The timer is stopped and started again after the work, so a slow frame delays the next
        // tick rather than crowding it.
        stopTimer(zoomTimerId);
        const auto now = animationClock();
        if (animation.startTime == 0)
            animation.startTime = now;
        // Time since the animation began, so it lasts its whole duration.
        animation.elapsed = std::min((int)(now - animation.startTime), animation.duration);
        const float elapsed = (float)animation.elapsed, duration = (float)animation.duration;
        zoom = easeOutSine(elapsed, duration, animation.startZoom, animation.zoomChange);
        // Offsets are cut to whole pixels during the animation and at its end, so a target of
        // 162.5 finishes at 162. The zoom reaches its target without such rounding.
        offsetX = (float)(int)easeOutSine(elapsed, duration, animation.startOffsetX, animation.offsetXChange);
        offsetY = (float)(int)easeOutSine(elapsed, duration, animation.startOffsetY, animation.offsetYChange);
        afterZoomChange();
        if (animation.elapsed < animation.duration)
            startTimer(zoomTimerId, 30);
    }
    else if (timerId == repaintTimerId)
    {
        const juce::MessageManagerLock lock;
        stopTimer(repaintTimerId);
        if (repaintPending)
            if (auto* peer = getPeer())
                peer->performAnyPendingRepaintsNow();
        repaintPending = false;
    }
}

void GenericAppDocument::resized()
{
    juce::Component::resized();
    // The first layout has no earlier size to compare with. After that the picture moves by half
    // the growth, so a view widened from 800 to 1000 shifts it by 100 and the centre is kept.
    if (previousWidth != 0 || previousHeight != 0)
    {
        offsetX += (float)(getWidth() - previousWidth) * 0.5f;
        offsetY += (float)(getHeight() - previousHeight) * 0.5f;
    }
    previousWidth = getWidth();
    previousHeight = getHeight();
    // Equal counters mean nobody has zoomed or panned since keepFittedUntilNavigated, so the
    // picture is fitted to the new size and the shift above is overwritten.
    if (fittedAtNavigation == navigations)
        zoomToFit(false);
}

void GenericAppDocument::keepFittedUntilNavigated(bool keep)
{
    // Remembers the present count instead of a flag: each zoom or pan raises navigations, and that
    // alone ends the fitting. -1 switches it off.
    fittedAtNavigation = keep ? navigations : -1;
    if (keep)
        zoomToFit(false);
}

void GenericAppDocument::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    // By name, as the toolbar knows its buttons: they have no component ID.
    if (button->getName() == "zoomOutButton")
        zoomOut();
    else if (button->getName() == "zoomInButton")
        zoomIn();
}

void GenericAppDocument::activateTool(SxTool* tool)
{
    if (activeTool != nullptr && activeTool != tool)
    {
        auto* previous = activeTool;
        // The outgoing tool gets this view before it is switched off, and is still the active one
        // then, so its closing work can reach the document.
        previous->document = this;
        previous->setActive(false);
        activeTool = nullptr;
    }
    if (tool != nullptr)
    {
        tool->document = this;
        // Set before setActive, so that a tool calling back into the view while it starts up is
        // already found as the active one. Activating the current tool again skips the switch-off
        // above but still calls setActive(true).
        activeTool = tool;
        tool->setActive(true);
    }
    else
        setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

//==================================================================================================
// Painting

void GenericAppDocument::paintDropShadow(juce::Graphics& g, int left, int top, int right, int bottom)
{
    const auto& pictures = shadowPictures();
    // The shadow frame lies slightly inside the picture's edges, and the picture is painted over
    // that inner part afterwards. Edges 100 and 299 give a = 105 and b = 296.
    const float a = (float)left + 5, b = (float)right - 3, c = (float)top + 5, d = (float)bottom - 3;
    g.setOpacity(0.7f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const auto draw = [&g](const juce::Image& image, float x, float y, float w, float h)
    {
        // A picture 9 pixels wide or less leaves b - a at zero or below, and the top and bottom
        // strips are then left out; the same goes for the height and the side strips.
        if (image.isValid() && w > 0 && h > 0)
            g.drawImage(image, {x, y, w, h}, juce::RectanglePlacement::stretchToFit);
    };
    // The artwork is drawn at half its pixel size: a corner of 40 x 40 covers 20 x 20.
    const auto half = [](const juce::Image& image) -> std::pair<float, float> {
        return {(float)image.getWidth() / 2.0f, (float)image.getHeight() / 2.0f};
    };
    {
        auto [w, h] = half(pictures.upperLeft);
        draw(pictures.upperLeft, a - w, c - h, w, h);
    }
    {
        auto [w, h] = half(pictures.upperRight);
        draw(pictures.upperRight, b, c - h, w, h);
    }
    {
        auto [w, h] = half(pictures.lowerLeft);
        draw(pictures.lowerLeft, a - w, d, w, h);
    }
    {
        auto [w, h] = half(pictures.lowerRight);
        draw(pictures.lowerRight, b, d, w, h);
    }
    {
        auto [w, h] = half(pictures.top);
        draw(pictures.top, a, c - h, b - a, h);
    }
    {
        auto [w, h] = half(pictures.bottom);
        draw(pictures.bottom, a, d, b - a, h);
    }
    {
        auto [w, h] = half(pictures.left);
        draw(pictures.left, a - w, c, w, d - c);
    }
    {
        auto [w, h] = half(pictures.right);
        draw(pictures.right, b, c, w, d - c);
    }
    g.setOpacity(1.0f);
}

void GenericAppDocument::paintBackground(juce::Graphics& g, int left, int top, int right, int bottom)
{
    // The edges are inclusive, hence the + 1.
    const juce::Rectangle<int> area(left, top, right - left + 1, bottom - top + 1);
    g.setColour(juce::Colour(120, 120, 120));
    g.fillRect(area);
    fillCheckerBoardInPieces(g, area, 8, juce::Colour::fromFloatRGBA(0.5f, 0.5f, 0.5f, 0.4f),
                             juce::Colour::fromFloatRGBA(0.9f, 0.9f, 0.9f, 0.4f));
    const juce::PropertiesFile* settings = nullptr;
    if (auto* host = SxAppHost::getInstance())
    {
        auto& properties = host->getAppProperties();
        // Settings exist only once the application has named its settings file.
        if (properties.getStorageParameters().applicationName.isNotEmpty())
            settings = properties.getUserSettings();
    }
    g.setColour(preferences::backgroundColour.read(settings));
    // Laid over the checkerboard, so the alpha of the chosen colour decides how much of the board
    // shows through.
    g.fillRect(area);
}

void GenericAppDocument::paint(juce::Graphics& g)
{
    if (documentImage == nullptr)
        return;
    // Read once, so that underlay and overlay follow the same decision within one paint.
    const bool toolPaints = activeTool != nullptr && activeTool->isActive();
    if (toolPaints)
    {
        activeTool->document = this;
        if (!suppressToolPainting)
            activeTool->paintUnderlay(g);
    }

    SxRect screen = getImageBoundsOnScreen();
    const int left = (int)screen.left, top = (int)screen.top, right = (int)screen.right, bottom = (int)screen.bottom;
    paintDropShadow(g, left, top, right, bottom);
    paintBackground(g, left, top, right, bottom);

    const juce::Rectangle<float> picture((float)left, (float)top, (float)(right - left + 1), (float)(bottom - top + 1));
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.setOpacity(1.0f); // images take the current colour's alpha, and the background's may be 0
    // The overlay replaces the document picture, while the second overlay and the mask tint are
    // drawn on top of whichever is shown. All of them are stretched to the same rectangle.
    const auto& shown = overlayDisplay.isValid() ? overlayDisplay : displayImage;
    if (shown.isValid())
        g.drawImage(shown, picture, juce::RectanglePlacement::stretchToFit);
    if (secondOverlayDisplay.isValid())
        g.drawImage(secondOverlayDisplay, picture, juce::RectanglePlacement::stretchToFit);
    if (maskDisplay.isValid())
        g.drawImage(maskDisplay, picture, juce::RectanglePlacement::stretchToFit);

    if (auto* host = SxAppHost::getInstance())
        host->paintOverDocument(g, *this, {(float)left, (float)top, (float)right, (float)bottom},
                                {0, 0, (float)getWidth() - 1, (float)getHeight() - 1});

    // activeTool is tested again because the tool and host calls above may have switched the tool
    // off.
    if (toolPaints && !suppressToolPainting && activeTool != nullptr)
        activeTool->paintOverlay(g, (float)left, (float)top, (float)right, (float)bottom);
}

//==================================================================================================
// Mouse

SxTool* GenericAppDocument::eventTool()
{
    // Mouse events reach a tool only while it is active and a picture is set, so tools need not
    // expect events without a document.
    if (activeTool == nullptr || !activeTool->isActive() || documentImage == nullptr)
        return nullptr;
    activeTool->document = this;
    return activeTool;
}

void GenericAppDocument::removeTouchesOf(int sourceIndex)
{
    touches.erase(std::remove_if(touches.begin(), touches.end(),
                                 [sourceIndex](const auto& touch) { return touch->source.getIndex() == sourceIndex; }),
                  touches.end());
}

void GenericAppDocument::mouseMove(const juce::MouseEvent& e)
{
    if (auto* tool = eventTool())
        tool->canvasMouseMove(e);
}

void GenericAppDocument::mouseEnter(const juce::MouseEvent& e)
{
    if (auto* tool = eventTool())
        tool->canvasMouseEnter(e);
}

void GenericAppDocument::mouseExit(const juce::MouseEvent& e)
{
    if (auto* tool = eventTool())
        tool->canvasMouseExit(e);
}

void GenericAppDocument::mouseDown(const juce::MouseEvent& e)
{
    // Recorded before the tool is called, so getTouches already includes this press inside
    // canvasMouseDown.
    touches.push_back(std::make_unique<juce::MouseEvent>(e));
    if (auto* tool = eventTool())
        tool->canvasMouseDown(e);
}

void GenericAppDocument::mouseDrag(const juce::MouseEvent& e)
{
    // The first touch of the event's source: where sources share an index (mouse and pen both
    // have 0), the others keep their own last event.
    for (auto& touch : touches)
        if (touch->source.getIndex() == e.source.getIndex())
        {
            // A MouseEvent has const fields and cannot be assigned to, so the stored object is
            // replaced. Its place in the list, and with it the order of the presses, is kept.
            touch = std::make_unique<juce::MouseEvent>(e);
            break;
        }
    if (auto* tool = eventTool())
        tool->canvasMouseDrag(e);
}

void GenericAppDocument::mouseUp(const juce::MouseEvent& e)
{
    // The release is recorded with or without a picture: a touch left behind would turn the next
    // single press into a two-finger gesture.
    auto* tool = eventTool();
    // A single remaining touch is dropped whatever its source index, so the list is empty once the
    // last press ends. With two or more, only those of the released source go.
    if (touches.size() < 2)
    {
        if (!touches.empty())
            touches.pop_back();
    }
    else
        removeTouchesOf(e.source.getIndex());
    // Called after the removal: inside canvasMouseUp, getTouches gives only the touches that are
    // still down.
    if (tool != nullptr)
        tool->canvasMouseUp(e);
}
