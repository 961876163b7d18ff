/*
 * Draws floats from one function-local generator that all three functions share, so setting back a
 * saved seed repeats the draws that followed it.
 */
#include "foundation/SxSystemRandom.h"

#include <juce_core/juce_core.h>

namespace
{
juce::Random& systemGenerator()
{
    static juce::Random generator; // seeded from the clock
    return generator;
}
} // namespace

float nextSystemRandomFloat() noexcept
{
    return systemGenerator().nextFloat();
}

int64_t systemRandomState() noexcept
{
    return systemGenerator().getSeed();
}

void restoreSystemRandomState(int64_t state) noexcept
{
    systemGenerator().setSeed(state);
}
