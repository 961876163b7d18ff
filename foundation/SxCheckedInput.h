#pragma once
// Texts and numbers that come from files: every reader of outside bytes turns them into strings and
// numbers through these checks, so damaged or crafted data fails cleanly instead of reaching the
// framework's string and number code, which trusts its input.
#include "platform/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <cstddef>
#include <cstdint>

/** True for well-formed UTF-8 without zero bytes (platform/Utf8Text.h). */
using platform::isValidUtf8;

/** The bytes as a string when they are valid UTF-8 (isValidUtf8) and short enough for a framework
    string; otherwise false and an empty text. */
bool stringFromUtf8(const void* bytes, size_t length, juce::String& text);

/** The bytes as a string whatever they hold: each zero byte and each byte that starts no
    well-formed sequence becomes U+FFFD, and nothing past length is read. For texts that must show
    even when damaged (header lines of web answers, names in exchange files); at most maxLength
    bytes are taken. */
juce::String stringFromUtf8Replacing(const void* bytes, size_t length, size_t maxLength = size_t(1) << 20);

/** The integer at the start of the text as the framework reads one (leading white space, a sign,
    decimal digits up to the first other character; no digits is 0), or the fallback when it lies
    outside minValue..maxValue, however many digits it has. */
int64_t checkedInt64FromText(const juce::String& text, int64_t fallback, int64_t minValue = INT64_MIN,
                             int64_t maxValue = INT64_MAX) noexcept;
int checkedIntFromText(const juce::String& text, int fallback, int minValue = INT_MIN, int maxValue = INT_MAX) noexcept;

/** The number at the start of the text in the C locale's form ("-1.5", "2e3"; leading white space
    and a plus sign allowed; no number is 0), or the fallback when it is not finite ("inf", "nan",
    "1e999"). */
double checkedDoubleFromText(const juce::String& text, double fallback) noexcept;

/** checkedDoubleFromText narrowed to float; the fallback also for a number beyond float's range. */
float checkedFloatFromText(const juce::String& text, float fallback) noexcept;

/** The value as a float when it is finite and within float's range, else the fallback. */
float checkedFloatFromDouble(double value, float fallback) noexcept;

/** The value truncated toward zero when it is finite and the result lies in minValue..maxValue,
    else the fallback: the one way a number read from a file becomes an int. */
int checkedIntFromDouble(double value, int fallback, int minValue = INT_MIN, int maxValue = INT_MAX) noexcept;

/** A coordinate truncated toward zero and held to -1e9..1e9, NaN giving 0: positions loaded from
    damaged data convert without overflow, and differences of two stay inside int. */
inline int truncToInt(float v) noexcept
{
    if (!(v == v))
        return 0;
    return int(v < -1.0e9f ? -1.0e9f : (v > 1.0e9f ? 1.0e9f : v));
}

/** Decodes the framework's base-64 form ("byteCount.characters"). A count the characters cannot
    hold (negative, too large, not a number) is cut to what they hold, so a forged count allocates
    nothing beyond the text's size; a result above maxBytes is refused before any allocation. False
    without a dot or for a refused size. */
bool decodeBase64Checked(const juce::String& text, juce::MemoryBlock& block, size_t maxBytes);
