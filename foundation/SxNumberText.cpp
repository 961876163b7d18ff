#include "foundation/SxNumberText.h"

#include "foundation/SxCheckedInput.h"

#include <charconv>

juce::String formatNumberG6(double value)
{
    // std::to_chars with a precision is printf's "%.6g" without the locale's decimal separator.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return "0";
    return juce::String(text, (size_t)(result.ptr - text));
}

float roundToSavedDigits(float value)
{
    return checkedFloatFromText(formatNumberG6((double)value), value);
}
