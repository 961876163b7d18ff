// Bevel profiles and their callbacks: the cone ramp against a plain reference, the edge cases of
// the three profile forms, and radii far beyond the image.
#include "imaging/SxBevelProfiles.h"
#include "ImagingTestImages.h"
#include "imaging/SxBevelCallback.h"
#include "imaging/SxBoxBlur.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace imagingtest;

namespace
{
/** The ramp written out from its definition: every border pixel (inside, with an existing
    8-neighbour outside) within the (2n + 1)^2 window contributes its cone value. */
SxImageAlphaByte slowOutwardProfile(const SxImageAlphaByte& m, int n)
{
    const int w = m.width, h = m.height;
    // 128 is the line between inside and outside. The grey level matters again further down, where
    // the result starts from the mask's own value.
    auto inside = [&](int x, int y) { return m.data[y * w + x] >= 128; };
    auto border = [&](int x, int y)
    {
        if (!inside(x, y))
            return false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int xx = x + dx, yy = y + dy;
                // Neighbours beyond the image are skipped rather than taken as outside. A shape
                // that touches the image's edge therefore has no border along it.
                if (xx >= 0 && yy >= 0 && xx < w && yy < h && !inside(xx, yy))
                    return true;
            }
        return false;
    };
    // Distance from a pixel centre to the near edge of the border pixel along one axis: 0 in the
    // same row or column, 0.5 for the next one, 2.5 at three pixels.
    auto edge = [](int d) { return d == 0 ? 0.0 : std::abs(d) - 0.5; };
    SxImageAlphaByte out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Starting from the mask's own value means the outward ramp can raise a pixel but not
            // lower it.
            int best = m.data[y * w + x];
            // Clipping the window to the image also bounds the work: with a radius of ten million
            // the loops still visit no more than the image's own pixels.
            for (int by = std::max(0, y - n); by <= std::min(h - 1, y + n); ++by)
                for (int bx = std::max(0, x - n); bx <= std::min(w - 1, x + n); ++bx)
                    if (border(bx, by))
                    {
                        // The radius is squared as a double because 10000000 squared does not fit
                        // an int. For n = 4 and a border pixel three columns away, b = 6.25 / 16
                        // and the ramp is int(0.375 * 255) = 95.
                        const double b = (edge(bx - x) * edge(bx - x) + edge(by - y) * edge(by - y)) / (double(n) * n);
                        // The window is square but the cone is round, so pixels in the window's
                        // corners can lie past the radius. They contribute nothing, and the
                        // conversion below gets no negative height.
                        if (b < 1.0)
                            best = std::max(best, int((1.0 - std::sqrt(b)) * 255.0));
                    }
            out.data[y * w + x] = uint8_t(best);
        }
    return out;
}

// Turns the outward reference into the inward one: swap inside and outside, build the ramp, then
// swap back. It works on a copy, so the mask under test stays unchanged.
SxImageAlphaByte inverted(const SxImageAlphaByte& m)
{
    SxImageAlphaByte out(m);
    out.invert();
    return out;
}

/** Soft blobs and a few single pixels: borders of every shape, some touching the image's edge. */
SxImageAlphaByte blobs(int w, int h)
{
    SxImageAlphaByte m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double a = std::hypot(x - w * 0.3, y - h * 0.4), b = std::hypot(x - w * 0.75, y - h * 0.8);
            double v = 255.0 * std::exp(-a * a / (w * 1.5)) + 230.0 * std::exp(-b * b / (w * 0.8));
            // The scattered pixels replace whatever the blobs gave. On a peak near 255 they lower
            // the value to 200, which still counts as inside; on empty ground they make one-pixel
            // shapes.
            if ((x * 7 + y * 13) % 97 == 0)
                v = 200;
            // The two blobs overlap and can add up to more than 255, which would wrap when
            // narrowed to a byte.
            m.data[y * w + x] = uint8_t(std::min(255.0, v));
        }
    return m;
}

