/*
 * Builds the shaded look of the art by stacking plain fills on the caller's Graphics. Raised
 * bodies and wells start from a dark rounded rectangle and put a second one, a pixel smaller on
 * each side, on top, so the rim left showing is the outline. Clipping is undone before a helper
 * returns, but the current colour, gradient or font is left changed, so callers set their own
 * before drawing on.
 */
#include "ArtCommon.h"

namespace art
{
juce::Font uiFont(float height, bool bold)
{
    return juce::Font("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Image blankImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

void fillVertical(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom, float corner)
{
    g.setGradientFill(juce::ColourGradient(top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    if (corner > 0)
        g.fillRoundedRectangle(r, corner);
    else
        g.fillRect(r);
}

void dropShadow(juce::Graphics& g, juce::Rectangle<float> r, float corner, float radius, float opacity,
                juce::Point<float> offset)
{
    // Layered rings approximate a gaussian falloff closely enough at these sizes.
    const int steps = juce::jmax(4, (int)radius);
    // The rings are whole shapes drawn from the largest inwards, so they add up towards the edge
    // and also darken the inside; the body goes on top afterwards. With radius 8 there are 8
    // steps, t runs from 1/9 to 8/9 and its squares add up to 2.52. Times 3/8 that is about 0.94,
    // so the layers' alphas total roughly `opacity`.
    for (int i = steps; i >= 1; --i)
    {
        const float grow = radius * (float)i / (float)steps;
        const float t = 1.0f - (float)i / (float)(steps + 1);
        g.setColour(juce::Colours::black.withAlpha(opacity * t * t / (float)steps * 3.0f));
        g.fillRoundedRectangle(r.expanded(grow).translated(offset.x, offset.y), corner + grow);
    }
}

void raisedBody(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom)
{
    g.setColour(colours::edgeDark);
    g.fillRoundedRectangle(r, corner);
    const auto inner = r.reduced(1.0f);
    fillVertical(g, inner, top, bottom, juce::jmax(0.0f, corner - 1.0f));
    // A light line along the top edge catches the light.
    juce::Path highlight;
    highlight.addRoundedRectangle(inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(),
                                  juce::jmax(0.0f, corner - 1.0f));
    g.saveState();
    // Clipping to the top corner + 2 pixels keeps the stroke off the lower sides and the bottom.
    g.reduceClipRegion(inner.withHeight(juce::jmin(inner.getHeight(), corner + 2.0f)).toNearestInt());
    g.setColour(juce::Colours::white.withAlpha(0.16f));
    g.strokePath(highlight, juce::PathStrokeType(1.2f));
    g.restoreState();
}

void sunkenWell(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    // Shifted down by one, this light shape stays visible only as a line below the dark one drawn
    // over it.
    g.fillRoundedRectangle(r.translated(0, 1.0f), corner);
    g.setColour(colours::edgeDark);
    g.fillRoundedRectangle(r, corner);
    // A flat fill, so that wells cut into slices join without a seam.
    g.setColour(colours::well);
    g.fillRoundedRectangle(r.reduced(1.0f), juce::jmax(0.0f, corner - 1.0f));
    g.saveState();
    g.reduceClipRegion(r.reduced(1.0f).toNearestInt());
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.45f), 0, r.getY(),
                                           juce::Colours::transparentBlack, 0, r.getY() + 6.0f, false));
    g.fillRect(r);
    g.restoreState();
}

void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float height, juce::Colour colour,
               bool bold, juce::Justification justification)
{
    g.setFont(uiFont(height, bold));
    g.setColour(colour);
    g.drawText(text, r, justification, true);
}
} // namespace art
