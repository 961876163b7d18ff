/*
 * Draws flat colour areas, thin frames and a badge from the colour each component holds, unpacking
 * packed ones through getColour() first, and passes one component's painting on to a separate
 * painter.
 */
#include "widgets/SxColorComponents.h"

juce::Colour SxColorComponent::getColour() const
{
    // Isolates one channel and scales it to 0..1: packed 0x0000ff80 gives red 255/255 and alpha
    // 128/255, a half-transparent red.
    const auto byte = [this](int shift) { return (float)((mColour >> shift) & 0xffu) / 255.0f; };
    return juce::Colour::fromFloatRGBA(byte(8), byte(16), byte(24), byte(0));
}

void SxColorComponent::paint(juce::Graphics& g)
{
    g.fillAll(getColour());
}

void ColorComponent::paint(juce::Graphics& g)
{
    g.fillAll(mColour);
}

void SxBorderComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black);
    g.drawRect(1, 1, getWidth() - 2, getHeight() - 2, 1);
    g.setColour(mColour);
    g.drawRect(getLocalBounds(), 1);
}

void ScColorVerticalBar::paint(juce::Graphics& g)
{
    g.setColour(getColour());
    g.drawVerticalLine(0, 0.0f, (float)getHeight());
}

void SxNotificationCircleComponent::paint(juce::Graphics& g)
{
    g.fillAll(getColour());
    g.setColour(juce::Colour(0xffff0000));
    g.fillEllipse(getLocalBounds().toFloat());

    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(26.0f, juce::Font::plain));
    const juce::Rectangle<float> area(w * 0.05f, h * 0.05f, w * 0.9f, h * 0.9f);
    // One line, squeezed to no less than 65% of its width when the badge is narrow.
    g.drawFittedText("13+", area.getSmallestIntegerContainer(), juce::Justification::centred, 1, 0.65f);
}

void SxPaintComponent::paint(juce::Graphics& g)
{
    if (mPainter != nullptr)
        mPainter->paintComponent(*this, g);
}