/** Returns x / 40 - y / 40 + value: shows which position and value the profile saw. */
struct PositionProfile : SxBevelCallback
{
    float profile(float value, float x, float y, float scale) const override
    {
        // A scale other than 1 gives -1, which is clamped to 0 and so fails the comparison.
        // Dividing by 40 keeps both position terms below 1 on the 30 x 20 image.
        return scale == 1.0f ? value + x / 40.0f - y / 40.0f : -1.0f;
    }
};

struct NotANumberProfile : SxBevelCallback
{
    // Converting a NaN to an integer is undefined in C++, so the caller has to catch it before it
    // makes a byte.
    float profile(float, float, float, float) const override { return std::numeric_limits<float>::quiet_NaN(); }
};
} // namespace

TEST(BevelProfiles, SquareRampFallsFromTheNearEdge)
{
    // A filled square, outward: 255 inside and on the border, then int((1 - (k - 0.5) / n) * 255)
    // at horizontal distance k along the row through the square, 0 beyond the radius.
    SxImageAlphaByte square(40, 30);
    square.fillRect(10, 8, 19, 21, 255);
    for (int n : {1, 4, 9})
    {
        SxImageAlphaByte out(40, 30);
        bevelHeightProfile(square, out, n, true, nullptr);
        // Row 15 is well inside the square's rows 8 to 21, so the nearest border pixel is in the
        // same row and the ramp depends on the horizontal distance alone.
        const uint8_t* row = out.getLinePointer(15);
        for (int x = 10; x <= 19; ++x)
            EXPECT_EQ(row[x], 255) << "n " << n << " x " << x;
        for (int k = 1; k <= n; ++k)
        {
            // For n = 4 the ramp starts at int(0.875 * 255) = 223 beside the square and ends at
            // int(0.125 * 255) = 31. The half pixel is why it begins below 255 and does not quite
            // reach 0.
            const int expected = int((1.0 - (k - 0.5) / n) * 255.0);
            EXPECT_EQ(row[19 + k], expected) << "n " << n << " right, k " << k;
            EXPECT_EQ(row[10 - k], expected) << "n " << n << " left, k " << k;
        }
        // One step further (k - 0.5) / n exceeds 1. For n = 9 that is column 29, still inside the
        // 40 wide image.
        EXPECT_EQ(row[19 + n + 1], 0) << "n " << n;
    }
}

TEST(BevelProfiles, MatchesTheDefinitionOnEveryPath)
{
    const SxImageAlphaByte mask = blobs(61, 43);
    for (int n : {1, 3, 8, 30})
    {
        const SxImageAlphaByte outward = slowOutwardProfile(mask, n);
        const SxImageAlphaByte inward = inverted(slowOutwardProfile(inverted(mask), n));
        SxImageAlphaByte out(mask.width, mask.height);
        bevelHeightProfile(mask, out, n, true, nullptr);
        EXPECT_TRUE(sameBytes(out, outward)) << "outward n " << n;
        // The output still holds the outward ramp here, so the inward pass must write every pixel
        // and not just those it changes.
        bevelHeightProfile(mask, out, n, false, nullptr);
        EXPECT_TRUE(sameBytes(out, inward)) << "inward n " << n;
        for (bool outwardSet : {true, false})
            expectEveryPathAgrees(
                mask,
                [&](const SxImageAlphaByte& s, SxImageAlphaByte& d)
                { bevelHeightProfile(s, d, n, outwardSet, nullptr); },
                "n " + std::to_string(n) + (outwardSet ? " outward" : " inward"));
    }
}

TEST(BevelProfiles, BandsStartingMidwayAgreeWithOneThread)
{
    // Tall enough for several bands: a band's first row finds each column's nearest border
    // directly, which must match what one thread carries down from the top.
    SxImageAlphaByte mask = noiseMask(500, 1400, 21);
    // The condition covers the whole "or" expression, so the mask is strictly 0 or 255: full-width
    // stripes 40 rows high, one every 300 rows, with single noise pixels between them. Some
    // columns thus have a border close by and others a distant one.
    for (int i = 0; i < 500 * 1400; ++i)
        mask.data[i] = mask.data[i] > 250 || (i / 500) % 300 < 40 ? 255 : 0;
    for (int n : {3, 9})
        for (bool outward : {true, false})
            expectEveryPathAgrees(
                mask,
                [&](const SxImageAlphaByte& s, SxImageAlphaByte& d) { bevelHeightProfile(s, d, n, outward, nullptr); },
                "n " + std::to_string(n) + (outward ? " outward" : " inward"));
}

