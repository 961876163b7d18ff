/*
 * Turns outside bytes and text into strings, integers, floating-point numbers and decoded base-64
 * blocks, testing lengths and ranges before a framework call or a narrowing cast sees them.
 * Integer parsing from text funnels into checkedInt64FromText, and narrowing to float goes through
 * checkedFloatFromDouble. decodeBase64Checked reuses the integer parser for the byte count before
 * the dot. The functions share no state and need no order of calls.
 */
#include "foundation/SxCheckedInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

bool stringFromUtf8(const void* bytes, size_t length, juce::String& text)
{
    text = {};
    // fromUTF8 takes an int length, so anything the cast below could not hold is refused first.
    if (length >= (size_t)INT_MAX || !isValidUtf8(bytes, length))
        return false;
    if (length > 0)
        text = juce::String::fromUTF8(static_cast<const char*>(bytes), (int)length);
    return true;
}

juce::String stringFromUtf8Replacing(const void* bytes, size_t length, size_t maxLength)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    const auto* const end = p + std::min(length, maxLength);
    std::string checked;
    checked.reserve(size_t(end - p));
    while (p < end)
    {
        // A zero byte goes straight to the replacement, so checked never contains a terminator.
        // Stepping one byte after a failure lets the next byte start a sequence of its own.
        const size_t sequence = *p == 0 ? 0 : platform::utf8SequenceLength(p, end);
        if (sequence == 0)
        {
            checked += "\xef\xbf\xbd";
            ++p;
            continue;
        }
        checked.append(reinterpret_cast<const char*>(p), sequence);
        p += sequence;
    }
    return juce::String::fromUTF8(checked.data(), (int)checked.size());
}

namespace
{
const char* skipWhiteSpace(const char* p) noexcept
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    return p;
}
} // namespace

int64_t checkedInt64FromText(const juce::String& text, int64_t fallback, int64_t minValue, int64_t maxValue) noexcept
{
    const char* p = skipWhiteSpace(text.toRawUTF8());
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // Accumulated as a negative number, whose range holds INT64_MIN.
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = *p - '0';
        // The division rounds toward zero, giving the lowest value that still takes this digit.
        // After -922337203685477580, an 8 passes and lands exactly on INT64_MIN, while a 9 has the
        // limit -922337203685477579 and returns the fallback.
        if (value < (INT64_MIN + digit) / 10)
            return fallback;
        value = value * 10 - digit;
    }
    if (!negative)
    {
        // INT64_MIN has no positive counterpart, so negating it would overflow.
        if (value == INT64_MIN)
            return fallback;
        value = -value;
    }
    return value >= minValue && value <= maxValue ? value : fallback;
}

int checkedIntFromText(const juce::String& text, int fallback, int minValue, int maxValue) noexcept
{
    return (int)checkedInt64FromText(text, fallback, minValue, maxValue);
}

double checkedDoubleFromText(const juce::String& text, double fallback) noexcept
{
    const char* p = skipWhiteSpace(text.toRawUTF8());
    // from_chars accepts a minus but no plus. In "+-5" the plus stays, so parsing fails and the
    // result is 0.
    if (*p == '+' && p[1] != '-')
        ++p;
    double value = 0.0;
    const auto parsed = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (parsed.ec == std::errc::invalid_argument)
        return 0.0;
    // from_chars reads "inf" and "nan" without an error, hence the separate finite test.
    if (parsed.ec != std::errc() || !std::isfinite(value))
        return fallback;
    return value;
}

float checkedFloatFromDouble(double value, float fallback) noexcept
{
    // Converting a double beyond float's range is undefined.
    return std::abs(value) <= (double)std::numeric_limits<float>::max() ? (float)value : fallback;
}

float checkedFloatFromText(const juce::String& text, float fallback) noexcept
{
    return checkedFloatFromDouble(checkedDoubleFromText(text, (double)fallback), fallback);
}

int checkedIntFromDouble(double value, int fallback, int minValue, int maxValue) noexcept
{
    // Compared as doubles before the conversion, which is undefined outside int's range.
    if (!std::isfinite(value) || value <= (double)minValue - 1.0 || value >= (double)maxValue + 1.0)
        return fallback;
    return (int)value;
}

bool decodeBase64Checked(const juce::String& text, juce::MemoryBlock& block, size_t maxBytes)
{
    const char* raw = text.toRawUTF8();
    const char* dot = std::strchr(raw, '.');
    if (dot == nullptr)
        return false;

    const int64_t characters = (int64_t)std::strlen(dot + 1);
    const int64_t capacity = characters * 6 / 8;
    const juce::String countText = juce::String::fromUTF8(raw, (int)(dot - raw));
    // Four characters hold 4 * 6 / 8 = 3 bytes, so "100.AAAA" is decoded with a count of 3.
    const int64_t count = juce::jlimit<int64_t>(0, capacity, checkedInt64FromText(countText, capacity));
    if ((uint64_t)count > (uint64_t)maxBytes)
        return false;
    // The framework's decoder reads the count itself: hand it the checked one.
    return block.fromBase64Encoding(juce::String(count) + juce::String(juce::CharPointer_UTF8(dot)));
}
