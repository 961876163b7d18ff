/*
 * Adds creases to a float height field, cell by cell, inside a box around each crease's line. The
 * data must go through prepareCreaseData before drawing, which takes the noise as it was last set
 * up. The single fold and the threaded job both end in addCreaseRows, which has prepareShape
 * derive its numbers from the whole field and then visits just the rows asked for. Workers copy
 * the job, yet the copies point at one shared field, so row bands must not overlap.
 */
#include "imaging/SxPaperCreases.h"

#include "foundation/SxPropertySet.h"
#include "foundation/SxRect.h"
#include "foundation/SxSegment.h"
#include "foundation/SxUtilities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
/** The numbers one crease is drawn with, worked out once per crease and band. */
struct CreaseShape
{
    double x1, y1, x2, y2, ux, uy, length;
    float s;                      // picture scale, max(W, H) / 1024
    float reach;                  // r = 0.75 w
    float k;                      // crest rounding, s * 3 / w
    bool worn;                    // any type but 1
    float wander;                 // largest sideways move of a worn crease's line
    float maskScaleX;             // mask width / field width
    float maskScaleY;             // mask height / field height
    int left, top, right, bottom; // cells that may change, inclusive
};

bool prepareShape(CreaseShape& shape, const SxCreaseSegment& segment, const SxFloatGrid& field,
                  const SxCreaseData& data, const SxImageAlphaByte* mask)
{
    const int W = field.width, H = field.height;
    const float longer = float(std::max(W, H));
    shape.s = longer / 1024.0f;
    shape.worn = data.mCreaseType != 1;
    const float widthFactor = shape.worn ? data.mWidth * 0.85f + 0.15f : data.mWidth;
    const float scaled = longer * widthFactor;
    if (!(scaled >= 1.0f))
        return false; // no width, or not a number: nothing to draw (k would divide by 0)
    // The cap keeps the cast within int. On a 2048 x 1024 field a fold with mWidth 0.25 has w =
    // 512, reach 384, s = 2 and k = 6 / 512 = 0.0117, so its rounded crest ends at k * reach = 4.5
    // cells.
    const float w = float(int(std::min(scaled, 1.0e8f)));
    shape.reach = 0.75f * w;
    shape.k = shape.s * 3.0f / w;
    // Mirrors the offset formula in addCreaseRows: its 0.5 times the largest |n - 0.5|, 0.5 for
    // noise within 0..1. Change both together, or the box below may cut the line off.
    shape.wander = shape.worn ? std::fabs(data.mUneven) * shape.reach * 0.25f : 0.0f;
    if (!std::isfinite(shape.wander))
        return false;

    // A copy, because prepareDirection may move the second end; each band starts from the same
    // segment and so gets the same line.
    SxCreaseSegment line = segment;
    line.prepareDirection();
    shape.x1 = line.x1, shape.y1 = line.y1, shape.x2 = line.x2, shape.y2 = line.y2;
    shape.ux = line.ux, shape.uy = line.uy, shape.length = line.length;
    // Catches ends that are not finite, and ends that coincide at coordinates so large that adding
    // 0.01 is lost in float and the length stays 0.
    if (!std::isfinite(shape.ux) || !std::isfinite(shape.uy) || !std::isfinite(shape.length))
        return false;

    const double grow = double(w) + double(shape.wander);
    // Limits the value while it is still a double, since casting one outside int's range is
    // undefined. A line at x = 500 with grow 25 on a field 100 wide gives left 100 and right 99,
    // an empty box.
    auto clampIndex = [](double v, int last) { return int(std::clamp(v, -1.0, double(last) + 1.0)); };
    shape.left = std::max(0, clampIndex(std::floor(std::min(shape.x1, shape.x2) - grow), W - 1));
    shape.right = std::min(W - 1, clampIndex(std::ceil(std::max(shape.x1, shape.x2) + grow), W - 1));
    shape.top = std::max(0, clampIndex(std::floor(std::min(shape.y1, shape.y2) - grow), H - 1));
    shape.bottom = std::min(H - 1, clampIndex(std::ceil(std::max(shape.y1, shape.y2) + grow), H - 1));

    const bool useMask = mask != nullptr && mask->data != nullptr && mask->width > 0 && mask->height > 0;
    // A scale of 0 doubles as the sign for "no mask"; addCreaseRows tests maskScaleX for it.
    shape.maskScaleX = useMask ? float(mask->width) / float(W) : 0.0f;
    shape.maskScaleY = useMask ? float(mask->height) / float(H) : 0.0f;
    return true;
}

