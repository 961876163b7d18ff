/*
 * Keeps one process-wide generator and a flag that tells whether its sequence has been given a
 * seed. Reading the sequence or its state seeds from the clock when the flag is unset; seeding or
 * restoring sets it. The coordinate functions hash a pair into a seed of its own.
 */
#include "imaging/SxRandom.h"

#include <atomic>

juce::Random sharedRandomGenerator(0);

namespace
{
// Set by seedSharedRandom and by the first clock seeding; randomAtCoordinate leaves it alone.
std::atomic<bool> sharedRandomSeeded{false};
} // namespace

void seedSharedRandom(int seed)
{
    sharedRandomGenerator.setSeed(static_cast<juce::int64>(seed));
    sharedRandomSeeded = true;
}

namespace
{
void seedFromTheClockUnlessSeeded()
{
    if (!sharedRandomSeeded)
    {
        sharedRandomGenerator.setSeedRandomly();
        sharedRandomSeeded = true;
    }
}
} // namespace

juce::int64 sharedRandomState()
{
    seedFromTheClockUnlessSeeded();
    return sharedRandomGenerator.getSeed();
}

void restoreSharedRandomState(juce::int64 state)
{
    sharedRandomGenerator.setSeed(state);
    sharedRandomSeeded = true;
}

float sharedRandomFloat()
{
    seedFromTheClockUnlessSeeded();
    return sharedRandomGenerator.nextFloat();
}

namespace
{
juce::int64 coordinateKey(int x, int y)
{
    // Wrapping 32-bit products, done unsigned so the overflow is defined.
    const auto ux = static_cast<juce::uint32>(x);
    const auto uy = static_cast<juce::uint32>(y);
    const juce::uint32 key = ((ux + 18862u) * (ux + 4660u)) ^ ((uy + 60138u) * (uy + 43981u));
    // Widening from unsigned keeps the key non-negative even when its top bit is set.
    return static_cast<juce::int64>(key);
}
} // namespace

float randomAtCoordinate(int x, int y)
{
    // This drops the shared sequence's position. If the flag is still unset, the next
    // sharedRandomFloat reseeds from the clock.
    sharedRandomGenerator.setSeed(coordinateKey(x, y));
    return sharedRandomGenerator.nextFloat();
}

float coordinateRandom(int x, int y)
{
    juce::Random generator(coordinateKey(x, y));
    return generator.nextFloat();
}
