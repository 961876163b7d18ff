#include "imaging/SxBezierCurve.h"

#include "foundation/SxPropertySet.h"

#include <algorithm>
#include <cmath>

namespace
{
// 0 or a negative count would never step forward: the walks take at least one sample.
float atLeastOneSample(float samples) noexcept
{
    return samples >= 1.0f ? samples : 1.0f;
}

SxPoint lerpPoint(const SxPoint& a, const SxPoint& b, float amount) noexcept
{
    return {a.x * (1.0f - amount) + b.x * amount, a.y * (1.0f - amount) + b.y * amount};
}

// The samples of one segment, t = 0, step, ... while t <= 1 + step / 10, passed to emit.
template <typename Emit> void sampleSegment(const SxBezierSegment& segment, float samples, Emit&& emit)
{
    const double step = 1.0 / double(samples);
    const double end = 1.0 + step / 10.0;
    for (double t = 0.0; t <= end; t += step)
        emit(SxPoint(float(segment.xAt(t)), float(segment.yAt(t))));
}

const juce::String anchorX("mAnchor.x"), anchorY("mAnchor.y"), handle1X("mHandle1.x"), handle1Y("mHandle1.y"),
    handle2X("mHandle2.x"), handle2Y("mHandle2.y");
} // namespace

void SxBezierSegment::setControlPoints(const SxPoint& start, const SxPoint& control1, const SxPoint& control2,
                                       const SxPoint& end)
{
    p0 = start;
    p1 = control1;
    p2 = control2;
    p3 = end;
    cx = 3.0 * (double(p1.x) - double(p0.x));
    bx = 3.0 * (double(p2.x) - double(p1.x)) - cx;
    ax = double(p3.x) - double(p0.x) - cx - bx;
    cy = 3.0 * (double(p1.y) - double(p0.y));
    by = 3.0 * (double(p2.y) - double(p1.y)) - cy;
    ay = double(p3.y) - double(p0.y) - cy - by;
}

void SxBezierCurve::saveToPropertySet(SxPropertySet& set, const juce::String& key) const
{
    SxPropertySet stored;
    stored.setInt("Closed", closed ? 1 : 0);
    stored.setInt("PositivePath", positivePath ? 1 : 0);
    stored.setInt("PointCount", int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
    {
        const juce::String index{int(i)};
        const SxBezierPoint& p = points[i];
        stored.setFloat(anchorX + index, p.mAnchor.x);
        stored.setFloat(anchorY + index, p.mAnchor.y);
        stored.setFloat(handle1X + index, p.mHandle1.x);
        stored.setFloat(handle1Y + index, p.mHandle1.y);
        stored.setFloat(handle2X + index, p.mHandle2.x);
        stored.setFloat(handle2Y + index, p.mHandle2.y);
    }
    const auto xml = stored.createXml();
    set.setValue(key, xml.get());
}

void SxBezierCurve::loadFromPropertySet(const SxPropertySet& set, const juce::String& key)
{
    const auto xml = set.getXmlValue(key);
    if (xml == nullptr || !xml->hasTagName("plist"))
        return;
    SxPropertySet stored;
    stored.restoreFromXml(*xml);

    closed = stored.getIntValue("Closed", 0) != 0;
    positivePath = stored.getIntValue("PositivePath", 0) != 0;
    // A damaged count must not allocate beyond what the stored set could describe.
    const int storedCount = stored.getIntValue("PointCount", 0);
    const int count = std::clamp(storedCount, 0, stored.getAllProperties().size());
    points.clear();
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const juce::String index(i);
        const auto read = [&](const juce::String& name) { return float(stored.getDoubleValue(name + index, 0.0)); };
        SxBezierPoint p;
        p.mAnchor = {read(anchorX), read(anchorY)};
        p.mHandle1 = {read(handle1X), read(handle1Y)};
        p.mHandle2 = {read(handle2X), read(handle2Y)};
        points.push_back(p);
    }
}

int SxBezierCurve::getSegmentCount() const noexcept
{
    const int n = int(points.size());
    if (n == 0)
        return 0;
    if (n == 1)
        return 1;
    return closed ? n : n - 1;
}

