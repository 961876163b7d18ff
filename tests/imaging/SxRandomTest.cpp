// The shared random generator's seeding contract and the value noise.
#include "imaging/SxRandom.h"
#include "imaging/SxValueNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Consumes n values of the shared generator, so consecutive calls read consecutive stretches of
// one sequence. The continuation checks below depend on that.
std::vector<float> draw(int n)
{
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(sharedRandomFloat());
    return values;
}

// Builds its own juce::Random, so the shared generator's position is left alone. The result is the
// reference for what the shared generator must give from the same 64-bit seed.
std::vector<float> sequenceOf(juce::int64 seed, int n)
{
    juce::Random r(seed);
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(r.nextFloat());
    return values;
}
} // namespace

TEST(SharedRandom, OneSeedAlwaysGivesOneSequence)
{
    seedSharedRandom(42);
    const auto first = draw(20);
    seedSharedRandom(42);
    // Reseeding has to discard the position that the first 20 draws left behind, not just add to
    // it.
    EXPECT_EQ(draw(20), first);
    seedSharedRandom(43);
    EXPECT_NE(draw(20), first);
    for (float v : first)
        EXPECT_TRUE(v >= 0.0f && v < 1.0f);
}

TEST(SharedRandom, SeedIsSignExtendedButCoordinateKeysAreNot)
{
    seedSharedRandom(-1);
    EXPECT_EQ(draw(5), sequenceOf(-1, 5));
    // Shows that the two widenings of 32 set bits give different sequences. Without this the check
    // above could not tell -1 from 0xffffffff.
    EXPECT_NE(sequenceOf(-1, 5), sequenceOf(0xffffffffLL, 5));

    // The coordinate key, worked by hand in wrapping 32-bit arithmetic, seeds zero-extended.
    const juce::uint32 key = (juce::uint32(-3 + 18862) * juce::uint32(-3 + 4660)) ^
                             (juce::uint32(70000 + 60138) * juce::uint32(70000 + 43981));
    // The second product overflows: 130138 * 113981 = 14833259378, which wraps to 1948357490
    // before the exclusive or. The signed sums are formed first, so -3 + 18862 = 18859 is already
    // positive when it is converted.
    const auto expected = sequenceOf(juce::int64(key), 4);
    EXPECT_EQ(randomAtCoordinate(-3, 70000), expected[0]);
    // The repeated call gives the first value again because each call reseeds from its coordinate.
    // It also leaves the shared generator one value into that sequence, which is why the next draw
    // starts at expected[1].
    EXPECT_EQ(randomAtCoordinate(-3, 70000), expected[0]);
    EXPECT_EQ(draw(3), std::vector<float>(expected.begin() + 1, expected.end())); // the sequence continues
}

TEST(SharedRandom, ATakenStateContinuesTheSameSequenceWhateverCameBetween)
{
    seedSharedRandom(7);
    draw(3);
    // Taken three values in, so restoring it must return to the middle of the sequence and not to
    // the start for seed 7.
    const juce::int64 state = sharedRandomState();
    const auto next = draw(10);
    seedSharedRandom(99);
    draw(5);
    restoreSharedRandomState(state);
    EXPECT_EQ(draw(10), next);
    // The state is itself a usable seed: a new juce::Random built from it produces the same
    // continuation.
    EXPECT_EQ(next, std::vector<float>(sequenceOf(state, 10)));
}

