/*
 * Lets the user place a crop rectangle over a reduced photo and turns it into whole pixels of the
 * full one. CropInsideComponent keeps the picture's and the crop's rectangles in its own
 * coordinates, draws them and handles dragging; CropController builds the panel around it and
 * passes on ratio choices and button presses. The crop travels between them and the outside as
 * fractions of the picture, which cropPixelArea converts and cutOutCrop copies out. The controls
 * must be created before a crop can be set or read. Apply and cancel both reach the listener
 * through the same button, told apart by its name.
 */
#include "canvas/CropController.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"
#include "widgets/GenericImageList.h"
#include "widgets/SegmentController.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxInterfaceArt.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
/** The last pointer position, shared by every crop picture: a press stores it, drags move it. */
juce::Point<float> lastPointer;

/** How far past a moved edge a repaint reaches: the corner art and the border stick out. */
constexpr float repaintReach = 45.0f;

/** Just below 0.8: the share of the limiting side a ratio's rectangle covers. */
constexpr float ratioCover = 0.79999995f;

/** A fixed ratio: width : height in whole pixels, and width / height as the panel's rectangle keeps it. */
struct FixedRatio
{
    // The whole numbers give cropPixelArea exact sides; the float serves the rectangle on the
    // screen, where a fraction of a pixel does no harm.
    int across, down;
    float ratio;
};

/** Modes 1 to 6; any other mode but 0 is square. */
constexpr std::array<FixedRatio, 6> fixedRatios{
    {{1, 1, 1.0f}, {2, 3, 0.6666667f}, {3, 2, 1.5f}, {3, 4, 0.75f}, {5, 4, 1.25f}, {16, 9, 1.777777f}}};

// Mode 0 also lands on the square here, so callers deal with the free mode before they ask.
const FixedRatio& fixedRatioOf(int mode)
{
    return mode >= 1 && mode <= (int)fixedRatios.size() ? fixedRatios[(size_t)(mode - 1)] : fixedRatios[0];
}

// Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3.
int roundHalfUp(float v)
{
    return (int)std::floor(v + 0.5f);
}

// Edges are inclusive: left 0 and right 99 are 100 pixels wide. A fractional width is cut to whole
// pixels.
int widthOf(const SxRect& r)
{
    return (int)(r.right - r.left + 1.0f);
}

int heightOf(const SxRect& r)
{
    return (int)(r.bottom - r.top + 1.0f);
}

// Crosses from inclusive edges to JUCE's exclusive ones: the result's right side lies one pixel
// past the last one covered. The origin keeps its fraction.
juce::Rectangle<float> areaOf(const SxRect& r)
{
    return {r.left, r.top, (float)widthOf(r), (float)heightOf(r)};
}

/** A band around an edge that moved from a to b (x or y), along [from, to] of the other axis. */
juce::Rectangle<int> edgeBand(bool vertical, float a, float b, float from, float to)
{
    // An edge dragged from 100 to 120 gives a band from 55 to 165, which covers the border and
    // corner art at both places and the strip between them.
    const float low = std::min(a, b) - repaintReach, high = std::max(a, b) + repaintReach;
    const float alongLow = from - repaintReach, alongHigh = to + repaintReach;
    const auto band = vertical ? juce::Rectangle<float>::leftTopRightBottom(low, alongLow, high, alongHigh)
                               : juce::Rectangle<float>::leftTopRightBottom(alongLow, low, alongHigh, high);
    return band.getSmallestIntegerContainer();
}

/** The four corner pictures, decoded once: top-left, top-right, bottom-left, bottom-right. */
const std::array<juce::Image, 4>& cornerArt()
{
    static const std::array<juce::Image, 4> art{getInterfaceArt("crop-circle-l.r"), getInterfaceArt("crop-circle-l.l"),
                                                getInterfaceArt("crop-circle-u.r"), getInterfaceArt("crop-circle-u.l")};
    return art;
}
} // namespace

//==============================================================================
CropInsideComponent::CropInsideComponent(CropController& owner) : mOwner(owner)
{
}