void SxBezierCurve::getSegment(SxBezierSegment& segment, int index) const
{
    const int n = int(points.size());
    if (n == 1)
    {
        const SxBezierPoint& p = points[0];
        segment.setControlPoints(p.mAnchor, p.mHandle2, p.mAnchor, p.mAnchor);
        return;
    }
    const SxBezierPoint& from = points[size_t(index)];
    const SxBezierPoint& to = points[size_t(closed && index == n - 1 ? 0 : index + 1)];
    segment.setControlPoints(from.mAnchor, from.mHandle2, to.mHandle1, to.mAnchor);
}

void SxBezierCurve::flatten(SxPointVector& out, float samplesPerSegment) const
{
    if (points.empty())
        return;
    const float samples = atLeastOneSample(samplesPerSegment);
    const size_t first = out.size();
    SxBezierSegment segment;
    for (int i = 0, count = getSegmentCount(); i < count; ++i)
    {
        getSegment(segment, i);
        sampleSegment(segment, samples, [&out](const SxPoint& p) { out.push_back(p); });
    }
    if (closed && out.size() > first)
    {
        const SxPoint start = out[first];
        const SxPoint& last = out.back();
        if (last.x != start.x && last.y != start.y)
            out.push_back(start);
    }
}

void SxBezierCurve::flattenIntoPieces(PointListVector& out, float maxLength, float samplesPerSegment) const
{
    const int n = int(points.size());
    const int segments = closed ? n : std::max(n - 1, 0);
    if (segments == 0)
        return;
    const float samples = atLeastOneSample(samplesPerSegment);
    PointList piece;
    float walked = 0.0f;
    SxBezierSegment segment;
    getSegment(segment, 0);
    SxPoint previous = segment.p0;
    for (int i = 0; i < segments; ++i)
    {
        getSegment(segment, i);
        sampleSegment(segment, samples,
                      [&](const SxPoint& p)
                      {
                          piece.add(p);
                          walked += previous.distanceTo(p);
                          if (walked > maxLength)
                          {
                              out.push_back(piece);
                              piece.clear();
                              walked = 0.0f;
                              piece.add(p);
                          }
                          previous = p;
                      });
    }
}

void SxBezierCurve::flattenThroughAnchors(SxPointVector& out, float samplesPerSpan) const
{
    if (points.empty())
        return;
    SxPointVector anchors;
    anchors.reserve(points.size() + 1);
    for (const SxBezierPoint& p : points)
        anchors.push_back(p.mAnchor);
    // A closed path draws its closing span back to the first anchor; a single anchor is a span
    // onto itself.
    if (closed || anchors.size() == 1)
        anchors.push_back(anchors.front());

    const float step = 1.0f / atLeastOneSample(samplesPerSpan);
    const size_t n = anchors.size();
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const SxPoint& a = anchors[i > 0 ? i - 1 : 0];
        const SxPoint& b = anchors[i];
        const SxPoint& c = anchors[i + 1];
        const SxPoint& d = i + 2 < n ? anchors[i + 2] : c;
        // Half a step of slack: float sums of 1 / samples (12, 19, 23, ...) land just short of
        // 1 + step, and one more sample would overshoot the anchor.
        for (float tau = 0.0f; tau < 1.0f + step / 2.0f; tau += step)
        {
            const float h = (tau + 1.0f) / 2.0f;
            const float in = 1.0f - tau * tau * tau;
            const float j = tau * tau * (3.0f - 2.0f * tau);
            const float m = 1.0f - (1.0f - tau) * (1.0f - tau) * (1.0f - tau);
            const float q1x = (c.x - a.x) * h + a.x + (b.x - (c.x + a.x) / 2.0f) * in;
            const float q1y = (c.y - a.y) * h + a.y + (b.y - (c.y + a.y) / 2.0f) * in;
            const float q2x = (d.x - b.x) * tau / 2.0f + b.x + (c.x - (d.x + b.x) / 2.0f) * m;
            const float q2y = (d.y - b.y) * tau / 2.0f + b.y + (c.y - (d.y + b.y) / 2.0f) * m;
            out.emplace_back(q1x * (1.0f - j) + q2x * j, q1y * (1.0f - j) + q2y * j);
        }
    }
}

