#pragma once
// Colours the kit's parts share, so that captions and handles look the same everywhere.
#include <juce_graphics/juce_graphics.h>

namespace SxKitColours
{
inline const juce::Colour none{0x00000000};
inline const juce::Colour captionWhite{juce::uint8(250), juce::uint8(250), juce::uint8(250)};
inline const juce::Colour handleGrey{juce::uint8(128), juce::uint8(128), juce::uint8(128)};
} // namespace SxKitColours
