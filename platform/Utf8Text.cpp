/*
 * Checks UTF-8 one sequence at a time. utf8SequenceLength picks the number of continuation bytes
 * and the allowed range of the second byte from the lead byte; isValidUtf8 steps by the lengths it
 * returns until the end or the first 0.
 */
#include "platform/Utf8Text.h"

namespace platform
{
size_t utf8SequenceLength(const uint8_t* p, const uint8_t* end) noexcept
{
    if (p >= end)
        return 0;
    const uint8_t lead = *p++;
    if (lead < 0x80)
        return 1;

    int continuations = 0;
    uint32_t lowest = 0; // the smallest second byte that is not overlong or reserved
    uint32_t highest = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        continuations = 1, lowest = 0x80;
    else if (lead == 0xe0)
        continuations = 2, lowest = 0xa0;
    else if (lead == 0xed)
        continuations = 2, lowest = 0x80, highest = 0x9f; // no surrogates
    else if (lead >= 0xe1 && lead <= 0xef)
        continuations = 2, lowest = 0x80;
    else if (lead == 0xf0)
        continuations = 3, lowest = 0x90;
    else if (lead >= 0xf1 && lead <= 0xf3)
        continuations = 3, lowest = 0x80;
    else if (lead == 0xf4)
        continuations = 3, lowest = 0x80, highest = 0x8f; // nothing past U+10FFFF
    else
        return 0;

    // The length test comes first, so *p is not read past the end.
    if (end - p < continuations || *p < lowest || *p > highest)
        return 0;
    // Starts at 1 because the range test covered p[0]. For E2 82 AC, 82 passes there, AC passes
    // here, and the result is 3.
    for (int i = 1; i < continuations; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return size_t(continuations) + 1;
}

bool isValidUtf8(const void* bytes, size_t length) noexcept
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    const auto* const end = p + length;
    while (p < end)
    {
        // Zero bytes are refused here, since utf8SequenceLength counts one as a valid byte.
        const size_t sequence = *p == 0 ? 0 : utf8SequenceLength(p, end);
        if (sequence == 0)
            return false;
        p += sequence;
    }
    return true;
}
} // namespace platform
