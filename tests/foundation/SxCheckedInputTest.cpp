/*
 * Checks the conversions that turn outside bytes, text and numbers into program values, mostly
 * with tables of inputs and expected results. What happens to bad input differs by function: the
 * strict text conversion refuses it and empties its output, the replacing one marks it and carries
 * on, and the number conversions return the caller's fallback. The Base64 decoder bounds its
 * output by the characters present and by a limit the caller passes. Many inputs sit exactly on a
 * limit or one step past it, so a shifted comparison shows up. The tests share no state and can
 * run in any order.
 */
#include "foundation/SxCheckedInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

TEST(CheckedInput, Utf8ValidationAcceptsWellFormedTextOnly)
{
    struct Case
    {
        const char* what;
        // Held as std::string with a length, because one case contains a zero byte that would cut
        // a C string short.
        std::string bytes;
        bool valid;
    };
    // The refused forms lie right next to allowed ones. F4 8F BF BF is U+10FFFF, the last code
    // point, and F4 90 80 80 would be U+110000. The overlong forms spell 0x7F, 0x7FF and 0xFFFF
    // with one byte more than needed. A zero byte is refused although UTF-8 permits it.
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"ascii", "plain text", true},
        {"two, three and four byte forms", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\x8c", true},
        {"highest code point", "\xf4\x8f\xbf\xbf", true},
        {"last before surrogates", "\xed\x9f\xbf", true},
        {"zero byte", std::string("a\0b", 3), false},
        {"stray continuation", "a\x80", false},
        {"cut two-byte form", "\xc3", false},
        {"cut four-byte form", "\xf0\x9f\x96", false},
        {"bad continuation", "\xe2\x28\xa1", false},
        {"overlong two-byte", "\xc1\xbf", false},
        {"overlong three-byte", "\xe0\x9f\xbf", false},
        {"overlong four-byte", "\xf0\x8f\xbf\xbf", false},
        {"surrogate", "\xed\xbf\xbf", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"lead byte F5", "\xf5\x80\x80\x80", false},
        {"byte FF", "\xff", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        // Filled beforehand, so that the refused cases prove the output is cleared and not left as
        // it was.
        juce::String text = "left over";
        EXPECT_EQ(stringFromUtf8(c.bytes.data(), c.bytes.size(), text), c.valid) << c.what;
        if (c.valid)
            EXPECT_EQ(std::string(text.toRawUTF8()), c.bytes) << c.what;
        else
            EXPECT_TRUE(text.isEmpty()) << c.what;
    }
}

TEST(CheckedInput, ReplacingConversionKeepsWellFormedSequencesAndReadsNothingPastTheLength)
{
    const std::string replacement = "\xef\xbf\xbd";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string text;
    };
    // Each byte that is not part of a well-formed sequence gets its own replacement: a cut
    // three-byte form gives two and an encoded surrogate three. After the lone E9 only that byte
    // is replaced, and the "!" behind it is kept.
    const std::vector<Case> cases = {
        {"well-formed", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        // Found by fuzzing: web header lines that end inside a character.
        {"ends inside a character", "ab\xe2\x82", "ab" + replacement + replacement},
        {"Latin-1 byte", "caf\xe9!", "caf" + replacement + "!"},
        {"zero byte", std::string("a\0b", 3), "a" + replacement + "b"},
        {"surrogate", "\xed\xa0\x80x", replacement + replacement + replacement + "x"},
        {"overlong slash", "\xc0\xaf", replacement + replacement},
    };
    for (const auto& c : cases)
    {
        // An exact-size copy, so a read past the length is seen.
        const std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
        const auto text = stringFromUtf8Replacing(bytes.data(), bytes.size());
        EXPECT_EQ(std::string(text.toRawUTF8()), c.text) << c.what;
    }
    EXPECT_EQ(stringFromUtf8Replacing("abcdef", 6, 4), "abcd") << "at most the given bytes";
    // The bound of 3 leaves "ab" and the lead byte C3, which becomes one replacement although its
    // second byte is there in memory.
    EXPECT_EQ(std::string(stringFromUtf8Replacing("ab\xc3\xa9", 4, 3).toRawUTF8()), "ab" + replacement)
        << "a character cut by the bound";
}

