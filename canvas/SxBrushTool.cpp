/*
 * Turns pointer events on the document view into evenly spaced brush dabs, stamped into an 8-bit
 * mask by one tool and into a colour image by the other. A press maps the pointer to picture
 * pixels, stamps the first dab and remembers its position; each drag walks on from the last dab,
 * and a release after a press that laid no further dab stamps once more. The touched box goes to
 * the application host for rendering straight after stamping. Changing size, softness or opacity
 * replaces the brush and, on an active tool with a document, its cursor. A second touch turns the
 * gesture into a pinch handled by the base class.
 */
#include "canvas/SxBrushTool.h"

#include "canvas/GenericAppDocument.h"
#include "imaging/SxDab.h"
#include "widgets/SxAppHost.h"

#include <algorithm>
#include <cmath>

namespace
{
void renderRegionNow(const SxRect& region)
{
    // Without a host the dab still lands in the target; only the immediate render is left out.
    if (auto* host = SxAppHost::getInstance())
        host->renderRegionNow(region, false);
}

SxRect boxAround(SxPoint p, int radius)
{
    const float r = (float)radius;
    return {p.x - r, p.y - r, p.x + r, p.y + r};
}

void join(SxRect& into, const SxRect& box)
{
    into.extendToIncludeRect(box.left, box.top, box.right, box.bottom);
}

/** The dab positions of one drag step: from `from` towards `to` every `step` pixels, the
    remainder left for the next step. Empty when the distance is below the step. A step that is
    not positive gives the end point alone. */
template <typename Visit> int walkDabs(SxPoint from, SxPoint to, float step, Visit visit)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // Written as a negated test so that a NaN step is caught here too, together with zero,
    // negative and infinite ones; otherwise it would reach the division below.
    if (!(step > 0.0f) || !std::isfinite(step))
    {
        if (dist <= 0.0f)
            return 0;
        visit(to);
        return 1;
    }
    // Nothing is visited, and the callers then keep their old start point, so the distance of
    // several short drags adds up until it reaches one step.
    if (dist < step)
        return 0;
    const int n = (int)(dist / step);
    if (n < 1)
    {
        visit(to);
        return 1;
    }
    // From (0, 0) to (10, 0) with step 4, n is 2 and the dabs fall at x = 4 and x = 8. The caller
    // starts the next walk at 8, so the remaining 2 pixels count towards the next dab. Each
    // position is computed from the start point, so rounding errors do not pile up along the walk.
    for (int i = 1; i <= n; ++i)
        visit(SxPoint(from.x + dx / dist * step * (float)i, from.y + dy / dist * step * (float)i));
    return n;
}

/** The dab as a cursor picture: white with the dab as alpha, grey where it is faint. */
SxImageRgbaBytes* dabPicture(const SxImageAlphaByte& dab, int greyAtOrBelow)
{
    // The caller owns the returned picture and has to release it.
    auto* picture = new SxImageRgbaBytes(dab.width, dab.height);
    for (int y = 0; y < dab.height; ++y)
    {
        const uint8_t* in = dab.data + (size_t)y * (size_t)dab.width;
        uint8_t* out = picture->data + (size_t)y * (size_t)dab.width * 4;
        for (int x = 0; x < dab.width; ++x, out += 4)
        {
            // With a limit of 55, a coverage of 40 becomes alpha 40 with grey 150, and a coverage
            // of 200 becomes alpha 200 with white. The alpha byte comes first in each pixel, and
            // the colour bytes are not multiplied by it.
            const uint8_t shade = in[x] <= greyAtOrBelow ? 150 : 255;
            out[0] = in[x];
            out[1] = out[2] = out[3] = shade;
        }
    }
    return picture;
}
} // namespace

SxBrushTool::SxBrushTool(const juce::String& name, const juce::Image& normal, const juce::Image& over,
                         const juce::Image& down, uint8_t brushMode)
    : SxTool(name, normal, over, down), mode(brushMode)
{
    // Makes the brush at once, because getBrush, dabWidth and stampAt use it without a null check.
    rebuildBrush();
}

SxBrushTool::~SxBrushTool()
{
    if (cursorImage != nullptr)
        cursorImage->release();
    if (maskPreview != nullptr)
        maskPreview->release();
}