// Places the picture once. It does nothing while the picture or the component's size is lacking,
// so methods that need the rectangle call it again; after it has succeeded, later calls return at
// once and a new size does not refit the picture.
void CropInsideComponent::fitPicture()
{
    if (!mPictureRect.isEmpty())
        return;
    const SxImageRgbaBytes* picture = mOwner.getPicture();
    const int cw = getWidth(), ch = getHeight();
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0 || cw <= 0 || ch <= 0)
        return;
    const float pw = (float)picture->width, ph = (float)picture->height;

    // The smaller scale lets the whole picture fit: 4000 x 2000 in a 500 x 400 component gives
    // 0.125 and a fitted size of 500 x 250.
    const float s = std::min((float)cw / pw, (float)ch / ph);
    const int fittedW = (int)(pw * s), fittedH = (int)(ph * s);

    // Margins keep the corner art inside the component, thinner along the short side.
    const float aspect = pw / ph;
    // The margins follow the picture's shape, so taking them off nearly keeps its ratio: a 2:1
    // picture gets 10 and 5.
    float mx = 10.0f, my = 10.0f;
    if (aspect < 1.0f)
        mx = 10.0f * aspect;
    else
        my = 10.0f / aspect;

    // The margins are taken off here and again below. With 500 x 250 fitted into 500 x 400, this
    // rectangle is 480 x 240, and the final one runs from 20 to 479 across and from 85 to 314
    // down, 460 x 230 in the centre.
    const SxRect inner(mx, my, (float)fittedW - 1.0f - mx, (float)fittedH - 1.0f - my);
    int w = widthOf(inner), h = heightOf(inner);
    SxRect crop;
    crop.left = (float)((cw - w) / 2) + mx;
    crop.top = (float)((ch - h) / 2) + my;
    crop.right = crop.left + (float)(w - 1) - 2.0f * mx;
    crop.bottom = crop.top + (float)(h - 1) - 2.0f * my;

    // In a very small component the margins eat up the picture and its edges cross. Then 85
    // percent of the fitted size is centred without margins.
    if (crop.left > crop.right || crop.top > crop.bottom)
    {
        const SxRect small(0.0f, 0.0f, (float)(fittedW - 1) * 0.85f, (float)(fittedH - 1) * 0.85f);
        w = widthOf(small);
        h = heightOf(small);
        crop.left = (float)((cw - w) / 2);
        crop.top = (float)((ch - h) / 2);
        crop.right = crop.left + (float)(w - 1);
        crop.bottom = crop.top + (float)(h - 1);
    }
    // The crop starts as the whole picture. Setting the picture's rectangle is also what marks the
    // fitting as done.
    mCropRect = crop;
    mPictureRect = crop;

    // Drawn at 1.5 times its place so a screen scale or a zoom of the window stays sharp. Area
    // averaging does the large reduction from a full-size photo in one pass without aliasing.
    const int displayW = std::max(1, (int)((float)widthOf(mPictureRect) * 1.5f));
    const int displayH = std::max(1, (int)((float)heightOf(mPictureRect) * 1.5f));
    auto* display = new SxImageRgbaBytes(displayW, displayH);
    display->drawScaled(*picture, SxRect(0.0f, 0.0f, pw - 1.0f, ph - 1.0f),
                        SxRect(0.0f, 0.0f, (float)(displayW - 1), (float)(displayH - 1)),
                        SxInterpolationMethod::areaAverage);
    mDisplayImage = display->createJuceImage();
    display->release();
    repaint();
}

// Fractions are measured over the width less one because the edges are inclusive: with a picture
// from 20 to 479, 0 gives 20 and 1 gives 479, the last pixel. They are used as given, without
// limits.
void CropInsideComponent::setRelativeRect(float left, float top, float right, float bottom)
{
    fitPicture();
    const float w1 = (float)(widthOf(mPictureRect) - 1), h1 = (float)(heightOf(mPictureRect) - 1);
    mCropRect = SxRect(mPictureRect.left + w1 * left, mPictureRect.top + h1 * top, mPictureRect.left + w1 * right,
                       mPictureRect.top + h1 * bottom);
    repaint();
}