/** Adds one crease to rows firstRow .. lastRow of the field. */
void addCreaseRows(const SxCreaseSegment& segment, SxFloatGrid& field, const SxCreaseData& data,
                   const SxImageAlphaByte* mask, int firstRow, int lastRow)
{
    if (field.data == nullptr || field.width <= 0 || field.height <= 0)
        return;
    CreaseShape shape{};
    if (!prepareShape(shape, segment, field, data, mask))
        return;
    const bool useMask = shape.maskScaleX > 0.0f;
    const int top = std::max(shape.top, firstRow), bottom = std::min(shape.bottom, lastRow);
    const double r = shape.reach, r2 = r * r;
    const float k = shape.k, s = shape.s;
    // Read from mWayup itself, so a change to it shows at once, while a new mSeed or mFrequency
    // needs prepareCreaseData again.
    const float side = data.mWayup != 0 ? 1.0f : -1.0f;
    const float bumpScale = 0.15f / s, unevenScale = 0.0085f / s, wanderScale = 0.0075f / s;
    const float bumpAmount = data.mBumps * (data.mDepth / 7.0f);
    // Neighbouring cells share lattice cells: samplers save most of the hashing.
    SxValueNoiseSampler bumpNoise(data.noise), unevenNoise(data.noise), wanderNoise(data.noise);

    for (int y = top; y <= bottom; ++y)
    {
        float* row = field.getLinePointer(y);
        const float fy = float(y);
        for (int x = shape.left; x <= shape.right; ++x)
        {
            const float fx = float(x);
            double px = double(x) - shape.x1, py = double(y) - shape.y1;
            if (shape.worn && shape.wander > 0.0f)
            {
                // The line wanders: the cell is measured as if moved across it.
                const double offset = double((wanderNoise.getValue(fx * wanderScale, fy * wanderScale) - 0.5f) *
                                             data.mUneven * shape.reach * 0.5f);
                // (uy, -ux) is the unit vector across the line, so the move leaves t unchanged and
                // shifts the signed distance by -offset. With mUneven 0.25, reach 384 and n = 1,
                // offset is 24, equal to shape.wander.
                px += offset * shape.uy;
                py -= offset * shape.ux;
            }
            const double t = shape.ux * px + shape.uy * py;
            double d2;
            if (t < 0.0)
                d2 = px * px + py * py;
            else if (t > shape.length)
            {
                const double ex = px - (shape.x2 - shape.x1), ey = py - (shape.y2 - shape.y1);
                d2 = ex * ex + ey * ey;
            }
            else
            {
                const double across = shape.ux * py - shape.uy * px;
                d2 = across * across;
            }
            // Comparing squares spares cells out of reach the root; the negated test also skips a
            // distance that is not a number.
            if (!(d2 < r2))
                continue;

            float q = float(std::sqrt(d2 / r2));
            if (q < k)
            {
                const float p = q / k;
                if (data.mBumps != 0.0f)
                {
                    const float f = (1.0f - p) * (1.0f - p);
                    const float n = bumpNoise.getValue(fx * bumpScale, fy * bumpScale);
                    row[x] -= side * (n - 0.5f) * f * bumpAmount;
                }
                // At p = 1 this gives q = k with an unchanged slope, so the join is smooth; at p =
                // 0 the slope is 0 and q is k / 2, which rounds the ridge. With k = 0.0117 a
                // fold's u peaks at 0.994, about 0.98 once cubed.
                q = (p * p * 0.5f + 0.5f) * k;
            }
            if (useMask && q < 1.0f)
            {
                const float m =
                    float(mask->sample(fx * shape.maskScaleX, fy * shape.maskScaleY, SxInterpolationMethod::bilinear));
                // A smaller q strengthens the crease, mostly near its line: q = 0.1, m = 255 and
                // mUneven = 0.25 give v = 0.478 * 0.25 = 0.12 and q = 0.088.
                const float v = float(std::pow(1.0f - q, 7.0f)) * (m / 255.0f * data.mUneven);
                q = (1.0f - std::clamp(v, 0.0f, 1.0f)) * q;
            }
            float u = shape.worn ? std::max(0.0f, 1.0f - 1.45f * q) : 1.0f - q;
            if (u <= 0.0f)
                continue;
            if (data.mUneven != 0.0f)
            {
                const float g = unevenNoise.getValue(fx * unevenScale, fy * unevenScale);
                u *= 1.0f - data.mUneven * 0.25f * (g - 0.5f) * 0.5f;
            }
            row[x] += side * data.mDepth * u * u * u;
        }
    }
}
} // namespace

