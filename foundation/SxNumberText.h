#pragma once
// Numbers as the saved files write them: the same text whatever the user's locale is.
#include <juce_core/juce_core.h>

/** The text of a number with at most 6 significant digits, as C's printf "%g" writes it in the
    C locale: fixed or exponent notation, trailing zeros dropped ("0.5", "100000", "1e+06",
    "1.23457e+06", "-0.333333"). Thread-safe. */
juce::String formatNumberG6(double value);

/** The text saved floats use: formatNumberG6's when it reads back as the same float, otherwise
    the fewest further digits (at most 9) that do, so a saved setting redraws exactly what it drew
    ("0.35", "-0.33333334"). Non-finite values give formatNumberG6's text. Thread-safe. */
juce::String formatFloatExactly(float value);