// The inverse of setRelativeRect. The right and bottom are measured back from the picture's far
// edges, so a crop touching them gives exactly 1 even where the whole-pixel width has dropped a
// fraction.
SxRect CropInsideComponent::getRelativeRect() const
{
    const float w1 = (float)(widthOf(mPictureRect) - 1), h1 = (float)(heightOf(mPictureRect) - 1);
    // Without an extent to divide by, the crop counts as the whole picture.
    if (w1 <= 0.0f || h1 <= 0.0f)
        return SxRect(0.0f, 0.0f, 1.0f, 1.0f);
    return SxRect((mCropRect.left - mPictureRect.left) / w1, (mCropRect.top - mPictureRect.top) / h1,
                  1.0f - (mPictureRect.right - mCropRect.right) / w1,
                  1.0f - (mPictureRect.bottom - mCropRect.bottom) / h1);
}

// The free mode answers with the picture's own ratio, or 1 before there is a picture.
float CropInsideComponent::getRatio() const
{
    if (mRatioMode == 0)
        return heightOf(mPictureRect) > 0 ? (float)widthOf(mPictureRect) / (float)heightOf(mPictureRect) : 1.0f;
    return fixedRatioOf(mRatioMode).ratio;
}

// A fixed mode replaces the crop with a centred rectangle of that ratio, while mode 0 leaves it
// where it is. The mode is kept even when there is no picture to fit yet.
void CropInsideComponent::setRatioMode(int mode)
{
    mRatioMode = mode;
    if (mode == 0)
        return;
    fitPicture();
    if (widthOf(mPictureRect) <= 0 || heightOf(mPictureRect) <= 0)
        return;
    // k is the ratio expressed in fractions of the picture's sides. A square on a 460 x 230
    // picture gives 1 / 2 = 0.5, so the crop takes about 0.4 of the width and 0.8 of the height,
    // 184 pixels each way. From k = 1 on, the width is the side held at 0.8.
    const float k = getRatio() / ((float)widthOf(mPictureRect) / (float)heightOf(mPictureRect));
    if (k < 1.0f)
        setRelativeRect(0.5f - k * ratioCover * 0.5f, 0.1f, 0.5f + k * ratioCover * 0.5f, 0.9f);
    else
        setRelativeRect(0.1f, 0.5f - ratioCover / k * 0.5f, 0.9f, 0.5f + ratioCover / k * 0.5f);
}

juce::Point<float> CropInsideComponent::fitSizeToRatio(float w, float h) const
{
    if (mRatioMode == 0)
        return {w, h};
    // The largest size of the ratio inside w x h: the width limits it when w / r fits in h.
    const float r = getRatio();
    // For 3:2 and a space of 300 x 100, the full width would need a height of 200, so the height
    // decides and the result is 150 x 100.
    if (w / r <= h)
        return {w, w / r};
    return {h * r, h};
}

// Works in fractions of the picture's sides, unlike fitSizeToRatio: for a square on a 2:1 picture,
// 0.4 of the width asks for 0.8 of the height.
juce::Point<float> CropInsideComponent::heightForWidth(float w, float h) const
{
    if (mRatioMode == 0 || heightOf(mPictureRect) <= 0)
        return {w, h};
    return {w, w / (getRatio() / ((float)widthOf(mPictureRect) / (float)heightOf(mPictureRect)))};
}

juce::Point<float> CropInsideComponent::clampToPicture(juce::Point<float> p) const
{
    // The last pixel inside the picture. The std::max below keeps the upper limit from falling
    // under the lower one when there is no picture, which jlimit does not allow.
    const float right = mPictureRect.left + (float)widthOf(mPictureRect) - 1.0f;
    const float bottom = mPictureRect.top + (float)heightOf(mPictureRect) - 1.0f;
    return {juce::jlimit(mPictureRect.left, std::max(mPictureRect.left, right), p.x),
            juce::jlimit(mPictureRect.top, std::max(mPictureRect.top, bottom), p.y)};
}

