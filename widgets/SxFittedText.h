#pragma once
// Word-wrapped text fitted into a box at one font size, telling how much of it did not fit, so a
// caller can step the font down until nothing is left out. Any thread (no component involved).
#include <juce_graphics/juce_graphics.h>

/** Lays `text` out in `box` in `font`: words wrapped greedily onto at most `maxLines` lines that
    start `lineAdvance` pixels apart and must lie inside the box, each line placed by the
    horizontal part of `justification`, the block by its vertical part (top when none). A word is
    never split; a word wider than the box, squeezed to `minHorizontalScale`, is left out, and so
    are the words that no line has room for. Runs of white space (line breaks included) separate
    words. Appends the placed glyphs to `glyphs` and returns how many glyphs (not counting spaces)
    were left out: 0 when the whole text fits. */
int layOutFittedText(juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> box, juce::Justification justification, int maxLines,
                     float minHorizontalScale, float lineAdvance);
