/*
 * Divides a vector by its Euclidean length: (3, 0, 4) becomes (0.6, 0, 0.8).
 */
#include "foundation/SxVec3.h"

#include <cmath>

void SxVec3::normalise() noexcept
{
    const float k = 1.0f / std::sqrt(x * x + y * y + z * z);
    x *= k;
    y *= k;
    z *= k;
}