void CropInsideComponent::mouseDown(const juce::MouseEvent& event)
{
    const auto p = event.position;
    lastPointer = p;
    const float right = mCropRect.left + (float)widthOf(mCropRect) - 1.0f;
    const float bottom = mCropRect.top + (float)heightOf(mCropRect) - 1.0f;
    const std::array<juce::Point<float>, 4> corners{
        juce::Point<float>(mCropRect.left, mCropRect.top), juce::Point<float>(right, mCropRect.top),
        juce::Point<float>(mCropRect.left, bottom), juce::Point<float>(right, bottom)};
    // Corners are tried before the inside, so a press near a corner resizes even when it lies
    // within the crop. Where two corners are in reach, the earlier one wins.
    mDragHandle = noHandle;
    // The handle is the first handle's value plus the index, so the handle constants must follow
    // the order of the corners array.
    for (int i = 0; i < 4 && mDragHandle == noHandle; ++i)
        if (p.getDistanceFrom(corners[(size_t)i]) <= handleReach)
            mDragHandle = topLeftHandle + i;
    // A press outside the crop and away from its corners leaves no handle, and the drags after it
    // do nothing.
    if (mDragHandle == noHandle && p.x >= mCropRect.left && p.x <= mCropRect.right && p.y >= mCropRect.top &&
        p.y <= mCropRect.bottom)
        mDragHandle = moveHandle;
    repaint();
}

void CropInsideComponent::mouseDrag(const juce::MouseEvent& event)
{
    // A pointer that leaves the picture is brought back to its border, so the crop keeps following
    // along that edge.
    const auto q = clampToPicture(event.position);
    if (mDragHandle == moveHandle)
        moveCrop(q);
    else if (mDragHandle != noHandle)
        dragCorner(q);
}

// Resizes around the opposite corner, which stays fixed for the whole drag.
void CropInsideComponent::dragCorner(juce::Point<float> to)
{
    const SxRect old = mCropRect;
    const bool left = mDragHandle == topLeftHandle || mDragHandle == bottomLeftHandle;
    const bool top = mDragHandle == topLeftHandle || mDragHandle == topRightHandle;
    const float oppositeX = left ? old.right : old.left;
    const float oppositeY = top ? old.bottom : old.top;

    // Kept inside the picture and at least the handle reach away from the opposite corner.
    auto corner = clampToPicture(to);
    // This limit also keeps the dragged corner on its own side of the fixed one, so the rectangle
    // cannot turn inside out.
    corner.x = left ? std::min(corner.x, oppositeX - handleReach) : std::max(corner.x, oppositeX + handleReach);
    corner.y = top ? std::min(corner.y, oppositeY - handleReach) : std::max(corner.y, oppositeY + handleReach);

    // Fitting to the ratio can shorten a side but not lengthen it, so the result stays within the
    // limits just applied to the corner. With a fixed ratio the corner may therefore trail behind
    // the pointer.
    const auto size = fitSizeToRatio(std::abs(oppositeX - corner.x), std::abs(oppositeY - corner.y));
    if (left)
        mCropRect.left = oppositeX - size.x;
    else
        mCropRect.right = oppositeX + size.x;
    if (top)
        mCropRect.top = oppositeY - size.y;
    else
        mCropRect.bottom = oppositeY + size.y;
    lastPointer = to;

    const float oldX = left ? old.left : old.right, newX = left ? mCropRect.left : mCropRect.right;
    const float oldY = top ? old.top : old.bottom, newY = top ? mCropRect.top : mCropRect.bottom;
    // Two edges move in a corner drag, one upright and one level. Each band spans the old and the
    // new rectangle, so the ends of the other two edges are redrawn as well.
    repaint(edgeBand(true, oldX, newX, std::min(old.top, mCropRect.top), std::max(old.bottom, mCropRect.bottom)));
    repaint(edgeBand(false, oldY, newY, std::min(old.left, mCropRect.left), std::max(old.right, mCropRect.right)));
}