TEST(BevelProfiles, EdgeCasesOfTheThreeForms)
{
    const SxImageAlphaByte mask = blobs(33, 21);
    SxImageAlphaByte faint(33, 21), full(33, 21);
    faint.fill(100); // nothing of 128 or more: no border either way
    full.fill(255);  // the image's own edge is not a border
    using Form = void (*)(const SxImageAlphaByte&, SxImageAlphaByte&, int);
    // The three functions take different arguments. Lambdas without captures wrap them to one
    // signature and convert to the plain function pointer kept in the table.
    struct Case
    {
        const char* what;
        Form form;
        const SxImageAlphaByte* source;
        int radius;
    };
    // Every row must return its source unchanged, either because there is no radius or because
    // there is no border. The blurred form at radius 0 also leaves out its usual step of turning
    // all non-zero values into 255.
    const Case cases[] = {
        {"outward radius 0", [](auto& s, auto& d, int r) { bevelHeightProfile(s, d, r, true, nullptr); }, &mask, 0},
        {"inward radius -3", [](auto& s, auto& d, int r) { bevelHeightProfile(s, d, r, false, nullptr); }, &mask, -3},
        {"band radius 0", [](auto& s, auto& d, int r) { bevelBandProfile(s, d, r, true, nullptr); }, &mask, 0},
        {"blurred radius 0", [](auto& s, auto& d, int r) { bevelHeightProfileBlurred(s, d, r, nullptr); }, &mask, 0},
        {"faint outward", [](auto& s, auto& d, int r) { bevelHeightProfile(s, d, r, true, nullptr); }, &faint, 5},
        {"faint inward", [](auto& s, auto& d, int r) { bevelHeightProfile(s, d, r, false, nullptr); }, &faint, 5},
        {"full outward", [](auto& s, auto& d, int r) { bevelHeightProfile(s, d, r, true, nullptr); }, &full, 5},
        {"full inward", [](auto& s, auto& d, int r) { bevelHeightProfile(s, d, r, false, nullptr); }, &full, 5},
    };
    for (const Case& c : cases)
    {
        // The output starts as noise, so a function that returned early without copying the source
        // would fail.
        SxImageAlphaByte out = noiseMask(33, 21, 1);
        c.form(*c.source, out, c.radius);
        EXPECT_TRUE(sameBytes(out, *c.source)) << c.what;
        SxImageAlphaByte inPlace(*c.source);
        c.form(inPlace, inPlace, c.radius);
        EXPECT_TRUE(sameBytes(inPlace, *c.source)) << c.what << " in place";
    }

    // A destination of another size is left alone.
    SxImageAlphaByte other = noiseMask(10, 10, 2);
    const SxImageAlphaByte otherBefore(other);
    bevelHeightProfile(mask, other, 4, true, nullptr);
    bevelBandProfile(mask, other, 4, true, nullptr);
    bevelHeightProfileBlurred(mask, other, 4, nullptr);
    EXPECT_TRUE(sameBytes(other, otherBefore));
}

TEST(BevelProfiles, BandFormsConfineTheRampAndKeepTheSource)
{
    const SxImageAlphaByte mask = blobs(45, 37);
    const int n = 6;
    const SxImageAlphaByte outwardP = slowOutwardProfile(mask, n);
    // Unlike the inward reference in the test above, this ramp is not inverted back, because the
    // expected value below does that subtraction itself.
    const SxImageAlphaByte inwardP = slowOutwardProfile(inverted(mask), n);
    for (bool outward : {true, false})
    {
        SxImageAlphaByte source(mask), out(mask.width, mask.height);
        bevelBandProfile(source, out, n, outward, nullptr);
        EXPECT_TRUE(sameBytes(source, mask)) << "source changed";
        for (int i = 0; i < mask.width * mask.height; ++i)
        {
            const float s = mask.data[i];
            // The ramp is weighted by how far the pixel is outside, or inside for the inward form.
            // Outward with s = 100 and a ramp of 200 gives int(155 / 255 * 200) = 121, and a full
            // 255 gives 0. Inward with s = 255 and a ramp of 95 gives 160, and s = 0 gives 255.
            const int expected =
                outward ? int((255.0f - s) / 255.0f * outwardP.data[i]) : 255 - int(s / 255.0f * inwardP.data[i]);
            ASSERT_EQ(out.data[i], expected) << (outward ? "outward" : "inward") << " at " << i;
        }
        // The source weights are still needed after the ramp is known, so an in-place call must
        // not read a pixel it has already overwritten.
        SxImageAlphaByte inPlace(mask);
        bevelBandProfile(inPlace, inPlace, n, outward, nullptr);
        EXPECT_TRUE(sameBytes(inPlace, out)) << "in place differs";
    }
}

