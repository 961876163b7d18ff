#include "foundation/SxSystemRandom.h"

#include <juce_core/juce_core.h>

float nextSystemRandomFloat() noexcept
{
    return juce::Random::getSystemRandom().nextFloat();
}