void CropInsideComponent::moveCrop(juce::Point<float> to)
{
    const SxRect old = mCropRect;
    const float pictureRight = mPictureRect.left + (float)widthOf(mPictureRect) - 1.0f;
    const float pictureBottom = mPictureRect.top + (float)heightOf(mPictureRect) - 1.0f;
    // Each axis stops at the picture's edge on its own, so the other one still follows the pointer.
    const auto limit = [](float value, float low, float high) { return std::min(std::max(value, low), high); };
    // The step is counted backwards, last position minus new, and subtracted below. For a crop
    // from 100 to 300 in a picture from 20 to 479 it may lie between -179 and 80: a pointer moving
    // 200 to the right gives -179, and the crop stops at 279 to 479.
    const float dx = limit(lastPointer.x - to.x, mCropRect.right - pictureRight, mCropRect.left - mPictureRect.left);
    const float dy = limit(lastPointer.y - to.y, mCropRect.bottom - pictureBottom, mCropRect.top - mPictureRect.top);
    mCropRect = SxRect(mCropRect.left - dx, mCropRect.top - dy, mCropRect.right - dx, mCropRect.bottom - dy);
    // Stored even when the crop was stopped at an edge, so it moves again as soon as the pointer
    // turns back.
    lastPointer = to;

    // The border and corners moved; the clear inside of both rectangles did not.
    SxRect outer = old;
    outer.extendToIncludeRect(mCropRect.left, mCropRect.top, mCropRect.right, mCropRect.bottom);
    outer.expand(repaintReach);
    SxRect common(std::max(old.left, mCropRect.left), std::max(old.top, mCropRect.top),
                  std::min(old.right, mCropRect.right), std::min(old.bottom, mCropRect.bottom));
    // Shrunk by the same reach, so that border and corner art lying just inside either rectangle
    // stay out of the part that is left alone.
    common.shrink(repaintReach);
    juce::RectangleList<int> region(areaOf(outer).getSmallestIntegerContainer());
    // A small crop or a long step leaves no shared inside, and the whole outer rectangle is then
    // repainted.
    if (common.left < common.right && common.top < common.bottom)
        region.subtract(areaOf(common).toNearestIntEdges());
    for (const auto& area : region)
        repaint(area);
}

void CropInsideComponent::paint(juce::Graphics& g)
{
    // Nothing is drawn until fitPicture has succeeded.
    if (!mDisplayImage.isValid() || mPictureRect.isEmpty())
        return;
    const auto picture = areaOf(mPictureRect);
    const auto crop = areaOf(mCropRect);
    // One whole-pixel rectangle serves both to leave the crop out and to clip to it, so the two
    // drawings of the picture meet without a seam.
    const auto cropPixels = crop.getSmallestIntegerContainer();

    // The picture outside the crop, then a veil over the whole picture, then the crop clear again.
    {
        juce::Graphics::ScopedSaveState state(g);
        g.excludeClipRegion(cropPixels);
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        g.drawImage(mDisplayImage, picture);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOpacity(0.6f);
        g.setColour(juce::Colour((juce::uint8)15, (juce::uint8)15, (juce::uint8)15, (juce::uint8)160));
        g.fillRect(picture);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(cropPixels);
        // JUCE draws images with the context's current opacity; it has to be full here for the
        // picture to cover the veil inside the crop.
        g.setOpacity(1.0f);
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        g.drawImage(mDisplayImage, picture);
    }

    const float l = crop.getX(), t = crop.getY(), r = crop.getRight(), b = crop.getBottom();
    juce::Path border;
    border.startNewSubPath(l, t);
    border.lineTo(r, t);
    border.lineTo(r, b);
    border.lineTo(l, b);
    border.closeSubPath();
    g.setColour(juce::Colours::white);
    g.strokePath(border, juce::PathStrokeType(3.0f));

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const auto& art = cornerArt();
    // The same order as cornerArt, so that each picture lands on its own corner.
    const std::array<juce::Point<float>, 4> corners{juce::Point<float>(l, t), juce::Point<float>(r, t),
                                                    juce::Point<float>(l, b), juce::Point<float>(r, b)};
    // The art is 20 pixels wide and centred on the corner, so it sticks out by 10, well inside the
    // reach used for repaints.
    for (size_t i = 0; i < 4; ++i)
        g.drawImage(art[i], juce::Rectangle<float>(corners[i].x - 10.0f, corners[i].y - 10.0f, 20.0f, 20.0f));
}

