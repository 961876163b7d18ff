#include "foundation/SxNumberText.h"

#include <charconv>
#include <cmath>

namespace
{
// std::to_chars with a precision is printf's "%.<digits>g" without the locale's decimal separator.
juce::String formatNumberG(double value, int digits)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, digits);
    if (result.ec != std::errc())
        return "0";
    return juce::String(text, (size_t)(result.ptr - text));
}
} // namespace

juce::String formatNumberG6(double value)
{
    return formatNumberG(value, 6);
}

juce::String formatFloatExactly(float value)
{
    if (!std::isfinite(value))
        return formatNumberG6((double)value);
    // Nine significant digits always identify a float; fewer keep common values short.
    for (int digits = 6; digits < 9; ++digits)
    {
        const auto text = formatNumberG((double)value, digits);
        double reread = 0.0;
        const auto utf8 = text.toStdString();
        const auto parsed = std::from_chars(utf8.data(), utf8.data() + utf8.size(), reread);
        if (parsed.ec == std::errc() && (float)reread == value)
            return text;
    }
    return formatNumberG((double)value, 9);
}
