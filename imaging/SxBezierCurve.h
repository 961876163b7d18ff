#pragma once
// Cubic Bezier paths: the outlines that mask tracing produces and the chained strokes of the
// automatic generators, and the ways of turning them into polylines for stroke records.
//
// Plain values; one thread at a time per curve. Distances are single-precision SxPoint distances.
#include "foundation/PointList.h"
#include "foundation/SxPoint.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class SxPropertySet;

/** One anchor of a path with its two handles. */
struct SxBezierPoint
{
    SxPoint mAnchor;  ///< the point the path passes through
    SxPoint mHandle1; ///< incoming handle: second control point of the segment ending here
    SxPoint mHandle2; ///< outgoing handle: first control point of the segment starting here
};

/** One segment as a cubic polynomial: x(t) = ax t^3 + bx t^2 + cx t + P0.x, likewise y, t in 0..1. */
struct SxBezierSegment
{
    SxPoint p0, p1, p2, p3;
    double ax = 0.0, bx = 0.0, cx = 0.0;
    double ay = 0.0, by = 0.0, cy = 0.0;

    /** Sets the control points and derives the coefficients. */
    void setControlPoints(const SxPoint& start, const SxPoint& control1, const SxPoint& control2, const SxPoint& end);

    /** The point at t, evaluated in double precision. */
    double xAt(double t) const noexcept { return ((ax * t + bx) * t + cx) * t + double(p0.x); }
    double yAt(double t) const noexcept { return ((ay * t + by) * t + cy) * t + double(p0.y); }
};

class SxBezierCurve;

/** Curves a call makes for its caller: the caller owns them through the list. */
using SxBezierCurveList = std::vector<std::unique_ptr<SxBezierCurve>>;

/** A path of cubic segments through its points. An open path of n points has n - 1 segments; a
    closed one has n, the last running back to point 0. Walks over segments treat a path of one
    point as one segment. Sample counts below 1 are taken as 1. */
class SxBezierCurve
{
public:
    std::vector<SxBezierPoint> points;
    bool closed = false;      ///< stored as "Closed"
    bool positivePath = true; ///< stored as "PositivePath": an outline of foreground, not of a hole

    SxBezierCurve() = default;
    SxBezierCurve(const SxBezierCurve&) = default;
    SxBezierCurve& operator=(const SxBezierCurve&) = default;
    virtual ~SxBezierCurve() = default;

    /** Stores the curve under key as the XML text of a nested set: "Closed", "PositivePath",
        "PointCount", then per point i "mAnchor.x<i>", "mAnchor.y<i>", "mHandle1.x<i>",
        "mHandle1.y<i>", "mHandle2.x<i>", "mHandle2.y<i>" (six significant digits). */
    virtual void saveToPropertySet(SxPropertySet& set, const juce::String& key) const;

    /** Reads a curve stored by saveToPropertySet; a missing key or a value that is not a stored
        set leaves the curve unchanged. Missing inner keys read as 0. The count is capped by the
        number of pairs the stored set holds (damaged data must not allocate without bound); a
        negative count gives no points. */
    virtual void loadFromPropertySet(const SxPropertySet& set, const juce::String& key);

    /** n - 1 for an open path, n for a closed one, 1 for a single point, 0 without points. */
    int getSegmentCount() const noexcept;

    /** Segment i (below getSegmentCount; any value for a single point, which gives P0 = P2 = P3 =
        its anchor and P1 = its outgoing handle). */
    void getSegment(SxBezierSegment& segment, int index) const;

    /** Appends samples + 1 points of every segment (t = 0, 1 / samples, ... while t <= 1 + step / 10,
        so inner anchors come twice). A closed path appends its first point once more when the last
        differs from it in both x and y. */
    void flatten(SxPointVector& out, float samplesPerSegment) const;

    /** Walks the samples of every segment and cuts a piece (a PointList without reference size)
        each time the walked length passes maxLength; each piece after the first starts with the
        last point of the one before. The remainder that never passes maxLength is dropped. */
    void flattenIntoPieces(PointListVector& out, float maxLength, float samplesPerSegment) const;

    /** A smooth line through the anchors only (handles ignored): each span from anchor i to i + 1
        blends two curves shaped by the anchor before and the anchor after, samples + 1 points per
        span. A closed path walks one more span from its last anchor to a copy of it. A single
        anchor gives samples + 1 copies of itself. */
    void flattenThroughAnchors(SxPointVector& out, float samplesPerSpan) const;

    /** Centre of the box around the anchors, the incoming handles of all points but the first and
        the outgoing handles of all but the last; (0, 0) without points. */
    SxPoint getBoundsCentre() const;

    /** Moves every anchor and handle by (dx, dy). */
    void translate(float dx, float dy);

    /** Turns every anchor and handle about the centre by the angle (radians; positive turns x
        towards y) and scales its distance from the centre. */
    void rotateAndScale(double angle, float centreX, float centreY, float scale);

    /** True when the summed anchor-to-anchor distance is at most length (0 below two points). */
    bool isNoLongerThan(float length) const;

    /** Re-aims the handles of every inner point along the chord from the previous to the next
        anchor, half the distance to each neighbour out, blended by amount (0 keeps, 1 replaces).
        A point whose neighbours share one anchor has no chord and keeps its handles. */
    void smoothHandles(float amount);

    /** Walking forward, each inner anchor moves by amount towards the midpoint of the (already
        moved) previous anchor and the next one; then smoothHandles(amount). */
    void smoothAnchors(float amount);

    /** Appends new open curves cut at the anchors where the walked anchor path passes maxLength;
        consecutive curves share the anchor at which they were cut, and the last piece ends with
        its last anchor twice. Fewer than two points give nothing. */
    void splitByLength(SxBezierCurveList& out, float maxLength) const;

    /** Keeps point 0, every later point at least minDistance from the anchor last kept, and
        always the last point. */
    void dropCloseAnchors(float minDistance);
};
