// The text decipher: a key (before the first zero byte) and a stored text. Any text deciphers
// without fault; a plain text of 8-bit characters enciphers and deciphers back to itself.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxTextCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = fuzz::splitAtFirstZero(data, size);
    juce::String text;
    if (!fuzz::textFromBytes(input.rest, input.restSize, text))
        return 0;
    decipherString(input.head, text);
    base64DecodeText(text);

    bool eightBit = true;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (p.getAndAdvance() >= 256)
            eightBit = false;
    if (eightBit && input.head.isNotEmpty())
        FUZZ_CHECK(decipherString(input.head, encipherString(input.head, text)) == text);
    return 0;
}
