#pragma once
// Folds and creases in paper: each crease is a line across the picture with its own settings,
// drawn into a float height field (a fold raises or lowers the paper along the line with a smooth
// profile, roughened by value noise and optionally by a mask). A job of several creases renders in
// row bands on worker threads; every band adds the creases to its own rows only, so any split
// gives the same field.
//
// The fold profile at distance d from the line, reach r = 0.75 w with w = int(max(W, H) * mWidth),
// k = s * 3 / w, s = max(W, H) / 1024:
//   q = d / r (only where d < r; the field is left alone elsewhere);
//   near the line (q < k) the value noise at (x * 0.15 / s, y * 0.15 / s) lowers the cell by
//   side * (n - 0.5) * (1 - q / k)^2 * mBumps * mDepth / 7, and q becomes (p^2 / 2 + 1 / 2) * k
//   with p = q / k, which rounds the fold's crest;
//   with a mask, q shrinks by pow(1 - q, 7) * m / 255 * mUneven (held to 0..1), m the mask's
//   bilinear value at the cell's place in the mask;
//   u = 1 - q, times 1 - mUneven / 8 * (g - 0.5) with g the noise at (x * 0.0085 / s, same for y);
//   the cell gains side * mDepth * u^3.
// So a fold is highest (mWayup 1) or lowest (mWayup 0) on its line and falls smoothly to 0 at its
// reach; past the segment's ends the distance is to the nearer end.
//
// Crease types: 1 is the fold above. Any other type is a worn crease: its reach comes from
// max(W, H) * (mWidth * 0.85 + 0.15), so it is wider and never vanishes; its line wanders across by
// (n - 0.5) * mUneven * r / 2 with n the noise at (x * 0.0075 / s, y * 0.0075 / s); and its fall-off
// is the cubic (1 - 1.45 q)^3, held at 0 beyond q = 1 / 1.45, which makes its sides steeper.
//
// Threads: the free functions run on the calling thread, except renderPaperCreasesThreaded, which
// starts its own workers and joins them before it returns. Crease data keeps its own noise, read
// only while drawing, so each worker works on its own copy.
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxValueNoise.h"

#include <juce_core/juce_core.h>

#include <vector>

class SxPropertySet;

/** The settings of one crease and the values derived from its segment. Copies carry everything,
    the noise generator and the derived values included. */
class SxCreaseData
{
public:
    SxCreaseData() = default;
    SxCreaseData(const SxCreaseData&) = default;
    SxCreaseData& operator=(const SxCreaseData&) = default;
    virtual ~SxCreaseData() = default;

    /** Stores the eight settings as a nested set under key: "mCreaseType", "mDepth", "mWidth",
        "mWayup", "mFrequency", "mSeed", "mUneven", "mBumps". */
    virtual void saveToPropertySet(SxPropertySet& set, const juce::String& key) const;

    /** Reads the eight settings back when key holds a nested set; a missing one reads as 0 (not as
        its default). Nothing changes when key holds none. */
    virtual void loadFromPropertySet(const SxPropertySet& set, const juce::String& key);

    int mCreaseType = 1;
    float mDepth = 0.5f;   ///< height of the fold on its line
    float mWidth = 0.25f;  ///< reach, as a fraction of the picture's larger side
    int mWayup = 0;        ///< 1 raises the paper along the line, 0 lowers it
    float mFrequency = 50; ///< noise scale: 50 gives noise features of one unit
    int mSeed = 5;
    float mUneven = 0.25f; ///< slow unevenness along the fold (and how far a worn crease wanders)
    float mBumps = 0.65f;  ///< roughness right on the line
    SxValueNoise noise{200};

    // Derived by prepareCreaseData.
    float inverseLength = 0.0f;
    float length = 0.0f;
    float side = -1.0f; ///< +1 when mWayup is set, else -1
    float normalX = 0.0f;
    float normalY = 0.0f;
};

/** The line of a crease: end points and, once prepared, its direction values in double. */
struct SxCreaseSegment
{
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    double dx = 0.0, dy = 0.0, length = 0.0, inverseLength = 0.0, ux = 0.0, uy = 0.0;

    SxCreaseSegment() = default;
    SxCreaseSegment(float ax, float ay, float bx, float by) : x1(ax), y1(ay), x2(bx), y2(by) {}

    /** Moves the second end by 0.01 in x when x1 = x2 and by 0.01 in y when y1 = y2 (so a line has
        length and direction), then computes dx, dy, the length, its inverse and the unit
        direction. */
    void prepareDirection() noexcept;
};

/** One crease of a job. */
struct SxCrease
{
    SxCreaseData data;
    SxCreaseSegment segment;
};

/** What renderPaperCreasesThreaded draws: the creases, the field they are added to (not owned; it
    must outlive the call) and an optional mask (not owned) that roughens the folds. */
struct SxCreaseJob
{
    std::vector<SxCrease> creases;
    SxFloatGrid* heights = nullptr;
    const SxImageAlphaByte* mask = nullptr;
};

/** When the segment's midpoint lies inside (0, 0, width - 1, height - 1), stretches the segment
    along its line until both ends lie on that rectangle's border (a segment of no length keeps its
    ends); then prepareDirection and prepareCreaseData with the data's own seed. */
void prepareCreaseSegment(SxCreaseData& data, SxCreaseSegment& segment, int width, int height);

/** The data's per-segment values (length, its inverse, side, unit normal (-dy, dx) / length) and
    its noise: seed seedOffset + mSeed * 33, scale mFrequency / 25 * 0.5 (held to 0.001..10^6),
    7 octaves. */
void prepareCreaseData(SxCreaseData& data, const SxCreaseSegment& segment, int seedOffset);

/** Adds one fold (the type 1 profile, whatever the data's type) to the whole field. The segment is
    used as given, nudged when it has no length; the data's noise as prepared. */
void rasteriseCreaseSegment(const SxCreaseSegment& segment, SxFloatGrid& field, const SxCreaseData& data,
                            const SxImageAlphaByte* mask);

/** (a^3 + a^2 + a^4 + a^5) * 4.5 with a = x - 1, held to 0..1: a bump across a crease, 0 at
    x = 0, highest (about 0.99) near x = 0.27, back to 0 (and flat) at x = 1. */
float creaseProfile(float x) noexcept;

/** Adds every crease of the job, each by its own type, to rows firstRow .. lastRow of the job's
    field (clipped to the field). */
void renderCreaseBand(const SxCreaseJob& job, int firstRow, int lastRow);

/** Renders the whole field in row bands. With 3 or more processors (getCachedNumCpus), with
    q = height / 4: rows 0 .. q - 1, q .. 2q - 2 and 2q - 1 .. 3q - 3 on three PaperCreaseThread
    workers and 3q - 2 .. height - 1 on the caller; with 2, rows 0 .. height / 2 - 1 on one worker
    and the rest on the caller; with 1, all rows on the caller. Bands are held inside the field
    (empty ones are skipped); a worker that cannot start has its band run by the caller. Returns
    once every worker has ended; the job, and its crease list with it, is gone then. */
void renderPaperCreasesThreaded(SxCreaseJob job);

/** A worker of renderPaperCreasesThreaded: its own copy of the job and one band of rows. */
class PaperCreaseThread : public juce::Thread
{
public:
    PaperCreaseThread(const SxCreaseJob& job, int firstRow, int lastRow);
    void run() override;

private:
    SxCreaseJob job;
    int firstRow, lastRow;
};
