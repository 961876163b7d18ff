/*
 * Converts between plain text and base64 text whose bytes are combined by exclusive or with a
 * repeating key. Deciphering decodes the base64 first and then applies the key; enciphering
 * applies the key first and then encodes. The same exclusive or serves both directions, so both
 * must count key positions from 0 at the first byte.
 */
#include "foundation/SxTextCipher.h"

#include <vector>

namespace
{
const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The key's characters as 8-bit codes (juce::String indexing walks the text each time).
std::vector<uint8_t> keyBytes(const juce::String& key)
{
    std::vector<uint8_t> bytes;
    for (auto p = key.getCharPointer(); !p.isEmpty();)
        bytes.push_back(uint8_t(p.getAndAdvance()));
    return bytes;
}
} // namespace

juce::MemoryBlock base64DecodeText(const juce::String& text)
{
    juce::MemoryOutputStream out;
    uint32_t group = 0;
    int groupLength = 0;
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const int value = base64Value(*p);
        if (value < 0)
            break;
        // Each character adds 6 bits at the low end, so four fill 24 bits, which are written as
        // three bytes from the top down.
        group = (group << 6) | uint32_t(value);
        if (++groupLength == 4)
        {
            out.writeByte(char(group >> 16));
            out.writeByte(char(group >> 8));
            out.writeByte(char(group));
            group = 0;
            groupLength = 0;
        }
    }
    // A short last group holds more bits than whole bytes need, and the surplus low bits are
    // dropped. Two characters carry 12 bits for one byte, three carry 18 for two: "TWE" gives 77
    // and 97, the text "Ma".
    if (groupLength == 2)
    {
        out.writeByte(char(group >> 4));
    }
    else if (groupLength == 3)
    {
        out.writeByte(char(group >> 10));
        out.writeByte(char(group >> 2));
    }
    return out.getMemoryBlock();
}

juce::String base64EncodeBytes(const void* bytes, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    std::string out;
    // Every started group of 3 bytes takes 4 characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += base64Alphabet[(group >> 6) & 63];
        out += base64Alphabet[group & 63];
    }
    const size_t rest = count - i;
    if (rest == 1)
    {
        const uint32_t group = uint32_t(in[i]) << 16;
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += "==";
    }
    else if (rest == 2)
    {
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += base64Alphabet[(group >> 6) & 63];
        out += '=';
    }
    return juce::String(out);
}

juce::String decipherString(const juce::String& key, const juce::String& storedText)
{
    // This test also keeps the modulo by the key length below from dividing by zero.
    if (key.isEmpty())
        return {};
    const std::vector<uint8_t> k = keyBytes(key);
    const juce::MemoryBlock bytes = base64DecodeText(storedText);
    const auto* data = static_cast<const uint8_t*>(bytes.getData());
    // The extra element stays 0 and ends the UTF-32 text. A byte equal to its key character also
    // gives 0, so the text ends there.
    std::vector<juce::juce_wchar> characters(bytes.getSize() + 1, 0);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        characters[i] = juce::juce_wchar(uint8_t(data[i] ^ k[i % k.size()]));
    return juce::String(
        juce::CharPointer_UTF32(reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(characters.data())));
}

juce::String encipherString(const juce::String& key, const juce::String& plainText)
{
    if (key.isEmpty())
        return {};
    const std::vector<uint8_t> k = keyBytes(key);
    std::vector<uint8_t> bytes;
    // bytes.size() is read before the push, so it is the index of the current character. Only the
    // low 8 bits of a character are kept; one above 255 does not come back from decipherString.
    for (auto p = plainText.getCharPointer(); !p.isEmpty();)
        bytes.push_back(uint8_t(uint8_t(p.getAndAdvance()) ^ k[bytes.size() % k.size()]));
    return base64EncodeBytes(bytes.data(), bytes.size());
}
