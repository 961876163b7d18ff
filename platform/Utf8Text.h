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
} // namespace platform