//==============================================================================
juce::Rectangle<int> cropPixelArea(const SxRect& fractions, int ratioMode, int width, int height)
{
    // A photo without pixels gives an empty area, which cutOutCrop has to allow for.
    if (width <= 0 || height <= 0)
        return {};
    // The far sides are limited to lie at or past the near ones, so reversed fractions end as an
    // extent of zero rather than a negative one.
    const float left = juce::jlimit(0.0f, 1.0f, fractions.left), top = juce::jlimit(0.0f, 1.0f, fractions.top);
    const float right = juce::jlimit(left, 1.0f, fractions.right), bottom = juce::jlimit(top, 1.0f, fractions.bottom);
    const float w = (float)width, h = (float)height;
    if (ratioMode == 0)
    {
        // Free: each side truncated on its own.
        const int x0 = juce::jlimit(0, width - 1, (int)(w * left));
        const int y0 = juce::jlimit(0, height - 1, (int)(h * top));
        // The size comes from the difference of the fractions, with at least one pixel and no more
        // than is left beside the corner: 0.25 to 0.75 of 1000 pixels starts at 250 and is 500
        // wide.
        return {x0, y0, juce::jlimit(1, width - x0, (int)(w * (right - left))),
                juce::jlimit(1, height - y0, (int)(h * (bottom - top)))};
    }

    // The panel's picture is fitted in whole pixels with margins, so its two axes scale the photo a
    // little differently, and the fractions of a rectangle of the ratio on the screen are not quite
    // of the ratio in the photo. The sides are therefore made here: whole steps of the ratio, nearest
    // the chosen size, centred where the user put the rectangle.
    const auto& fixed = fixedRatioOf(ratioMode);
    const float chosenW = w * (right - left), chosenH = h * (bottom - top);
    int cutW = 0, cutH = 0;
    // The largest count of whole steps that fits: 4000 x 3000 at 16:9 allows min(250, 333) = 250.
    if (const int most = std::min(width / fixed.across, height / fixed.down); most >= 1)
    {
        // The two axes may disagree slightly, so their step counts are averaged. At 16:9 a chosen
        // 3200 x 1790 gives 200 and 198.9, rounded to 199 steps and a cut of 3184 x 1791.
        const float steps = (chosenW / (float)fixed.across + chosenH / (float)fixed.down) * 0.5f;
        const int n = juce::jlimit(1, most, roundHalfUp(steps));
        cutW = n * fixed.across;
        cutH = n * fixed.down;
    }
    else if (width * fixed.down <= height * fixed.across)
    {
        // No room for one whole step: the nearest sides that fit.
        cutW = width;
        // The width is the tighter side: 10 x 8 pixels at 16:9 keep all 10 across and take 5.6,
        // rounded to 6, down.
        cutH = juce::jlimit(1, height, roundHalfUp(w * (float)fixed.down / (float)fixed.across));
    }
    else
    {
        // The height is the tighter side: 40 x 5 pixels at 16:9 keep all 5 down and take 8.9,
        // rounded to 9, across.
        cutH = height;
        cutW = juce::jlimit(1, width, roundHalfUp(h * (float)fixed.across / (float)fixed.down));
    }
    // The cut is centred on the middle of the chosen rectangle, then pushed back inside where
    // rounding or a larger side would carry it over the photo's edge.
    const int x0 = juce::jlimit(0, width - cutW, roundHalfUp(w * (left + right) * 0.5f - (float)cutW * 0.5f));
    const int y0 = juce::jlimit(0, height - cutH, roundHalfUp(h * (top + bottom) * 0.5f - (float)cutH * 0.5f));
    return {x0, y0, cutW, cutH};
}