// Replaces the brush object, so a reference taken earlier from getBrush() is no longer valid
// afterwards. The diameter is cut to a whole number for the brush only: a size of 40.7 gives a
// brush of 40, while getBrushSize() still answers 40.7.
void SxBrushTool::rebuildBrush()
{
    brush = std::make_unique<SxBrush>((float)(int)brushSize, softness, brushOpacity);
    brush->generateDab();
    if (isActive() && document != nullptr)
        updateCursor();
}

int SxBrushTool::dabWidth() const
{
    return brush->getScaledDab(1.0f)->width;
}

void SxBrushTool::setBrushSize(float size)
{
    const float oldSize = brushSize;
    brushSize = size;
    rebuildBrush();
    // The larger of the two sizes is used so that shrinking the brush also wipes the old, wider
    // cursor. Going from 40 to 60 gives a radius of 31 picture pixels, which at zoom 2 becomes 62
    // view pixels around the pointer.
    float r = std::max(oldSize, size) * 0.5f + 1.0f;
    if (document != nullptr)
    {
        r *= document->zoom;
        if (lastMouseX != noPosition && lastMouseY != noPosition)
            document->repaint((int)(lastMouseX - r), (int)(lastMouseY - r), (int)(2 * r), (int)(2 * r));
    }
}

void SxBrushTool::setBrushSoftness(float newSoftness)
{
    softness = newSoftness;
    rebuildBrush();
}

void SxBrushTool::setBrushOpacity(float opacity)
{
    brushOpacity = opacity;
    rebuildBrush();
}

uint8_t SxBrushTool::opacityByte() const
{
    // An opacity of 0.5 gives 127.5, cut to 127. An opacity of 0.002 gives 0.51, which is not
    // above 1, so it is scaled a second time and ends as 130. The limit comes before the narrowing
    // to a byte, so an opacity above 1 stays at 255 instead of wrapping round.
    float o = brushOpacity * 255.0f;
    if (o <= 1.0f)
        o = brushOpacity * 255.0f * 255.0f;
    return (uint8_t)juce::jlimit(0, 255, (int)o);
}

void SxBrushTool::updateCursor()
{
    if (document == nullptr || !isActive())
        return;
    const float zoom = document->zoom;
    int wanted = 1;
    if (outlineCursor)
    {
        // A higher softness draws the ring up to 15 percent smaller than the brush. With softness
        // 0, size 40 and zoom 2, d is 80 and the picture 160 pixels wide; it is shown at half
        // that, 80 view pixels, which is the brush's diameter at that zoom.
        const float f = juce::jlimit(0.0f, 0.15f, softness * 0.15f);
        const int d = 2 * (int)(brushSize * (1.0f - f));
        wanted = std::max(1, (int)(zoom * (float)d));
    }
    else
        wanted = std::max(1, (int)(brushSize * zoom * 2.0f));
    // A big brush at a high zoom would need an image of gigabytes: past the limit the cursor is
    // drawn smaller and shown stretched to its size.
    const int side = std::min(wanted, maxCursorSide);
    // Taken from the wanted size, not the capped one, so a wanted 5000 gives a picture of 2048
    // shown 2500 wide. It is set before the early return below because the zoom can change the
    // shown size while the capped picture stays the same.
    cursorShownSize = (float)wanted * 0.5f;
    document->setMouseCursor(juce::MouseCursor::NoCursor);
    // Each layer selected and each step of a zoom animation asks again: the same picture (up to
    // 2048 pixels square) is kept rather than drawn anew.
    const CursorRecipe recipe{outlineCursor, side, softness, brushOpacity};
    // Brush size and zoom are not compared themselves, since they affect the picture only through
    // its side. Anything new that changes the drawing has to join the recipe, or the old picture
    // would be kept.
    if (cursorImage != nullptr && recipe == cursorRecipe)
        return;
    if (cursorImage != nullptr)
        cursorImage->release();
    cursorImage = nullptr;
    cursorRecipe = recipe;
    if (outlineCursor)
    {
        juce::Image ring(juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g(ring);
            // The ring is inset by 3 pixels on each side so that its 4-pixel line stays inside the
            // picture. A side of 6 or less leaves no room, and the picture stays transparent.
            const float extent = (float)side - 6.0f;
            if (extent > 0.0f)
            {
                // The wider dark line under the white one leaves an edge of one picture pixel on
                // both sides, which keeps the ring visible on light and dark pictures.
                g.setColour(juce::Colours::black.withAlpha((juce::uint8)100));
                g.drawEllipse(3.0f, 3.0f, extent, extent, 4.0f);
                g.setColour(juce::Colours::white);
                g.drawEllipse(3.0f, 3.0f, extent, extent, 2.0f);
            }
        }
        // The two copies belong together: paintCursor draws the framework image, while cursorImage
        // is what getCursorImage answers and what tells whether there is a cursor at all.
        cursorImage = new SxImageRgbaBytes(ring);
        cursorFrameworkImage = ring;
    }
    else
    {
        // A temporary brush with the picture's side as its diameter; the tool's own brush, which
        // does the stamping, is left alone.
        SxBrush scaled((float)side, softness, brushOpacity);
        cursorImage = dabPicture(*scaled.getScaledDab(1.0f), 55);
        cursorFrameworkImage = cursorImage->createJuceImage();
    }
}

