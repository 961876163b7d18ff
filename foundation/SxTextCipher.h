#pragma once
// Stored texts (the shader sources kept in enciphered form): base64 of the text's bytes, each
// combined by exclusive or with the key's characters in turn.
#include <juce_core/juce_core.h>

/** The plain text of a stored text: the base64 text is decoded, then byte i is combined with key
    character (i mod key length), one 8-bit character per byte. Decoding ends at the first "=" or
    any character outside the base64 alphabet (a line break ends the text). An empty key gives the
    empty text. Any thread. */
juce::String decipherString(const juce::String& key, const juce::String& storedText);

/** The inverse of decipherString: each character (as an 8-bit code) combined with the key, then
    base64 with "=" fill. The empty text gives the empty text. */
juce::String encipherString(const juce::String& key, const juce::String& plainText);

/** Standard base64 decoding, stopping at the first "=" or character outside the alphabet; a final
    group of 2 or 3 characters gives 1 or 2 bytes, a single leftover character nothing. */
juce::MemoryBlock base64DecodeText(const juce::String& text);

/** Standard base64 encoding with "=" fill up to a multiple of 4 characters. */
juce::String base64EncodeBytes(const void* bytes, size_t count);
