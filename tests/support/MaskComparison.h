#pragma once
// Comparing the masks a test makes or receives.
#include "foundation/SxImageAlphaByte.h"

/** True when both masks have the same size and the same bytes. */
bool sameMask(const SxImageAlphaByte& a, const SxImageAlphaByte& b);