void SxBrushTool::setActive(bool shouldBeActive)
{
    // The base class goes first because updateCursor asks isActive() and has to see the new state.
    SxTool::setActive(shouldBeActive);
    updateCursor();
}

void SxBrushTool::refreshMaskPreview(const SxImageAlphaByte& target)
{
    constexpr uint32_t red = sxPackColour(255, 255, 0, 0);
    if (maskPreview == nullptr || maskPreview->width != target.width || maskPreview->height != target.height)
    {
        if (maskPreview != nullptr)
            maskPreview->release();
        maskPreview = new SxImageRgbaBytes(target.width, target.height);
        // A mask with an empty side still gets an image of at least one pixel, since a JUCE image
        // needs a positive size.
        maskPreviewImage = juce::Image(juce::Image::ARGB, std::max(1, target.width), std::max(1, target.height), false,
                                       juce::SoftwareImageType());
        maskPreviewStale = true;
    }
    // Comparing the address notices an owner that has switched to another mask of the same size,
    // which the size test above lets through.
    if (maskPreviewStale || maskPreviewSource != &target)
    {
        // The owner may have changed the mask since the last stroke: the whole preview anew.
        maskPreview->clear();
        maskPreview->fillColourThroughMask(red, target, nullptr);
        maskPreview->writeToJuceImage(maskPreviewImage, SxRect::unset(), false);
        maskPreviewSource = &target;
        maskPreviewStale = false;
    }
    else if (!maskPreviewDirty.isUnset())
    {
        // During a stroke only where dabs landed since the last paint changes.
        SxRect area = maskPreviewDirty;
        // The limits are width - 1 and height - 1 because the box's right and bottom name the last
        // pixel, not the one after it.
        area.clipTo(0, 0, (float)target.width - 1, (float)target.height - 1);
        maskPreview->clearRect(area.left, area.top, area.right, area.bottom);
        maskPreview->fillColourThroughMask(red, target, &area);
        maskPreview->writeToJuceImage(maskPreviewImage, area, false);
    }
    maskPreviewDirty = SxRect::unset();
}

void SxBrushTool::paintCursor(juce::Graphics& g)
{
    if (cursorImage == nullptr || lastMouseX == noPosition || lastMouseY == noPosition)
        return;
    // A shown size of 80 with the pointer at (100, 100) gives a rectangle from (60, 60), 80 wide
    // and high. Position and size are cut to whole view pixels.
    const float q = cursorShownSize * 0.5f;
    g.setOpacity(1.0f);
    g.drawImage(cursorFrameworkImage, juce::Rectangle<float>((float)(int)(lastMouseX - q), (float)(int)(lastMouseY - q),
                                                             (float)(int)(2 * q), (float)(int)(2 * q)));
}

void SxBrushTool::paintOverlay(juce::Graphics& g, float, float, float, float)
{
    SxImageAlphaByte* target = callback != nullptr ? callback->getTargetMask() : nullptr;
    // The preview is shown only while the button or finger is down; the cursor is painted after it
    // in any case and so stays on top.
    if (target != nullptr && !hideMaskPreview && mouseDown && document != nullptr)
    {
        refreshMaskPreview(*target);
        // Both corners of the mask go through the document's mapping, so the preview lies where
        // the picture is shown and is stretched to the same size.
        const auto a = document->imageToComponent(0, 0);
        const auto b = document->imageToComponent((float)target->width, (float)target->height);
        g.setOpacity(1.0f);
        g.drawImage(maskPreviewImage, {a.x, a.y, b.x - a.x, b.y - a.y}, juce::RectanglePlacement::stretchToFit);
    }
    paintCursor(g);
}