TEST(BevelProfiles, CallbacksSeeValuePositionAndUnitScale)
{
    SxImageAlphaByte square(30, 20);
    square.fillRect(8, 5, 17, 14, 255);
    const SxImageAlphaByte ramp = slowOutwardProfile(square, 5);

    const PositionProfile position;
    SxImageAlphaByte out(30, 20);
    bevelHeightProfile(square, out, 5, true, &position);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            // At (20, 10) the ramp is 127, so p = 0.498 + 0.5 - 0.25 = 0.748 and the byte is 190.
            // At (20, 0) the ramp is 0 and the byte is still 127, so the callback also runs where
            // the ramp is empty.
            const float p = ramp.data[y * 30 + x] / 255.0f + x / 40.0f - y / 40.0f;
            ASSERT_EQ(out.data[y * 30 + x], int(std::clamp(p, 0.0f, 1.0f) * 255.0f)) << x << ", " << y;
        }

    // The straight profile cuts the ramp into a hard shape; a profile that gives no number gives 0.
    const SxBevelStraight straight;
    bevelHeightProfile(square, out, 5, true, &straight);
    for (int i = 0; i < 30 * 20; ++i)
        ASSERT_EQ(out.data[i], ramp.data[i] > 0 ? 255 : 0);
    const NotANumberProfile nan;
    bevelHeightProfile(square, out, 5, true, &nan);
    // The buffer still holds 255s from the straight profile, so an all-zero result means the NaN
    // was turned into 0 and written.
    EXPECT_EQ(*std::max_element(out.data, out.data + 600), 0);

    // The blurred form: the profile only on values strictly between 0 and 255.
    SxImageAlphaByte blurred(30, 20), plain(30, 20);
    bevelHeightProfileBlurred(square, blurred, 3, &position);
    bevelHeightProfileBlurred(square, plain, 3, nullptr);
    SxImageAlphaByte box(30, 20);
    // The box blur on its own is the reference for the values the callback receives, so this test
    // relies on the blurred form using the same blur at the same radius.
    boxBlurAlphaFractional(square, box, 3.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const int v = box.data[y * 30 + x];
            // Fully empty and fully covered pixels bypass the callback. An empty pixel at (29, 0)
            // stays 0 although the profile would return 0.725 there.
            const int expected =
                v == 0 || v == 255 ? v : int(std::clamp(v / 255.0f + x / 40.0f - y / 40.0f, 0.0f, 1.0f) * 255.0f);
            ASSERT_EQ(blurred.data[y * 30 + x], expected) << x << ", " << y;
            // Without a callback the blurred form does not return the blur itself: any value above
            // 0 becomes 255, which widens the shape.
            ASSERT_EQ(plain.data[y * 30 + x], v > 0 ? 255 : 0) << x << ", " << y;
        }
}