SxPoint SxBezierCurve::getBoundsCentre() const
{
    if (points.empty())
        return {};
    float left = points[0].mAnchor.x, right = left, top = points[0].mAnchor.y, bottom = top;
    const auto include = [&](const SxPoint& p)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    for (size_t i = 0; i < points.size(); ++i)
    {
        include(points[i].mAnchor);
        if (i > 0)
            include(points[i].mHandle1);
        if (i + 1 < points.size())
            include(points[i].mHandle2);
    }
    return {(left + right) / 2.0f, (top + bottom) / 2.0f};
}

void SxBezierCurve::translate(float dx, float dy)
{
    for (SxBezierPoint& p : points)
        for (SxPoint* q : {&p.mAnchor, &p.mHandle1, &p.mHandle2})
        {
            q->x += dx;
            q->y += dy;
        }
}

void SxBezierCurve::rotateAndScale(double angle, float centreX, float centreY, float scale)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (SxBezierPoint& p : points)
        for (SxPoint* q : {&p.mAnchor, &p.mHandle1, &p.mHandle2})
        {
            const double dx = double(q->x) - centreX, dy = double(q->y) - centreY;
            q->x = float(centreX + scale * (c * dx - s * dy));
            q->y = float(centreY + scale * (s * dx + c * dy));
        }
}

bool SxBezierCurve::isNoLongerThan(float length) const
{
    float total = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        total += points[i - 1].mAnchor.distanceTo(points[i].mAnchor);
    return total <= length;
}

void SxBezierCurve::smoothHandles(float amount)
{
    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        const SxPoint& previous = points[i - 1].mAnchor;
        const SxPoint& next = points[i + 1].mAnchor;
        SxBezierPoint& p = points[i];
        const float chordX = next.x - previous.x, chordY = next.y - previous.y;
        const float chord = std::sqrt(chordX * chordX + chordY * chordY);
        // Neighbours on one spot give no direction to aim along.
        if (!(chord > 0.0f))
            continue;
        const float ux = chordX / chord, uy = chordY / chord;
        const float halfPrevious = p.mAnchor.distanceTo(previous) / 2.0f;
        const float halfNext = next.distanceTo(p.mAnchor) / 2.0f;
        p.mHandle1 = lerpPoint(p.mHandle1, {p.mAnchor.x - ux * halfPrevious, p.mAnchor.y - uy * halfPrevious}, amount);
        p.mHandle2 = lerpPoint(p.mHandle2, {p.mAnchor.x + ux * halfNext, p.mAnchor.y + uy * halfNext}, amount);
    }
}

void SxBezierCurve::smoothAnchors(float amount)
{
    for (size_t i = 1; i + 1 < points.size(); ++i)
        points[i].mAnchor =
            lerpPoint(points[i].mAnchor, points[i - 1].mAnchor.midpointWith(points[i + 1].mAnchor), amount);
    smoothHandles(amount);
}

void SxBezierCurve::splitByLength(SxBezierCurveList& out, float maxLength) const
{
    if (points.size() < 2)
        return;
    auto current = std::make_unique<SxBezierCurve>();
    current->points.push_back(points[0]);
    float walked = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
    {
        walked += points[i - 1].mAnchor.distanceTo(points[i].mAnchor);
        current->points.push_back(points[i]);
        if (walked > maxLength)
        {
            out.push_back(std::move(current));
            current = std::make_unique<SxBezierCurve>();
            current->points.push_back(points[i]);
            walked = 0.0f;
        }
    }
    if (walked != 0.0f)
    {
        current->points.push_back(points.back());
        out.push_back(std::move(current));
    }
}

void SxBezierCurve::dropCloseAnchors(float minDistance)
{
    if (points.size() < 2)
        return;
    std::vector<SxBezierPoint> kept;
    kept.reserve(points.size());
    kept.push_back(points[0]);
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (points[i].mAnchor.distanceTo(kept.back().mAnchor) >= minDistance)
            kept.push_back(points[i]);
    kept.push_back(points.back());
    points = std::move(kept);
}
