#pragma once
// Whether bytes from outside are text: the lowest layer's check, so that even the single-instance
// channel hands the framework's string code only what it can take.
#include <cstddef>
#include <cstdint>

namespace platform
{
/** True for well-formed UTF-8 without zero bytes: no stray or missing continuation bytes, overlong
    forms, surrogates or code points past U+10FFFF. */
bool isValidUtf8(const void* bytes, size_t length) noexcept;

/** The length of the well-formed UTF-8 sequence (by isValidUtf8's rules, a zero byte included as
    one byte) that starts at p, or 0 when none does; nothing at or past end is read. */
size_t utf8SequenceLength(const uint8_t* p, const uint8_t* end) noexcept;
} // namespace platform
