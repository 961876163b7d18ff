/*
 * Forwards to the foundation's generator, so both share one sequence.
 */
#include "imaging/SystemRandom.h"

#include "foundation/SxSystemRandom.h"

float systemRandomFloat() noexcept
{
    return nextSystemRandomFloat();
}