void SxBrushTool::trackPointer(juce::Point<float> position)
{
    if (document == nullptr)
        return;
    const float b = (cursorImage != nullptr ? cursorShownSize * 0.5f : 0.0f) + 1.0f;
    SxRect box;
    // The old position is joined only if there is one; the noPosition marker would otherwise
    // stretch the repaint far outside the view. Old and new areas go out as one box, so the cursor
    // is wiped and redrawn together.
    if (lastMouseX != noPosition && lastMouseY != noPosition)
        box.extendToIncludeRect(lastMouseX - b, lastMouseY - b, lastMouseX + 2 * b, lastMouseY + 2 * b);
    lastMouseX = position.x;
    lastMouseY = position.y;
    box.extendToIncludeRect(lastMouseX - b, lastMouseY - b, lastMouseX + 2 * b, lastMouseY + 2 * b);
    document->repaint((int)box.left, (int)box.top, (int)(box.right - box.left + 1), (int)(box.bottom - box.top + 1));
}

void SxBrushTool::canvasMouseMove(const juce::MouseEvent& e)
{
    trackPointer(e.position);
}

void SxBrushTool::canvasMouseEnter(const juce::MouseEvent&)
{
    // The system cursor is hidden because paintCursor draws the brush in its place.
    if (document != nullptr)
        document->setMouseCursor(juce::MouseCursor::NoCursor);
}

void SxBrushTool::canvasMouseExit(const juce::MouseEvent&)
{
    if (document == nullptr)
        return;
    if (lastMouseX != noPosition && lastMouseY != noPosition)
    {
        const float b = (cursorImage != nullptr ? cursorShownSize * 0.5f : 0.0f) + 1.0f;
        // The repaint has to use the old position before it is forgotten below. Its extent, from b
        // before the pointer to 2 * b after it, matches the one in trackPointer.
        document->repaint((int)(lastMouseX - b), (int)(lastMouseY - b), (int)(3 * b + 1), (int)(3 * b + 1));
    }
    lastMouseX = lastMouseY = noPosition;
    document->setMouseCursor(juce::MouseCursor::NormalCursor);
}

SxRect SxBrushTool::stampAt(SxPoint p)
{
    const SxImageAlphaByte& dab = *brush->getScaledDab(1.0f);
    // Without an owner, or an owner without a mask, there is nothing to paint into.
    if (SxImageAlphaByte* target = callback != nullptr ? callback->getTargetMask() : nullptr)
    {
        // Any mode other than 0 erases. Painting takes its strength as a byte, erasing as a
        // fraction: an opacity of 0.5 erases with 0.175.
        if (mode == 0)
            stampDabPaint(*target, nullptr, p.x, p.y, opacityByte(), dab);
        else
            stampDabErase(*target, nullptr, p.x, p.y, dab, brushOpacity * 0.35f);
    }
    // A dab 41 wide gives a radius of 20 + 1 = 21. The box is answered and marked for the preview
    // even if there was no mask to stamp into.
    const SxRect box = boxAround(p, dab.width / 2 + 1);
    join(maskPreviewDirty, box);
    return box;
}

void SxBrushTool::canvasMouseDown(const juce::MouseEvent& e)
{
    mouseDown = true;
    moved = false;
    maskPreviewStale = true;
    if (document == nullptr)
        return;
    const int touches = touchCount();
    // Painting needs a single touch and no pinch under way; pinching stays set until the last
    // finger is lifted, so a finger left over from a pinch does not paint.
    if (touches == 1 && !pinching)
    {
        const auto view = document->componentToImage(e.position.x, e.position.y);
        SxPoint p(view.x, view.y);
        if (callback != nullptr)
            p = callback->mapPoint(p);
        // The position is kept after mapPoint, so that drags measure distances between mapped
        // points.
        lastImageX = p.x;
        lastImageY = p.y;
        // Assigned, not joined: this starts the bounds of a new stroke, which later dabs extend.
        strokeBounds = stampAt(p);
        renderRegionNow(strokeBounds);
    }
    else if (touches == 2)
    {
        pinching = true;
        SxTool::canvasMouseDown(e);
    }
}

void SxBrushTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (document == nullptr)
        return;
    const int touches = touchCount();
    if (touches == 1 && !pinching)
    {
        trackPointer(e.position);
        const auto view = document->componentToImage(e.position.x, e.position.y);
        SxPoint p(view.x, view.y);
        if (callback != nullptr)
            p = callback->mapPoint(p);
        const float width = (float)dabWidth();
        // For a dab 40 wide, no owner means a step of 8, while an owner that does not override
        // dabSpacing gives 5.
        const float step = callback != nullptr ? callback->dabSpacing(width) : width / 5.0f;
        SxRect segment;
        SxPoint last(lastImageX, lastImageY);
        const int dabs = walkDabs(SxPoint(lastImageX, lastImageY), p, step,
                                  [&](SxPoint q)
                                  {
                                      join(segment, stampAt(q));
                                      last = q;
                                  });
        if (dabs > 0)
        {
            join(strokeBounds, segment);
            // The start of the next walk is the last dab stamped, not the pointer, which keeps the
            // spacing even across events.
            lastImageX = last.x;
            lastImageY = last.y;
            moved = true;
            renderRegionNow(segment);
        }
    }
    else if (touches == 2)
        SxTool::canvasMouseDrag(e);
}

void SxBrushTool::canvasMouseUp(const juce::MouseEvent& e)
{
    mouseDown = false;
    const int touches = touchCount();
    if (touches == 0 && !pinching && document != nullptr)
    {
        // Reached after a plain click, but also after a drag too short for a dab. The press has
        // already stamped one, so a click stamps twice, the second time at the release position.
        if (!moved)
        {
            const auto view = document->componentToImage(e.position.x, e.position.y);
            SxPoint p(view.x, view.y);
            if (callback != nullptr)
                p = callback->mapPoint(p);
            const SxRect box = stampAt(p);
            join(strokeBounds, box);
            renderRegionNow(box);
        }
        if (callback != nullptr)
            callback->strokeEnded(this);
    }
    else if (touches == 1)
        SxTool::canvasMouseUp(e);
    // Cleared only after the tests above, so lifting the last finger of a pinch neither stamps a
    // dab nor reports a stroke end.
    if (touches == 0)
        pinching = false;
}

//==================================================================================================

SxColorBrushTool::SxColorBrushTool(const juce::String& name, const juce::Image& normal, const juce::Image& over,
                                   const juce::Image& down, uint8_t brushMode)
    : SxTool(name, normal, over, down), colour_(SxPixel::fromPacked(sxPackColour(255, 255, 0, 0))), mode(brushMode)
{
    rebuildBrush();
}

SxColorBrushTool::~SxColorBrushTool() = default;

// As in the mask brush, the old brush object is destroyed here, and the diameter is cut to a whole
// number.
void SxColorBrushTool::rebuildBrush()
{
    brush = std::make_unique<SxBrush>((float)(int)brushSize, softness, brushOpacity);
    brush->generateDab();
    if (isActive() && document != nullptr)
        updateCursor();
}

void SxColorBrushTool::setBrushSize(float size)
{
    brushSize = size;
    rebuildBrush();
}

void SxColorBrushTool::setBrushSoftness(float newSoftness)
{
    softness = newSoftness;
    rebuildBrush();
}

void SxColorBrushTool::setBrushOpacity(float opacity)
{
    brushOpacity = opacity;
    rebuildBrush();
}

void SxColorBrushTool::updateCursor()
{
    if (document == nullptr || !isActive())
        return;
    // The system cursor cannot be larger than the screen: a bounded picture is enough.
    const float width = (float)std::max(1, brush->getScaledDab(1.0f)->width);
    // A dab 400 wide at zoom 8 would need 3200 pixels; the scale is held at 2048 / 400 = 5.12
    // instead. The width is at least 1, so the division is defined.
    const float scale = std::min(document->zoom, (float)SxBrushTool::maxCursorSide / width);
    SxImageRgbaBytes* picture = dabPicture(*brush->getScaledDab(scale), 25);
    const juce::Image image = picture->createJuceImage();
    picture->release();
    // This tool hands its dab to the system as the real mouse cursor, with the hot spot at its
    // centre, so it has no pointer tracking or cursor painting of its own.
    document->setMouseCursor(juce::MouseCursor(image, image.getWidth() / 2, image.getHeight() / 2));
}