TEST(SharedRandom, TheStateOfAGeneratorNeverSeededIsTheClockSeedItWillUse)
{
    // A fresh process, whose generator nothing has seeded yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code, since a failed expectation there would not
    // reach the parent. Reading the state twice proves that the first read settles the seed, and
    // the four draws prove that this seed is the one used.
    EXPECT_EXIT(
        {
            const juce::int64 state = sharedRandomState();
            const bool stable = sharedRandomState() == state;
            const bool fromTheClock = state != 0;
            const bool used = draw(4) == sequenceOf(state, 4);
            std::exit(stable && fromTheClock && used ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ValueNoise, DefaultOctaveTables)
{
    const SxValueNoise noise(7);
    // Each frequency is its period over the first one, as in 37 / 10 = 3.7. The weights halve from
    // octave to octave and sum to 1, which keeps the total within 0 to 1.
    const int periods[] = {10, 19, 37, 72};
    const float frequencies[] = {1.0f, 1.9f, 3.7f, 7.2f};
    const float weights[] = {8.0f / 15, 4.0f / 15, 2.0f / 15, 1.0f / 15};
    EXPECT_EQ(noise.mOctaveCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(noise.mLatticePeriods[i], periods[i]) << i;
        EXPECT_FLOAT_EQ(noise.mFrequencies[i], frequencies[i]) << i;
        EXPECT_FLOAT_EQ(noise.mWeights[i], weights[i]) << i;
    }

    SxValueNoise reseeded = noise;
    // Only the seed may change here; the octave tables must survive a reseed exactly.
    reseeded.setSeed(1234);
    EXPECT_EQ(reseeded.mSeed, 1234.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(reseeded.mLatticePeriods[i], periods[i]);
        EXPECT_EQ(reseeded.mWeights[i], noise.mWeights[i]);
        EXPECT_EQ(reseeded.mFrequencies[i], noise.mFrequencies[i]);
    }
}

TEST(ValueNoise, TooManyOctavesAreLimitedToTheTables)
{
    SxValueNoise many(3);
    many.setOctaves(40);
    SxValueNoise eight(3);
    eight.setOctaves(8);
    EXPECT_EQ(many.mOctaveCount, 8);
    // Exact equality shows that a request for 40 octaves also weights its octaves as a request for
    // 8 does, beyond merely storing the count 8.
    for (float x : {0.3f, 17.2f, 123.9f})
        EXPECT_EQ(many.getValue(x, x * 0.7f), eight.getValue(x, x * 0.7f));
}

TEST(ValueNoise, LatticePointsGiveTheTruncatedWeightedCornerSum)
{
    // Period 10 and scale 1 with one octave: frequency 1, so integer points are lattice points.
    SxValueNoise noise(5);
    noise.setOctaves(1);
    for (int x : {0, 3, 250})
        for (int y : {0, 8, 41})
        {
            // The corner hash has two stages: y is hashed with the seed, the seed is added as a
            // float and the sum truncated, and that row value is then hashed with x. Column 250
            // lies far past the period of 10 and is still hashed as itself, so getValue does not
            // wrap.
            const int row = int(float(noiseHash16(5u, unsigned(y))) + 5.0f);
            const int corner = noiseHash16(unsigned(row), unsigned(x));
            EXPECT_FLOAT_EQ(noise.getValue(float(x), float(y)), float(corner) * (1.0f / 65535.0f)) << x << "," << y;
        }
}

TEST(ValueNoise, RangesAndDegenerateCalls)
{
    SxValueNoise noise(11);
    for (int i = 0; i < 400; ++i)
    {
        const float x = float(i) * 0.37f - 40.0f;
        const float y = float(i % 37) * 1.3f - 9.0f;
        // Coordinates run below zero for the two-dimensional calls, while getValue1D is given only
        // non-negative input. A NaN fails both comparisons, so it is caught as well.
        for (float v : {noise.getValue(x, y), noise.getValueWrappedY(x, std::fabs(y)), noise.getValueWrappedY(x, y),
                        noise.getTurbulence(x, y), noise.getValue1D(std::fabs(x))})
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v << " at " << x << "," << y;
    }
    EXPECT_EQ(noise.getWarpedValue(3.0f, 4.0f, 3), 0.0f);
    EXPECT_EQ(noise.getWarpedValue(3.0f, 4.0f, 1), noise.getWarpedValue(3.0f, 4.0f, 5));
    SxValueNoise silent(11);
    silent.setOctaves(0);
    // With no octaves there is nothing to sum, and the result must be exactly 0. A NaN would fail
    // this comparison too.
    EXPECT_EQ(silent.getValue(1.5f, 2.5f), 0.0f);
    EXPECT_EQ(silent.getTurbulence(1.5f, 2.5f), 0.0f);
    EXPECT_EQ(silent.getValueWrappedY(1.5f, 2.5f), 0.0f);
}

TEST(ValueNoise, WrappedRowsRepeatEveryPeriod)
{
    for (float scale : {1.0f, 2.0f, 5.0f})
    {
        SxValueNoise noise(9);
        noise.setPeriod(20.0f);
        noise.setScale(scale);
        // The row -47.5 is compared with -27.5, so the wrap has to hold where both rows are
        // negative. The tolerance leaves room for float rounding in the shifted coordinate.
        for (float y : {-47.5f, 0.0f, 3.25f, 11.5f})
            for (float x : {-13.3f, 0.0f, 7.75f, 31.0f})
                EXPECT_NEAR(noise.getValueWrappedY(x, y), noise.getValueWrappedY(x, y + 20.0f), 1e-6f)
                    << "scale " << scale << " at " << x << "," << y;
    }
}

TEST(ValueNoise, RowSamplerGivesGetValuesValues)
{
    // Walks rows and columns across cell borders on both sides of 0, at scales that keep a cell
    // for many points and for fewer than one; the sampler must agree to the bit.
    for (float scale : {0.3f, 1.0f, 37.0f})
        for (int octaves : {1, 4, 7})
        {
            SxValueNoise noise(123);
            noise.setSeed(-45);
            noise.setScale(scale);
            noise.setOctaves(octaves);
            // Built once seed, scale and octaves are final; changing them under a live sampler is
            // not covered here. The same sampler serves both walks below, so anything it keeps
            // from one cell must not leak into the next.
            SxValueNoiseSampler sampler(noise);
            for (int y = -40; y < 40; y += 7)
                for (int x = -300; x < 300; ++x)
                {
                    const float px = float(x) * 0.173f, py = float(y) * 0.91f;
                    ASSERT_EQ(sampler.getValue(px, py), noise.getValue(px, py)) << scale << " " << x << ", " << y;
                }
            for (int x = -20; x < 20; x += 3)
                for (int y = -100; y < 100; ++y)
                    ASSERT_EQ(sampler.getValue(float(x), float(y) * 0.37f), noise.getValue(float(x), float(y) * 0.37f));
        }
}