//==================================================================================================

void SxCreaseData::saveToPropertySet(SxPropertySet& set, const juce::String& key) const
{
    SxPropertySet record;
    record.setInt("mCreaseType", mCreaseType);
    record.setFloat("mDepth", mDepth);
    record.setFloat("mWidth", mWidth);
    record.setInt("mWayup", mWayup);
    record.setFloat("mFrequency", mFrequency);
    record.setInt("mSeed", mSeed);
    record.setFloat("mUneven", mUneven);
    record.setFloat("mBumps", mBumps);
    auto xml = record.createXml();
    set.setValue(key, xml.get());
}

// Leaves the noise and derived values as they were, so prepareCreaseData has to follow before
// drawing. A record without "mCreaseType" reads as 0, which draws a worn crease.
void SxCreaseData::loadFromPropertySet(const SxPropertySet& set, const juce::String& key)
{
    auto xml = set.getXmlValue(key);
    if (xml == nullptr)
        return;
    SxPropertySet record;
    record.restoreFromXml(*xml);
    mCreaseType = record.getIntValue("mCreaseType", 0);
    mDepth = record.getFloatValue("mDepth", 0.0f);
    mWidth = record.getFloatValue("mWidth", 0.0f);
    mWayup = record.getIntValue("mWayup", 0);
    mFrequency = record.getFloatValue("mFrequency", 0.0f);
    mSeed = record.getIntValue("mSeed", 0);
    mUneven = record.getFloatValue("mUneven", 0.0f);
    mBumps = record.getFloatValue("mBumps", 0.0f);
}

void SxCreaseSegment::prepareDirection() noexcept
{
    if (x1 == x2)
        x2 += 0.01f;
    if (y1 == y2)
        y2 += 0.01f;
    dx = double(x2) - double(x1);
    dy = double(y2) - double(y1);
    length = std::sqrt(dx * dx + dy * dy);
    inverseLength = 1.0 / length;
    ux = dx * inverseLength;
    uy = dy * inverseLength;
}

// On a 101 x 101 picture the segment (40, 50)-(60, 50) is stretched from its midpoint to (0,
// 50)-(100, 50); prepareDirection then nudges the second y to 50.01.
void prepareCreaseSegment(SxCreaseData& data, SxCreaseSegment& segment, int width, int height)
{
    const float mx = (segment.x1 + segment.x2) * 0.5f, my = (segment.y1 + segment.y2) * 0.5f;
    const SxRect bounds(0.0f, 0.0f, float(width - 1), float(height - 1));
    const double dx = double(segment.x2) - double(segment.x1), dy = double(segment.y2) - double(segment.y1);
    const double length = std::sqrt(dx * dx + dy * dy);
    if (width > 0 && height > 0 && bounds.contains(mx, my) && length > 0.0 && std::isfinite(length))
    {
        // Far enough to leave any picture, however large.
        const double reach = std::max(5000.0, double(width) + double(height));
        const float ox = float(dx / length * reach), oy = float(dy / length * reach);
        SxPoint end;
        if (bounds.intersectsSegment(SxSegment(mx, my, mx - ox, my - oy), end))
            segment.x1 = end.x, segment.y1 = end.y;
        if (bounds.intersectsSegment(SxSegment(mx, my, mx + ox, my + oy), end))
            segment.x2 = end.x, segment.y2 = end.y;
    }
    segment.prepareDirection();
    // mSeed counts twice here, as offset and as the data's own seed: 5 gives 5 + 5 * 33 = 170.
    prepareCreaseData(data, segment, data.mSeed);
}

// The segment must have been through prepareDirection: with its initial length of 0 the normal
// would be 0 / 0.
void prepareCreaseData(SxCreaseData& data, const SxCreaseSegment& segment, int seedOffset)
{
    data.inverseLength = float(segment.inverseLength);
    data.length = float(segment.length);
    data.side = data.mWayup != 0 ? 1.0f : -1.0f;
    data.normalX = float(-segment.dy / segment.length);
    data.normalY = float(segment.dx / segment.length);
    // Unsigned arithmetic wraps for large seeds, where signed overflow would be undefined.
    data.noise.setSeed(int(unsigned(seedOffset) + unsigned(data.mSeed) * 33u));
    // A scale of 0 (a loaded set without "mFrequency") or beyond would break the lattice sizes.
    const float scale = data.mFrequency / 25.0f * 0.5f;
    data.noise.setScale(std::isfinite(scale) ? std::clamp(scale, 0.001f, 1.0e6f) : 1.0f);
    data.noise.setOctaves(7);
}

