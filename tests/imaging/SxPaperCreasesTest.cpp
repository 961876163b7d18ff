// Paper creases: the stored settings, the segment stretched to the border and nudged, the fold's
// profile (peaked on its line, symmetric without noise, nothing at width 0), the shoulder curve, and
// the banded renderer drawing every row exactly once for any processor count.
#include "imaging/SxPaperCreases.h"

#include "foundation/SxNumCpusOverride.h"
#include "foundation/SxPropertySet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Compares bit patterns, stricter than comparing values: 0.0 and -0.0 count as different. The
// sizes are checked first, so memcmp stays within both buffers.
bool sameGrid(const SxFloatGrid& a, const SxFloatGrid& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, a.valueCount() * sizeof(float)) == 0;
}

// Compares by value, so -0.0 counts as zero and a NaN as non-zero. A grid without values passes.
bool allZero(const SxFloatGrid& grid)
{
    for (size_t i = 0; i < grid.valueCount(); ++i)
        if (grid.data[i] != 0.0f)
            return false;
    return true;
}

/** A crease with every setting given, its segment prepared for the field. */
SxCrease makeCrease(float x1, float y1, float x2, float y2, int width, int height, int type = 1)
{
    SxCrease crease;
    crease.data.mCreaseType = type;
    crease.segment = SxCreaseSegment(x1, y1, x2, y2);
    prepareCreaseSegment(crease.data, crease.segment, width, height);
    return crease;
}
} // namespace

TEST(PaperCreases, SettingsRoundTripAndMissingKeysReadAsZero)
{
    // The values differ from one another, so two settings stored under each other's names would be
    // noticed. The floats are compared exactly, which rules out a store that rounds them.
    SxCreaseData saved;
    saved.mCreaseType = 2;
    saved.mDepth = 0.8f;
    saved.mWidth = 0.125f;
    saved.mWayup = 1;
    saved.mFrequency = 33.5f;
    saved.mSeed = 17;
    saved.mUneven = 0.4f;
    saved.mBumps = 0.1f;
    SxPropertySet set;
    saved.saveToPropertySet(set, "crease");

    SxCreaseData loaded;
    loaded.loadFromPropertySet(set, "crease");
    EXPECT_EQ(loaded.mCreaseType, 2);
    EXPECT_EQ(loaded.mDepth, 0.8f);
    EXPECT_EQ(loaded.mWidth, 0.125f);
    EXPECT_EQ(loaded.mWayup, 1);
    EXPECT_EQ(loaded.mFrequency, 33.5f);
    EXPECT_EQ(loaded.mSeed, 17);
    EXPECT_EQ(loaded.mUneven, 0.4f);
    EXPECT_EQ(loaded.mBumps, 0.1f);

    // A stored set without "mDepth": the depth reads 0, not the constructor's 0.5.
    SxPropertySet partial;
    partial.setInt("mCreaseType", 1);
    partial.setFloat("mWidth", 0.3f);
    // Builds the nested form by hand: the settings sit as a set of their own under the crease's
    // key, which is where loading looks for them.
    auto xml = partial.createXml();
    SxPropertySet outer;
    outer.setValue("crease", xml.get());
    SxCreaseData fresh;
    fresh.loadFromPropertySet(outer, "crease");
    EXPECT_EQ(fresh.mDepth, 0.0f);
    EXPECT_EQ(fresh.mBumps, 0.0f);
    EXPECT_EQ(fresh.mWidth, 0.3f);

    // Without "mFrequency" the noise scale would be 0: it is held positive, so the crease draws.
    fresh.mDepth = 0.5f;
    // Bumps and unevenness loaded as 0, which would leave the noise out. At 1 they bring it in, so
    // that the missing frequency matters.
    fresh.mBumps = 1.0f;
    fresh.mUneven = 1.0f;
    SxCreaseSegment segment(5, 5, 30, 25);
    prepareCreaseSegment(fresh, segment, 40, 30);
    SxFloatGrid field(40, 30);
    rasteriseCreaseSegment(segment, field, fresh, nullptr);
    bool finite = true;
    // Needed besides the allZero check, which a field full of NaN would also get through.
    for (size_t i = 0; i < field.valueCount(); ++i)
        finite = finite && std::isfinite(field.data[i]);
    EXPECT_TRUE(finite);
    EXPECT_FALSE(allZero(field));

    // No set under the key: nothing changes.
    SxCreaseData untouched;
    untouched.loadFromPropertySet(outer, "missing");
    EXPECT_EQ(untouched.mDepth, 0.5f);
}

