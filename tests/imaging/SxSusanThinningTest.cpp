// SUSAN edge lines and mask thinning: the known step and rectangle results, the thinning steps on
// small patterns, a plain full-scan reference for the thinning, and masks too small for the scans.
#include "ImagingTestImages.h"
#include "imaging/SxMaskThinning.h"
#include "imaging/SxSusanEdges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace imagingtest;

namespace
{
int countValue(const SxImageAlphaByte& m, uint8_t v)
{
    return int(std::count(m.data, m.data + size_t(m.width) * size_t(m.height), v));
}

/** Thinning written out plainly: every sub-pass codes every pixel of a snapshot. */
void slowThin(SxImageAlphaByte& m)
{
    const int w = m.width, h = m.height;
    const uint8_t* table = thinningDeletionTable();
    const unsigned dirs[4] = {SxThinningBits::north, SxThinningBits::south, SxThinningBits::west, SxThinningBits::east};
    bool changed = true;
    while (changed)
    {
        changed = false;
        for (unsigned dir : dirs)
        {
            const SxImageAlphaByte snap(m);
            auto set = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && snap.data[y * w + x] >= 200; };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    if (!set(x, y))
                        continue;
                    unsigned code = 0;
                    for (int r = 0; r < 3; ++r)     // below, level, above
                        for (int c = 0; c < 3; ++c) // right, centre, left
                            if (set(x + 1 - c, y + 1 - r))
                                code |= 1u << (3 * r + c);
                    if ((code & dir) == 0 && table[code])
                    {
                        m.data[y * w + x] = 0;
                        changed = true;
                    }
                }
        }
    }
}
} // namespace

TEST(SusanEdges, BrightnessTable)
{
    struct Case
    {
        int threshold, form, difference, expected;
    };
    const Case cases[] = {
        {20, 6, 0, 100}, {20, 6, 20, 36},  {20, 6, -20, 36}, {20, 6, 10, 98}, {20, 6, 40, 0}, {20, 2, 10, 77},
        {20, 2, 40, 1},  {20, 2, -256, 0}, {0, 6, 0, 100},   {0, 6, 1, 0},    {-3, 2, -1, 0},
    };
    for (const Case& c : cases)
    {
        SxSusanBrightnessTable t;
        buildSusanBrightnessTable(t, c.threshold, c.form);
        EXPECT_EQ(t[c.difference], c.expected) << "t " << c.threshold << " form " << c.form << " k " << c.difference;
    }
}

TEST(SusanEdges, StepAndConstantMasks)
{
    // A constant mask has no edge at all.
    SxImageAlphaByte constant(20, 20);
    constant.fill(90);
    susanEdgeMask(constant);
    EXPECT_EQ(countValue(constant, 255), 400);

    // A vertical step: one black line in the first bright column, rows 2 to 17.
    SxImageAlphaByte step(20, 20);
    step.fillRect(10, 0, 19, 19, 255);
    susanEdgeMask(step);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(step.data[y * 20 + x], x == 10 && y >= 2 && y <= 17 ? 0 : 255) << x << ", " << y;

    // The same step lying down: the line runs along row 10.
    SxImageAlphaByte across(24, 20);
    across.fillRect(0, 10, 23, 19, 255);
    susanEdgeMask(across);
    EXPECT_EQ(countValue(across, 0), 20);
    for (int x = 2; x <= 21; ++x)
        EXPECT_EQ(across.data[10 * 24 + x], 0) << x;
}

