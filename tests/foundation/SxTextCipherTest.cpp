/*
 * Pins down the stored form of enciphered text: the plain bytes are combined by XOR with a
 * repeating key, and the result is written as base64. The codec is checked first by itself,
 * against known pairs and malformed input, and then through encipherString and decipherString,
 * which must undo each other under the same key.
 */
#include "foundation/SxTextCipher.h"

#include <gtest/gtest.h>

namespace
{
const juce::String shaderKey = "47kqz512wb";
}

TEST(SxTextCipher, Base64FollowsTheStandardWithAndWithoutFill)
{
    struct Case
    {
        const char* plain;
        const char* encoded;
    };
    for (const Case c : {Case{"", ""}, Case{"M", "TQ=="}, Case{"Ma", "TWE="}, Case{"Man", "TWFu"},
                         Case{"any carnal pleasure.", "YW55IGNhcm5hbCBwbGVhc3VyZS4="}})
    {
        EXPECT_EQ(base64EncodeBytes(c.plain, std::strlen(c.plain)), juce::String(c.encoded)) << c.plain;
        const juce::MemoryBlock decoded = base64DecodeText(c.encoded);
        EXPECT_EQ(decoded.toString(), juce::String(c.plain)) << c.encoded;
    }
    // Bytes above 127 and a zero in the middle show that the length argument, not a terminator,
    // ends the input.
    const uint8_t high[] = {0xff, 0xfe, 0x00, 0x80};
    EXPECT_EQ(base64EncodeBytes(high, 4), "//4AgA==");
    EXPECT_EQ(base64DecodeText("//4AgA=="), juce::MemoryBlock(high, 4));
}

TEST(SxTextCipher, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    struct Case
    {
        const char* stored;
        const char* decoded;
    };
    // Without fill the complete bytes still come out; a single leftover character gives nothing.
    for (const Case c : {Case{"TWFu\nTWFu", "Man"}, Case{"TWFuTWE", "ManMa"}, Case{"TWFuT", "Man"}, Case{"TW Fu", "M"},
                         Case{"=TWFu", ""}})
        EXPECT_EQ(base64DecodeText(c.stored).toString(), juce::String(c.decoded)) << c.stored;
}

TEST(SxTextCipher, EncipheringThenDecipheringGivesTheTextBack)
{
    for (const char* text : {"", "a", "void main() { gl_FragColor = vec4(1.0); }\n",
                             "uniform sampler2D inputImageTexture;\r\nvarying highp vec2 textureCoordinate;"})
    {
        const juce::String stored = encipherString(shaderKey, text);
        EXPECT_EQ(decipherString(shaderKey, stored), juce::String(text));
        // Empty text enciphers to empty text, so the inequality below could not hold for it.
        if (*text != 0)
        {
            EXPECT_NE(stored, base64EncodeBytes(text, std::strlen(text))) << "the key changes the bytes";
        }
    }
    EXPECT_EQ(encipherString(shaderKey, ""), "");
}

TEST(SxTextCipher, EachByteIsCombinedWithTheKeyCharacterAtItsPositionModuloTheKeyLength)
{
    // "AAAAAAAAAAAA" (12 bytes) against the key: byte i is 'A' ^ key[i % 10].
    const juce::String plain = "AAAAAAAAAAAA";
    // Two bytes more than the key has characters, so bytes 10 and 11 use key[0] and key[1] again.
    // Byte 0 is 0x41 ^ 0x34 = 0x75.
    uint8_t expected[12];
    for (int i = 0; i < 12; ++i)
        expected[i] = uint8_t('A' ^ shaderKey[i % 10]);
    EXPECT_EQ(encipherString(shaderKey, plain), base64EncodeBytes(expected, 12));

    // A line break in the stored text ends it: only the part before it is deciphered.
    const juce::String stored = encipherString(shaderKey, "precision") + "\n" + encipherString(shaderKey, "tail");
    EXPECT_EQ(decipherString(shaderKey, stored), "precision"); // 9 bytes: 12 characters, no fill
    // An empty key yields empty text even though the stored text is valid.
    EXPECT_EQ(decipherString("", stored), "");
}
