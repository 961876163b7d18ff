#pragma once
// Comparing the framework's pictures a test draws or takes off the screen. Inline: the support
// library is linked by test programs that have no graphics at all.
#include <juce_graphics/juce_graphics.h>

/** True when both pictures have the same size and every pixel the same colour. */
inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