TEST(SusanEdges, ThinningSteps)
{
    // 13 x 13 planes, every response 50; edge states as listed (6 keeps a line end from growing).
    struct Point
    {
        int row, column;
        uint8_t state;
    };
    struct Case
    {
        const char* what;
        std::vector<Point> before, after;
    };
    const Case cases[] = {
        {"isolated point goes", {{6, 6, 1}}, {}},
        {"line ends grow toward the strongest response",
         {{6, 4, 1}, {6, 5, 1}, {6, 6, 1}, {6, 7, 1}},
         {{6, 3, 4}, {6, 4, 1}, {6, 5, 1}, {6, 6, 1}, {6, 7, 1}, {6, 8, 4}, {6, 9, 5}}},
        {"a point between two corners moves to the middle",
         {{5, 5, 6}, {6, 6, 1}, {5, 7, 6}},
         {{5, 5, 6}, {5, 6, 3}, {5, 7, 6}}},
        {"a block of four loses its first point",
         {{5, 6, 6}, {5, 7, 6}, {6, 6, 6}, {6, 7, 6}},
         {{5, 7, 6}, {6, 6, 6}, {6, 7, 6}}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> r(13 * 13, 50);
        std::vector<uint8_t> mid(13 * 13, 100), expected(13 * 13, 100);
        for (const Point& p : c.before)
            mid[size_t(p.row * 13 + p.column)] = p.state;
        for (const Point& p : c.after)
            expected[size_t(p.row * 13 + p.column)] = p.state;
        susanThin(r.data(), mid.data(), 13, 13);
        EXPECT_EQ(mid, expected) << c.what;
    }
}

TEST(SusanEdges, MasksTooSmallForTheScans)
{
    // Every size from 1 x 1 up: nothing read or written outside the planes (the sanitizers watch),
    // and the result is white with black lines only.
    for (int w = 1; w <= 11; ++w)
        for (int h = 1; h <= 11; h += 2)
        {
            SxImageAlphaByte m = noiseMask(w, h, unsigned(w * 31 + h));
            susanEdgeMask(m);
            EXPECT_EQ(countValue(m, 0) + countValue(m, 255), w * h) << w << " x " << h;
            SxImageAlphaByte big(w, h);
            big.fill(255);
            thinMask(big);
            SxImageAlphaByte slow(w, h);
            slow.fill(255);
            slowThin(slow);
            EXPECT_TRUE(sameBytes(big, slow)) << w << " x " << h;
            std::vector<int> r(size_t(w * h), 0);
            std::vector<uint8_t> mid(size_t(w * h), 100);
            SxSusanBrightnessTable bp;
            buildSusanBrightnessTable(bp, 20, 2);
            susanEdges37(m.data, r.data(), mid.data(), bp, 2650, w, h);
            susanThin(r.data(), mid.data(), w, h);
        }
}

TEST(SusanEdges, CircularDetectorFindsTheStep)
{
    const int w = 24, h = 20;
    SxImageAlphaByte step(w, h);
    step.fillRect(12, 0, 23, 19, 255);
    std::vector<int> r(size_t(w * h), 0);
    std::vector<uint8_t> mid(size_t(w * h), 100);
    SxSusanBrightnessTable bp;
    buildSusanBrightnessTable(bp, 20, 6);
    susanEdges37(step.data, r.data(), mid.data(), bp, 2650, w, h);
    // Points only on rows and columns 4 .. size - 5, and on every such row one point at the step.
    for (int y = 0; y < h; ++y)
    {
        int points = 0;
        for (int x = 0; x < w; ++x)
            if (mid[size_t(y * w + x)] < 8)
            {
                ++points;
                EXPECT_EQ(x, 12) << x << ", " << y;
            }
        EXPECT_EQ(points, y >= 4 && y <= h - 5 ? 1 : 0) << "row " << y;
    }
    EXPECT_EQ(r[size_t(10 * w + 2)], 0); // outside the response rows and columns
}

TEST(MaskThinning, DeletionTable)
{
    const uint8_t* table = thinningDeletionTable();
    EXPECT_EQ(std::accumulate(table, table + 512, 0), 124);
    using namespace SxThinningBits;
    struct Case
    {
        unsigned code;
        int expected;
    };
    const Case cases[] = {
        {centre, 0},                            // alone
        {centre | east, 0},                     // a line end
        {centre | east | west, 0},              // inside a line: would break it
        {centre | east | south | (1u << 0), 1}, // corner of a filled block
        {centre | north | south, 0},            // inside a vertical line
        {north | south | east, 0},              // centre not set
        {centre | (1u << 6) | (1u << 2), 0},    // joins two diagonal neighbours
        {centre | east | (1u << 6) | north, 1}, // the end of a thick stroke
    };
    for (const Case& c : cases)
        EXPECT_EQ(table[c.code], c.expected) << "code " << c.code;
}

TEST(MaskThinning, ShapesBecomeSkeletons)
{
    // A filled 12 x 6 rectangle becomes a line of 8 pixels on its fourth row.
    SxImageAlphaByte rect(12, 6);
    rect.fill(255);
    thinMask(rect);
    EXPECT_EQ(countValue(rect, 255), 8);
    EXPECT_EQ(std::count(rect.getLinePointer(3), rect.getLinePointer(3) + 12, 255), 8);

    // One-pixel lines and values below 200 stay; the skeleton keeps its values.
    SxImageAlphaByte lines(16, 12);
    for (int x = 1; x < 15; ++x)
        lines.data[2 * 16 + x] = 230;
    for (int k = 0; k < 8; ++k)
        lines.data[(4 + k) * 16 + 3 + k] = 255;
    lines.fillRect(12, 6, 15, 11, 199);
    const SxImageAlphaByte before(lines);
    thinMask(lines);
    EXPECT_TRUE(sameBytes(lines, before));

    // Against the plain full scan, on blobs and noise, with values from 0 to 255.
    for (unsigned seed : {1u, 2u, 3u})
    {
        SxImageAlphaByte blobs(57, 41);
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 57; ++x)
            {
                const double v = 128 + 90 * std::sin(x * 0.21 * seed) * std::cos(y * 0.17 + seed) +
                                 60 * std::sin((x + y) * 0.05 * seed);
                blobs.data[y * 57 + x] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
        const SxImageAlphaByte noise = noiseMask(33, 29, seed);
        SxImageAlphaByte thick(150, 110); // discs and rings that take many passes
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 150; ++x)
            {
                const double a = std::hypot(x - 45.0, y - 55.0), b = std::hypot(x - 110.0 - seed, y - 50.0);
                thick.data[y * 150 + x] = a < 40 || (b < 35 && b > 12) ? uint8_t(200 + seed) : 30;
            }
        const SxImageAlphaByte* const masks[] = {&blobs, &noise, &thick};
        for (const SxImageAlphaByte* m : masks)
        {
            SxImageAlphaByte fast(*m), slow(*m);
            thinMask(fast);
            slowThin(slow);
            EXPECT_TRUE(sameBytes(fast, slow)) << "seed " << seed;
        }
    }
}
