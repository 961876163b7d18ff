#pragma once
// A drawn line: the points of a stroke or signature with the canvas size they belong to.
#include "foundation/SxPoint.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

/** The most points a stored list may load and resampling may make (4 Mi points, 32 MB): hand-drawn
    lines have thousands, so a larger count is damaged data. */
constexpr size_t maxPointListPoints = size_t(1) << 22;

class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxPropertySet;

/** The points of a line together with the canvas size (refWidth x refHeight) at which they were
    recorded, so the line can follow the picture to any other size. (0, 0) means no reference
    size. Plain value: copies copy points and reference size. One thread at a time.
*/
class PointList
{
public:
    SxPointVector points;
    float refWidth = 0.0f;
    float refHeight = 0.0f;

    PointList() = default;
    PointList(float referenceWidth, float referenceHeight) : refWidth(referenceWidth), refHeight(referenceHeight) {}

    /** Stores the list under key as one base64 text (the framework's MemoryBlock form) of
        little-endian bytes: int32 count, count float32 x/y pairs, then refWidth and refHeight
        when both are non-zero. */
    void saveToPropertySet(SxPropertySet& parent, const juce::String& key) const;

    /** Replaces the points from the value under key: the base64 form, or the older nested set
        with "Count" and "Item=<i>ValueX" / "Item=<i>ValueY". The stored reference size is taken
        only when this list's reference size is non-zero before the load. A missing key leaves
        the list empty. A count that the data cannot hold, or above maxPointListPoints, loads no
        points. */
    void loadFromPropertySet(const SxPropertySet& parent, const juce::String& key);

    /** Every point carried from oldW x oldH to newW x newH by the fit mode (SxPoint::rescale);
        the new size becomes the reference size. */
    void rescale(float newW, float newH, float oldW, float oldH, int mode);

    /** As rescale from the stored reference size. Without a reference size (either dimension
        0) the points cannot be placed: they stay as they are and only the new size is stored. */
    void rescaleTo(float newW, float newH, int mode);

    /** Walking forward, each interior point becomes amount * (midpoint of its neighbours) +
        (1 - amount) * itself, seeing the already smoothed previous point. Ends stay. */
    void smooth(float amount);

    /** Adds offset to every point. */
    void translate(const SxPoint& offset);

    /** Replaces the points by a smooth curve: the first point, then 20 interpolated samples
        between each pair of interior neighbours. Fewer than 3 points leave the first alone. */
    void smoothCurve();

    /** Keeps the first point, every point at least spacing from the last kept one, and the last
        point. */
    void thin(float spacing);

    /** A new list (with this list's reference size) whose segments are each split into n steps;
        the first point is not repeated. n <= 1 gives a copy. */
    PointList subdivide(int n) const;

    /** Removes points at sharp turns (smoothing the neighbours around each) and points closer
        than 4 to their predecessor. Returns the new point count - 1. */
    int simplifyStroke();

    /** Separating-axis style test of two point sets: false when their projections on an axis made
        from any edge of either set are apart. */
    bool projectionsOverlap(const PointList& other) const;

    /** Draws the thinned line (thin(1)) as one-pixel lines of 255, from its second segment on. */
    void drawIntoMask(SxImageAlphaByte& mask) const;

    /** The same into a colour image, in opaque white. */
    void drawIntoImage(SxImageRgbaBytes& image) const;

    size_t size() const noexcept { return points.size(); }
    bool empty() const noexcept { return points.empty(); }
    void add(const SxPoint& p) { points.push_back(p); }
    void clear() noexcept { points.clear(); }
    SxPoint& operator[](size_t i) noexcept { return points[i]; }
    const SxPoint& operator[](size_t i) const noexcept { return points[i]; }
};

/** An ordered list of point lists (one per stroke, in drawing order). */
using PointListVector = std::vector<PointList>;

/** Thins the list itself (PointList::thin), then returns its points resampled so that
    consecutive points are about spacing apart, ending with its last point. A spacing that is
    not positive returns the thinned points as they are. At most about maxPointListPoints points
    come back: beyond that budget (points very far apart) segments are split into fewer steps. */
SxPointVector resamplePoints(PointList& list, float spacing);
