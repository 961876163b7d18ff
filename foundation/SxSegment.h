#pragma once
// Line segments: an exact integer crossing test, segment distance and persistence.
#include "foundation/SxPoint.h"

#include <juce_core/juce_core.h>

class SxPropertySet;
class SxTransform;

/** A line segment from mPt1 to mPt2 in canvas coordinates. Plain value; copies are member-wise. */
class SxSegment
{
public:
    SxPoint mPt1;
    SxPoint mPt2;

    SxSegment() noexcept = default;
    SxSegment(const SxPoint& a, const SxPoint& b) noexcept : mPt1(a), mPt2(b) {}
    SxSegment(float x1, float y1, float x2, float y2) noexcept : mPt1(x1, y1), mPt2(x2, y2) {}
    virtual ~SxSegment() = default;

    SxSegment(const SxSegment&) = default;
    SxSegment& operator=(const SxSegment&) = default;

    /** Stores the four coordinates ("mPt1.x", "mPt1.y", "mPt2.x", "mPt2.y") as a nested set
        under key in parent. */
    virtual void saveToPropertySet(SxPropertySet& parent, const juce::String& key) const;

    /** Reads the four coordinates from the nested set under key (0 for a missing one); leaves the
        segment as it is when parent holds no nested set there. */
    virtual void loadFromPropertySet(const SxPropertySet& parent, const juce::String& key);

    /** True when the segments cross or touch, on coordinates truncated toward zero to integers.
        The crossing point, rounded to the nearest integer, goes to out (unchanged when false).
        Parallel and collinear segments never cross. */
    bool intersects(const SxSegment& other, SxPoint& out) const noexcept;

    /** 0 when the segments cross (intersects); else the smallest distance between an end point
        of one and the other segment, at most 65535. */
    float distanceTo(const SxSegment& other) const noexcept;

    /** Edge 0 is c0->c1, 1 is c1->c3, 2 is c3->c2, 3 is c2->c0 of the transform's current corners. */
    static SxSegment fromTransformEdge(const SxTransform& transform, int edge) noexcept;
};

/** Distance from p to the segment a->b (to a when a = b). */
float distancePointToSegment(const SxPoint& p, const SxPoint& a, const SxPoint& b) noexcept;