TEST(CheckedInput, IntegersOutsideTheirRangeGiveTheFallback)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Leading spaces and a sign are accepted, and reading stops at the first character that does
    // not fit, so "3.9" gives 3. Text without a number gives 0 and not the fallback of -5, which
    // is kept for numbers out of range.
    const std::vector<Case> cases = {
        {"42", 42},
        {"  -17 apples", -17},
        {"+8", 8},
        {"3.9", 3},
        {"", 0},
        {"abc", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT_MIN},
        {"2147483648", -5},
        {"-2147483649", -5},
        {"99999999999999999999999999", -5},
        {"-99999999999999999999999999", -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkedIntFromText(c.text, -5), c.expected) << c.text;

    EXPECT_EQ(checkedInt64FromText("9223372036854775807", 1), INT64_MAX);
    EXPECT_EQ(checkedInt64FromText("-9223372036854775808", 1), INT64_MIN);
    EXPECT_EQ(checkedInt64FromText("9223372036854775808", 1), 1);
    // A value outside the given range is not moved to the nearest end: 300 gives the fallback 7,
    // not 255. Both ends belong to the range.
    EXPECT_EQ(checkedIntFromText("300", 7, 0, 255), 7);
    EXPECT_EQ(checkedIntFromText("255", 7, 0, 255), 255);
}

TEST(CheckedInput, NumbersThatAreNotFiniteGiveTheFallback)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // As with integers, text without a number gives 0. The fallback of 9 is for infinities, NaN
    // and values too large for a double.
    const std::vector<Case> cases = {
        {"1.5", 1.5},       {" -2e3x", -2000.0}, {"+.25", 0.25}, {"garbage", 0.0}, {"", 0.0},        {"inf", 9.0},
        {"-infinity", 9.0}, {"nan", 9.0},        {"1e999", 9.0}, {"-1e999", 9.0},  {"3.1e9", 3.1e9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkedDoubleFromText(c.text, 9.0), c.expected) << c.text;

    // 1e39 is an ordinary double but exceeds the largest float, about 3.4e38.
    EXPECT_EQ(checkedFloatFromText("1e39", 2.0f), 2.0f) << "beyond float's range";
    EXPECT_EQ(checkedFloatFromText("0.5", 2.0f), 0.5f);
    EXPECT_EQ(checkedFloatFromDouble(1e300, 2.0f), 2.0f);
    EXPECT_EQ(checkedFloatFromDouble(-1e39, 2.0f), 2.0f);
    EXPECT_EQ(checkedFloatFromDouble(std::nan(""), 2.0f), 2.0f);
    EXPECT_EQ(checkedFloatFromDouble(-0.25, 2.0f), -0.25f);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(checkedIntFromDouble(3.1e9, -1), -1);
    EXPECT_EQ(checkedIntFromDouble(-3.1e9, -1), -1);
    EXPECT_EQ(checkedIntFromDouble(nan, -1), -1);
    EXPECT_EQ(checkedIntFromDouble(inf, -1), -1);
    // The fraction is dropped before the range is checked, so 2147483647.9 still fits as INT_MAX.
    EXPECT_EQ(checkedIntFromDouble(2147483647.9, -1), INT_MAX);
    EXPECT_EQ(checkedIntFromDouble(-2147483648.9, -1), INT_MIN);
    EXPECT_EQ(checkedIntFromDouble(-7.9, -1), -7);
    EXPECT_EQ(checkedIntFromDouble(12.0, -1, 0, 10), -1);

    // This function takes no fallback: NaN gives 0, and values too large in either direction are
    // held at plus or minus 1000000000.
    EXPECT_EQ(truncToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(truncToInt(std::numeric_limits<float>::infinity()), 1000000000);
    EXPECT_EQ(truncToInt(3e38f), 1000000000);
    EXPECT_EQ(truncToInt(-1e30f), -1000000000);
    EXPECT_EQ(truncToInt(-3.7f), -3);
}

TEST(CheckedInput, Base64CountsAreHeldToTheCharactersAndTheLimit)
{
    const juce::MemoryBlock original("abcdefgh", 8);
    const juce::String encoded = original.toBase64Encoding();
    // The encoded text is a byte count, a dot and the characters. The dot is kept here, so a
    // forged text is made by putting another count in front.
    const juce::String characters = encoded.fromFirstOccurrenceOf(".", true, false);

    juce::MemoryBlock block;
    ASSERT_TRUE(decodeBase64Checked(encoded, block, 100));
    EXPECT_EQ(block, original);

    // Forged counts: negative, past int and past 2^64, far more than the characters hold.
    for (const char* count : {"-1", "2000000000", "99999999999999999999999", "18446744073709551615"})
    {
        juce::MemoryBlock forged;
        // A wrong count does not make decoding fail; the result is cut to what the characters can
        // hold, which is 8 bytes here.
        EXPECT_TRUE(decodeBase64Checked(count + characters, forged, 100)) << count;
        EXPECT_LE(forged.getSize(), 8u) << count;
    }

    juce::MemoryBlock refused;
    // The text holds 8 bytes and the limit is 7, so it is refused whole and nothing is left in the
    // block.
    EXPECT_FALSE(decodeBase64Checked(encoded, refused, 7)) << "over the caller's limit";
    EXPECT_EQ(refused.getSize(), 0u);
    EXPECT_FALSE(decodeBase64Checked("no dot", refused, 100));
}