void SxColorBrushTool::setActive(bool shouldBeActive)
{
    SxTool::setActive(shouldBeActive);
    updateCursor();
}

void SxColorBrushTool::paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom)
{
    SxImageRgbaBytes* target = callback != nullptr ? callback->getTargetImage() : nullptr;
    if (target == nullptr || !mouseDown || hideMaskPreview)
        return;
    g.setOpacity(1.0f);
    // The owner's image itself is drawn, converted anew at each paint, so there is no preview
    // state to keep up to date. The + 1 treats right and bottom as the last pixels covered.
    g.drawImage(target->createJuceImage(), {left, top, right - left + 1, bottom - top + 1},
                juce::RectanglePlacement::stretchToFit);
}

SxRect SxColorBrushTool::stampAt(SxPoint p)
{
    const SxImageAlphaByte& dab = *brush->getScaledDab(1.0f);
    if (SxImageRgbaBytes* target = callback != nullptr ? callback->getTargetImage() : nullptr)
    {
        if (mode == 0)
            stampColorDab(*target, nullptr, p.x, p.y, colour_, dab);
        else
            eraseColorDab(*target, nullptr, p.x, p.y, dab);
    }
    // The margin is 3 pixels here, against 1 in the mask brush: a dab 40 wide gives a radius of
    // 23.
    return boxAround(p, dab.width / 2 + 3);
}

void SxColorBrushTool::canvasMouseDown(const juce::MouseEvent& e)
{
    mouseDown = true;
    moved = false;
    if (document == nullptr)
        return;
    const int touches = touchCount();
    if (touches == 1 && !pinching)
    {
        const auto view = document->componentToImage(e.position.x, e.position.y);
        SxPoint p(view.x, view.y);
        if (callback != nullptr)
            p = callback->mapPoint(p);
        lastImageX = p.x;
        lastImageY = p.y;
        strokeBounds = stampAt(p);
        renderRegionNow(strokeBounds);
    }
    else if (touches == 2)
    {
        pinching = true;
        SxTool::canvasMouseDown(e);
    }
}

void SxColorBrushTool::canvasMouseDrag(const juce::MouseEvent& e)
{
    if (document == nullptr)
        return;
    const int touches = touchCount();
    if (touches == 1 && !pinching)
    {
        const auto view = document->componentToImage(e.position.x, e.position.y);
        SxPoint p(view.x, view.y);
        if (callback != nullptr)
            p = callback->mapPoint(p);
        // The spacing is fixed at a fifth of the dab width; the owner's dabSpacing is not asked
        // here, though its mapPoint is.
        const float step = (float)brush->getScaledDab(1.0f)->width / 5.0f;
        SxRect segment;
        SxPoint last(lastImageX, lastImageY);
        const int dabs = walkDabs(SxPoint(lastImageX, lastImageY), p, step,
                                  [&](SxPoint q)
                                  {
                                      join(segment, stampAt(q));
                                      last = q;
                                  });
        if (dabs > 0)
        {
            join(strokeBounds, segment);
            lastImageX = last.x;
            lastImageY = last.y;
            moved = true;
            renderRegionNow(segment);
        }
    }
    else if (touches == 2)
        SxTool::canvasMouseDrag(e);
}

void SxColorBrushTool::canvasMouseUp(const juce::MouseEvent& e)
{
    mouseDown = false;
    const int touches = touchCount();
    if (touches == 0 && !pinching && document != nullptr)
    {
        // As in the mask brush, a press without a further dab is stamped again on release. The
        // owner's strokeEnded is not called from this tool.
        if (!moved)
        {
            const auto view = document->componentToImage(e.position.x, e.position.y);
            SxPoint p(view.x, view.y);
            if (callback != nullptr)
                p = callback->mapPoint(p);
            const SxRect box = stampAt(p);
            join(strokeBounds, box);
            renderRegionNow(box);
        }
    }
    else if (touches == 1)
        SxTool::canvasMouseUp(e);
    if (touches == 0)
        pinching = false;
}