// Returns a new image that the caller owns and must release; the photo itself is left unchanged.
SxImageRgbaBytes* cutOutCrop(const SxImageRgbaBytes& picture, const SxRect& fractions, int ratioMode)
{
    const auto area = cropPixelArea(fractions, ratioMode, picture.width, picture.height);
    // An empty area still gives a 1 x 1 image, so the result always has a pixel.
    auto* cut = new SxImageRgbaBytes(std::max(1, area.getWidth()), std::max(1, area.getHeight()));
    // The source rectangle has inclusive edges while the area's right and bottom are exclusive,
    // hence the 1 taken off each.
    cut->blitFrom(picture, (float)area.getX(), (float)area.getY(), (float)(area.getRight() - 1),
                  (float)(area.getBottom() - 1), 0.0f, 0.0f);
    return cut;
}

//==============================================================================
CropController::CropController() : SxComponent(juce::String())
{
    // Without keyboard focus the Escape key would not reach keyPressed.
    setWantsKeyboardFocus(true);
}

CropController::~CropController() = default;

// Children are added from back to front, so the background has to come first.
void CropController::createControls()
{
    mBackground = std::make_unique<ColorComponent>();
    mBackground->mColour = juce::Colour((juce::uint8)32, (juce::uint8)32, (juce::uint8)32, (juce::uint8)255);
    mBackground->setOpaque(true);
    addAndMakeVisible(mBackground.get());
    sx::setBounds(*mBackground, "0, 0, left + parent.width, top+parent.height");

    mTitleBar = std::make_unique<SxColorComponent>();
    mTitleBar->setColour(SxColorComponent::packOpaque(72, 72, 72));
    mTitleBar->setOpaque(true);
    addAndMakeVisible(mTitleBar.get());
    sx::setBounds(*mTitleBar, "0, 0, left + parent.width, top + 26");

    mTitleLabel = slidePanelParts::makeTitleLabel("Crop");
    addAndMakeVisible(mTitleLabel.get());
    sx::setBounds(*mTitleLabel, "(parent.width / 2) - (width / 2), 3, left + 190, top + 23");

    const auto dialog = getInterfaceArt("butn_iphone-dialog");
    const auto dialogDown = getInterfaceArt("butn_iphone-dialog-down");
    mApplyButton = std::make_unique<juce::ImageButton>("applyButton");
    // The first argument resizes the button to its image, so the bounds are set after this call.
    // The normal and hover states share one picture.
    mApplyButton->setImages(true, true, true, dialog, 1.0f, {}, dialog, 1.0f, {}, dialogDown, 1.0f, {});
    mApplyButton->addListener(this);
    addAndMakeVisible(mApplyButton.get());
    sx::setBounds(*mApplyButton, "(parent.width / 2) - (width / 2), parent.height - 31 - 10 + 1, left + 92, top + 31");
    mApplyLabel = slidePanelParts::addButtonCaption(*mApplyButton, "Apply");

    mRatioStrip = std::make_unique<SxScrollingSegmentController>(true);
    mRatioStrip->mSegmentWidth = 100;
    mRatioStrip->setSegmentCallback(this);
    // A segment's index is used directly as the ratio mode: the first must be the free one, 0, and
    // the second the square, 1.
    mRatioStrip->addSegment("Custom");
    mRatioStrip->addSegment("Square");
    addAndMakeVisible(mRatioStrip.get());
    sx::setBounds(*mRatioStrip, "0, parent.height - 76, left + parent.width, top + 27");
    mRatioStrip->buildSegments();
    mRatioStrip->resized();

    mInside = std::make_unique<CropInsideComponent>(*this);
    mInside->setOpaque(false);
    addAndMakeVisible(mInside.get());
    // Starts just below the 26-pixel title bar and ends 79 pixels above the panel's bottom, 3
    // above the ratio strip.
    sx::setBounds(*mInside, "4, 27, left+parent.width - 8, top + parent.height - (79 + 27)");

    // The creator takes the focus for a panel it shows later.
    if (isShowing())
        grabKeyboardFocus();
    // If the panel has no size or picture yet, this does nothing, and the next call that sets a
    // crop or a fixed ratio tries again.
    mInside->fitPicture();
}