TEST(PaperCreases, SegmentsReachTheBorderAndAreNudged)
{
    struct Case
    {
        const char* what;
        SxCreaseSegment given;
        float x1, y1, x2, y2;
    };
    // The field is 100 x 80, so the borders lie at x 0 and 99 and y 0 and 79. The diagonal follows
    // y = x - 10: it meets the top at x = 10 and the bottom at y = 79, x = 89. Where the two ends
    // share a coordinate, the second end is moved by 0.01.
    const Case cases[] = {
        {"horizontal, nudged in y", {40, 50, 60, 50}, 0, 50, 99, 50.01f},
        {"vertical, nudged in x", {30, 20, 30, 25}, 30, 0, 30.01f, 79},
        {"diagonal", {45, 35, 55, 45}, 10, 0, 89, 79},
        {"reversed keeps its direction", {60, 50, 40, 50}, 99, 50, 0, 50.01f},
        {"midpoint outside: only nudged", {150, 10, 170, 10}, 150, 10, 170, 10.01f},
        {"zero length: nudged both ways", {30, 30, 30, 30}, 30, 30, 30.01f, 30.01f},
    };
    for (const Case& c : cases)
    {
        SxCreaseData data;
        SxCreaseSegment segment = c.given;
        prepareCreaseSegment(data, segment, 100, 80);
        EXPECT_FLOAT_EQ(segment.x1, c.x1) << c.what;
        EXPECT_FLOAT_EQ(segment.y1, c.y1) << c.what;
        EXPECT_FLOAT_EQ(segment.x2, c.x2) << c.what;
        EXPECT_FLOAT_EQ(segment.y2, c.y2) << c.what;
        // The nudge keeps this divisor above zero: the zero-length case ends up about 0.0141 long,
        // with both direction parts near 0.707. The reversed case must give a negative ux.
        const double dx = double(c.x2) - c.x1, dy = double(c.y2) - c.y1, length = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(segment.length, length, 1e-9) << c.what;
        EXPECT_NEAR(segment.ux, dx / length, 1e-9) << c.what;
        EXPECT_NEAR(segment.uy, dy / length, 1e-9) << c.what;
        EXPECT_FLOAT_EQ(data.length, float(length)) << c.what;
        // The normal is the direction turned by a quarter, so its x part is the negated y part of
        // the direction.
        EXPECT_FLOAT_EQ(data.normalX, float(-dy / length)) << c.what;
    }

    // Pictures beyond 5000 pixels still get creases from border to border.
    SxCreaseData data;
    // The slope is 0.1, so the line passes y = 80 at x = 0 and about y = 1280 at x = 11999. It
    // stays inside the 3000 rows, and both ends land on the side borders.
    SxCreaseSegment segment(200, 100, 210, 101);
    prepareCreaseSegment(data, segment, 12000, 3000);
    EXPECT_FLOAT_EQ(segment.x1, 0.0f);
    EXPECT_FLOAT_EQ(segment.x2, 11999.0f);
}

TEST(PaperCreases, FoldPeaksOnItsLineAndIsSymmetricWithoutNoise)
{
    // Along the diagonal of a square field: the profile mirrors exactly across the line.
    const int size = 96;
    SxCrease crease = makeCrease(0, 0, 95, 95, size, size);
    crease.data.mBumps = 0.0f;
    crease.data.mUneven = 0.0f;
    crease.data.mWayup = 1;
    crease.data.mWidth = 0.3f;
    SxFloatGrid field(size, size);
    rasteriseCreaseSegment(crease.segment, field, crease.data, nullptr);
    // Swapping x and y mirrors a cell across the diagonal. Exact equality is asked for, so the
    // distance must come out the same from either side.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(field.getLinePointer(y)[x], field.getLinePointer(x)[y]) << x << ", " << y;

    // Highest on the line, falling with the distance, nothing from the reach (0.75 * 28 = 21) on.
    const float* row = field.getLinePointer(60);
    // The peak is the constructor's depth of 0.5, which this test leaves as it is.
    EXPECT_NEAR(row[60], 0.5f, 0.01f);
    for (int d = 1; d < 21; ++d)
        EXPECT_LT(row[60 + d], row[60 + d - 1]) << d;
    EXPECT_GT(row[60 + 20], 0.0f);
    // Steps along a row are not distances from a diagonal line: 20 cells to the right are about
    // 14.1 away, still inside the reach of 21, while 30 cells are about 21.2 away and just beyond
    // it.
    for (int x = 60 + 30; x < size; ++x)
        EXPECT_EQ(row[x], 0.0f) << x;

    // mWayup 0 lowers the paper instead.
    crease.data.mWayup = 0;
    SxFloatGrid lowered(size, size);
    rasteriseCreaseSegment(crease.segment, lowered, crease.data, nullptr);
    EXPECT_EQ(lowered.getLinePointer(60)[60], -row[60]);
}

