#pragma once
// Comparing the framework's pictures a test draws or takes off the screen: the screen judges'
// comparison, so that the tests and the user trial compare alike.
#include "tests/screen/ScreenJudges.h"

/** True when both pictures have the same size and every pixel the same colour. */
using screen_judges::samePixels;