void rasteriseCreaseSegment(const SxCreaseSegment& segment, SxFloatGrid& field, const SxCreaseData& data,
                            const SxImageAlphaByte* mask)
{
    SxCreaseData fold = data;
    fold.mCreaseType = 1;
    addCreaseRows(segment, field, fold, mask, 0, field.height - 1);
}

// The sum equals a^2 (1 + a) (1 + a^2), and 1 + a is x, so x below 0 clamps to 0. Past x = 1 the
// value climbs again and is held at 1 by x = 1.5, so the single bump exists only within 0..1.
float creaseProfile(float x) noexcept
{
    const double a = double(x) - 1.0;
    const float a2 = float(a * a), a3 = float(a * a * a), a4 = float(a * a * a * a), a5 = float(a * a * a * a * a);
    return std::clamp((a3 + a2 + a4 + a5) * 4.5f, 0.0f, 1.0f);
}

// Every band takes the creases in list order, so a cell gets its additions, and their float
// rounding, in the same order however the rows are split.
void renderCreaseBand(const SxCreaseJob& job, int firstRow, int lastRow)
{
    if (job.heights == nullptr || job.heights->data == nullptr)
        return;
    const int first = std::max(firstRow, 0), last = std::min(lastRow, job.heights->height - 1);
    if (first > last)
        return;
    for (const SxCrease& crease : job.creases)
        addCreaseRows(crease.segment, *job.heights, crease.data, job.mask, first, last);
}

// The copied job gives the worker its own creases and noise, but heights and mask still point at
// the caller's objects, which must outlive the thread.
PaperCreaseThread::PaperCreaseThread(const SxCreaseJob& jobToCopy, int first, int last)
    : juce::Thread("PaperCreaseThread"), job(jobToCopy), firstRow(first), lastRow(last)
{
}

void PaperCreaseThread::run()
{
    renderCreaseBand(job, firstRow, lastRow);
}

void renderPaperCreasesThreaded(SxCreaseJob job)
{
    if (job.heights == nullptr || job.heights->data == nullptr || job.heights->height <= 0)
        return;
    const int H = job.heights->height;
    struct Band
    {
        int first, last;
    };
    // Fixed bands: a vector assigned from a brace list made the optimised build warn of a copy from
    // a null range (-Wnonnull).
    std::array<Band, 3> workerBands{};
    size_t workerCount = 0;
    Band own{0, H - 1};
    const int processors = getCachedNumCpus();
    if (processors >= 3)
    {
        // For 100 rows q is 25: the workers get 0..24, 25..48 and 49..72, the caller 73..99. Keep
        // the bands free of gaps and overlaps, since no lock guards the field.
        const int q = H / 4;
        workerBands = {Band{0, q - 1}, Band{q, 2 * q - 2}, Band{2 * q - 1, 3 * q - 3}};
        workerCount = 3;
        own = {3 * q - 2, H - 1};
    }
    else if (processors == 2)
    {
        workerBands[0] = {0, H / 2 - 1};
        workerCount = 1;
        own = {H / 2, H - 1};
    }
    // Below four rows the quarters reach outside the field: hold every band inside it.
    auto clip = [H](Band b) { return Band{std::max(b.first, 0), std::min(b.last, H - 1)}; };

    // Held by pointer because a juce::Thread cannot be copied or moved when the vector grows.
    std::vector<std::unique_ptr<PaperCreaseThread>> workers;
    for (size_t i = 0; i < workerCount; ++i)
    {
        const Band b = clip(workerBands[i]);
        // With 3 rows q is 0, so all three worker bands come out empty and the caller's -2..2 is
        // clipped to 0..2.
        if (b.first > b.last)
            continue;
        auto worker = std::make_unique<PaperCreaseThread>(job, b.first, b.last);
        if (!worker->startThread())
            worker->run(); // no thread to be had: the caller draws the band
        // Kept even when its band was run here; waiting for a thread that never started returns at
        // once.
        workers.push_back(std::move(worker));
    }
    const Band mine = clip(own);
    renderCreaseBand(job, mine.first, mine.last);
    for (auto& worker : workers)
        worker->waitForThreadToExit(-1); // no time limit: the field is not done without the band
}