TEST(PaperCreases, NoWidthDrawsNothing)
{
    // The NaN needs its own case, since ordinary comparisons with it are false and a plain test
    // for "width <= 0" would let it through.
    for (float width : {0.0f, -0.5f, 0.001f, NAN})
    {
        SxCrease crease = makeCrease(10, 10, 50, 30, 60, 40);
        crease.data.mWidth = width;
        SxFloatGrid field(60, 40);
        rasteriseCreaseSegment(crease.segment, field, crease.data, nullptr);
        EXPECT_TRUE(allZero(field)) << width;
    }
    // A worn crease keeps a width even at 0.
    SxCrease worn = makeCrease(10, 10, 50, 30, 60, 40, 0);
    worn.data.mWidth = 0.0f;
    // Goes through a job and the band renderer instead of the direct call used above; the last
    // row, 39, is included in the band.
    SxCreaseJob job;
    job.creases.push_back(worn);
    SxFloatGrid field(60, 40);
    job.heights = &field;
    renderCreaseBand(job, 0, 39);
    EXPECT_FALSE(allZero(field));
}

TEST(PaperCreases, MaskRoughensTheFold)
{
    SxCrease crease = makeCrease(0, 20, 79, 20, 80, 40);
    crease.data.mUneven = 1.0f;
    SxFloatGrid plain(80, 40), masked(80, 40), zeroMasked(80, 40);
    // A field of 80 x 40 against a mask of 40 x 20 means cell (60, 20) corresponds to mask pixel
    // (30, 10).
    SxImageAlphaByte mask(40, 20); // half size: read at the cell's place
    mask.fill(255);
    const SxImageAlphaByte zero(40, 20);
    rasteriseCreaseSegment(crease.segment, plain, crease.data, nullptr);
    rasteriseCreaseSegment(crease.segment, masked, crease.data, &mask);
    rasteriseCreaseSegment(crease.segment, zeroMasked, crease.data, &zero);
    // A mask of zeros must give bit for bit the same field as passing no mask at all.
    EXPECT_TRUE(sameGrid(plain, zeroMasked));
    EXPECT_FALSE(sameGrid(plain, masked));
}

TEST(PaperCreases, ShoulderCurve)
{
    struct Case
    {
        float x, expected;
    };
    // Between 0 and 1 the curve is close to 1 at a quarter and back at 0 at the end. The last two
    // cases fix the results outside that range: 1 at 2 and 0 at -1. The expected values are
    // rounded, hence the tolerance.
    const Case cases[] = {{0.0f, 0.0f},      {1.0f, 0.0f}, {0.25f, 0.98877f}, {0.5f, 0.703125f},
                          {0.9f, 0.040905f}, {2.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(creaseProfile(c.x), c.expected, 1e-4f) << c.x;
}

TEST(PaperCreases, EveryRowRenderedOnceForAnyProcessorCount)
{
    // Small heights are where splitting into bands goes wrong most easily: with 4 processors,
    // heights 1 to 3 have fewer rows than processors, and 5, 6, 7 and 9 do not divide evenly.
    for (int height = 1; height <= 9; ++height)
    {
        SxCreaseJob job;
        // A wide fold and a worn crease, both covering every row.
        job.creases.push_back(makeCrease(0, 0, 11, float(height - 1), 12, height));
        job.creases.back().data.mWidth = 1.0f;
        job.creases.push_back(makeCrease(0, float(height) / 2, 11, float(height) / 3, 12, height, 3));
        job.creases.back().data.mWidth = 0.8f;

        SxFloatGrid reference(12, height);
        job.heights = &reference;
        renderCreaseBand(job, 0, height - 1);
        // Guards the comparison below: a row skipped by the threads stays 0, which can only be
        // told apart if the reference is non-zero there.
        for (int y = 0; y < height; ++y)
            ASSERT_NE(reference.getLinePointer(y)[0], 0.0f) << "the creases reach row " << y;

        for (int processors : {1, 2, 4})
        {
            // The processor count is overridden while this object lives, so it has to be declared
            // before the threaded call and stay in scope during it.
            const SxNumCpusOverride cpus(processors);
            SxFloatGrid field(12, height);
            // The job only points at the field. It must be redirected on each pass, because the
            // previous field is gone by then.
            job.heights = &field;
            renderPaperCreasesThreaded(job);
            EXPECT_TRUE(sameGrid(field, reference)) << "height " << height << ", " << processors << " processors";
        }
    }
}

TEST(PaperCreases, EmptyJobsAndFieldsAreLeftAlone)
{
    SxCreaseJob job;
    renderPaperCreasesThreaded(job); // no field
    SxFloatGrid empty;
    job.heights = &empty;
    job.creases.push_back(makeCrease(0, 0, 10, 10, 20, 20));
    renderPaperCreasesThreaded(job);
    // The band reaches past both ends of a field that has no rows, and the data pointer must still
    // be null afterwards.
    renderCreaseBand(job, -5, 50);
    EXPECT_EQ(empty.data, nullptr);

    SxFloatGrid field(20, 20);
    job.heights = &field;
    renderCreaseBand(job, 30, 40); // rows outside the field
    // A first row beyond the last is an empty band, not a reason to swap the two.
    renderCreaseBand(job, 10, 5);
    EXPECT_TRUE(allZero(field));
}
