#pragma once
// Numbers as the saved files write them: the same text whatever the user's locale is.
#include <juce_core/juce_core.h>

/** The text of a number with at most 6 significant digits, as C's printf "%g" writes it in the
    C locale: fixed or exponent notation, trailing zeros dropped ("0.5", "100000", "1e+06",
    "1.23457e+06", "-0.333333"). Saved floats use this text. Thread-safe. */
juce::String formatNumberG6(double value);

/** The float a saved value reads back as: the value through formatNumberG6's text. Settings drawn
    at random settle on it, so a saved layer redraws exactly what it drew. Thread-safe. */
float roundToSavedDigits(float value);
