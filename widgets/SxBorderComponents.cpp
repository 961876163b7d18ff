/*
 * Paints pairs of nested outlines, white outside and turquoise inside, through one shared helper
 * that leaves out a ring with no room left.
 */
#include "widgets/SxBorderComponents.h"

namespace
{
const juce::Colour white(255, 255, 255);
const juce::Colour turquoise(78, 191, 208);

// An outline inside (x, y, w, h); an empty or negative rectangle draws nothing.
void outline(juce::Graphics& g, juce::Colour colour, int x, int y, int w, int h, int thickness)
{
    if (w <= 0 || h <= 0)
        return;
    g.setColour(colour);
    g.drawRect(x, y, w, h, thickness);
}
} // namespace

void WhiteTurquoiseBorderComponent::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    const int w = getWidth(), h = getHeight();
    outline(g, white, 0, 0, w, h, 1);
    // Insetting by 1 and taking 2 off each dimension keeps the rings touching: in a 10 x 10
    // component this one covers pixels 1 to 8.
    outline(g, turquoise, 1, 1, w - 2, h - 2, 1);
}

void WhiteTurquoiseThickBorderComponent::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    const int w = getWidth(), h = getHeight();
    outline(g, white, 0, 0, w, h, 2);
    outline(g, turquoise, 2, 2, w - 4, h - 4, 2);
}
