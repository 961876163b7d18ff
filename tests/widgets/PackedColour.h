#pragma once
// Colours as the colour widgets hold them.
#include <cstdint>

/** A colour packed as the pickers report it: alpha in the low byte, then red, green and blue. */
constexpr std::uint32_t packed(int r, int g, int b, int a = 255)
{
    return (std::uint32_t)a | ((std::uint32_t)r << 8) | ((std::uint32_t)g << 16) | ((std::uint32_t)b << 24);
}