void CropController::setCrop(float left, float top, float right, float bottom, int ratioIndex)
{
    if (mInside == nullptr)
        return;
    // A negative index leaves the strip's selection as it is.
    if (mRatioStrip != nullptr && ratioIndex >= 0)
        mRatioStrip->setSelectedIndex((unsigned int)ratioIndex);
    // The mode goes first: a fixed ratio puts its own centred rectangle in place, which the given
    // one then replaces. The other way round, the caller's crop would be lost.
    mInside->setRatioMode(ratioIndex);
    mInside->setRelativeRect(left, top, right, bottom);
}

void CropController::getCrop(SxRect& rect, int& ratioIndex) const
{
    if (mInside == nullptr)
    {
        // Before the controls exist the answer is the whole picture in the free mode.
        rect = SxRect(0.0f, 0.0f, 1.0f, 1.0f);
        ratioIndex = 0;
        return;
    }
    ratioIndex = mInside->getRatioMode();
    rect = mInside->getRelativeRect();
}

void CropController::segmentChanged(int index, juce::Component*)
{
    if (mInside != nullptr)
        mInside->setRatioMode(index);
}

void CropController::buttonClicked(juce::Button* button)
{
    auto* host = SxAppHost::getInstance();
    // The question is asked just for Apply in a host with layers; in other cases the press counts
    // as confirmed at once.
    if (button == nullptr || button->getName() != "applyButton" || host == nullptr || !host->isLayerBased())
    {
        confirmationAnswered(button, true);
        return;
    }
    // The box is answered later, when the panel or the button may be gone; these pointers then
    // read as null.
    juce::Component::SafePointer<CropController> self(this);
    juce::Component::SafePointer<juce::Button> clicked(button);
    // The crop is made on the photo the question was asked about: a photo handed over meanwhile waits.
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "Crop Image?",
                                       "This will clear your layers back to the defaults", "OK", "Cancel", this,
                                       juce::ModalCallbackFunction::create(
                                           [self, clicked, hold = host->holdDocumentWhileAsking()](int result)
                                           {
                                               // The captured hold lives as long as this callback
                                               // does, so it lasts until the box has been answered.
                                               if (self != nullptr)
                                                   self->confirmationAnswered(clicked.getComponent(), result != 0);
                                           }));
}

void CropController::confirmationAnswered(juce::Button* button, bool confirmed)
{
    if (!confirmed)
    {
        // The creator hears of the closed box and lets the panel go.
        if (auto* box = dynamic_cast<SxCallOutBox*>(getParentComponent()); box != nullptr && !box->isDismissed())
            box->dismiss();
        return;
    }
    // The listener may delete this panel: nothing is touched after it was told.
    if (mListener != nullptr && button != nullptr)
        mListener->controlChanged(button);
}

// Escape takes the panel off the screen at once but tells the listener through a posted message,
// because the listener may delete the panel and that must not happen inside the panel's own key
// handler. JUCE's message queue takes charge of the new message.
bool CropController::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    (new CancelCropDialogMessage(mListener, this))->post();
    return true;
}

void CancelCropDialogMessage::messageCallback()
{
    auto* panel = mPanel.getComponent();
    // The panel may have been deleted between the key press and this message; there is then nobody
    // left to report for.
    if (panel == nullptr || panel->getApplyButton() == nullptr)
        return;
    auto* button = panel->getApplyButton();
    // The listener is handed the Apply button here too, so the new name has to be in place before
    // the call for it to read as a cancel.
    button->setName("cropCancel");
    if (mListener != nullptr)
        mListener->controlChanged(button);
}
