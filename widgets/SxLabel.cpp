/*
 * Measures a caption by laying its text out as one glyph line; 62.8 wide gives 62 + 5 = 67.
 */
#include "widgets/SxLabel.h"

SxLabel::SxLabel(const juce::String& name, const juce::String& text)
{
    setName(name);
    setText(text, juce::dontSendNotification);
}

int SxLabel::getTextWidth() const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(getFont(), getText(), 0.0f, 0.0f);
    return (int)glyphs.getBoundingBox(0, -1, true).getWidth() + getBorderSize().getLeft();
}