TEST(BevelProfiles, TornProfilesCutAlongTheNoise)
{
    SxBevelZuzInside inside(2.0f);
    SxBevelZuzOutside outside(2.0f);
    // The same roughness and seed give both profiles the same noise, so one threshold n serves the
    // cases of both.
    inside.noise.setSeed(7);
    outside.noise.setSeed(7);
    const SxBevelStraight straight;
    // The noise threshold at (36, 12): the coordinates as the profile forms them.
    const float n = inside.noise.getValue(36.0f / 1.5f / 24.0f + 100.0f, 12.0f / 1.5f / 24.0f + 100.0f);
    ASSERT_GT(n, 0.0f);
    ASSERT_LT(n, 1.0f);
    struct Case
    {
        const SxBevelCallback* profile;
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two torn profiles differ in the tie: at exactly n the inner one gives 0 and the outer
    // one 1. The straight profile gives 1 for NaN, so its comparison must not send unordered
    // values to 0.
    const Case cases[] = {
        {&inside, 1.0f, 1.0f},      {&inside, 0.0f, 0.0f},     {&inside, n, 0.0f},          {&inside, n + 1e-3f, 1.0f},
        {&inside, n - 1e-3f, 0.0f}, {&outside, n, 1.0f},       {&outside, n - 1e-3f, 0.0f}, {&outside, 1.5f, 1.0f},
        {&outside, -0.5f, 0.0f},    {&straight, 0.001f, 1.0f}, {&straight, 0.0f, 0.0f},     {&straight, nan, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.profile->profile(c.value, 36.0f, 12.0f, 1.5f), c.expected) << c.value;
    const SxBevelCallback base;
    // The base profile hands the value back unchanged and takes no notice of position or scale.
    EXPECT_EQ(base.profile(0.37f, 1, 2, 3), 0.37f);

    // Roughness 0 or a scale of 0 still gives a defined 0 or 1.
    SxBevelZuzInside smooth(0.0f);
    const float v = smooth.profile(0.5f, 3.0f, 4.0f, 0.0f);
    // Dividing by a scale of 0 makes the coordinates infinite, so which side of the noise the
    // value falls on is left open. The result must still be one of the two and not NaN.
    EXPECT_TRUE(v == 0.0f || v == 1.0f);
}

TEST(BevelProfiles, RadiusFarBeyondTheImageStaysSmall)
{
    // A radius of ten million on a 40 x 30 mask: no cone table or border rows sized by the radius,
    // and the same bytes as the definition.
    const SxImageAlphaByte mask = blobs(40, 30);
    const int n = 10000000;
    SxImageAlphaByte out(40, 30);
    {
        // The probe lives just around the one call, so the reference's own images are not
        // measured. A table with one byte per radius step would need about 10 MB against the limit
        // of 64 KB.
        LargestAllocationProbe probe;
        bevelHeightProfile(mask, out, n, true, nullptr);
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), 64u * 1024u);
        }
    }
    // At this radius the cone is almost flat: border pixels get 255, and any other pixel gets at
    // least int(0.99999 * 255) = 254.
    EXPECT_TRUE(sameBytes(out, slowOutwardProfile(mask, n)));
    // These two calls have no expected bytes. They show that the other forms also get through such
    // a radius.
    bevelBandProfile(mask, out, n, false, nullptr);
    bevelHeightProfileBlurred(mask, out, n, nullptr);
}

TEST(BevelProfiles, BoundaryRowFlags)
{
    struct Case
    {
        std::vector<uint8_t> previous, current, next, expected;
    };
    // A flag needs a current value of 128 or more and at least one of the eight neighbours below
    // 128. The one-pixel rows have no left or right neighbour to read, and the sixth row shows a
    // diagonal neighbour being enough.
    const Case cases[] = {
        {{255}, {255}, {255}, {0}},
        {{0}, {255}, {255}, {255}},
        {{255}, {200}, {127}, {255}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}},
        {{255, 255, 255, 255}, {255, 100, 255, 255}, {255, 255, 255, 255}, {255, 0, 255, 0}},
        {{0, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 0, 0}},
        {{255, 255, 255, 255}, {128, 255, 255, 127}, {255, 255, 255, 255}, {0, 0, 255, 0}},
    };
    for (const Case& c : cases)
    {
        // Filling with 7 shows that the zeros are written as well as the 255s.
        std::vector<uint8_t> out(c.current.size(), 7);
        markMaskBoundaryRow(out.data(), c.previous.data(), c.current.data(), c.next.data(), int(c.current.size()));
        EXPECT_EQ(out, c.expected);
    }
}
