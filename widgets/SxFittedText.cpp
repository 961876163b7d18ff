/*
 * Breaks text into lines that fit a box, squeezing lines horizontally where needed, and appends
 * the positioned glyphs to the caller's arrangement. A first pass assigns words to lines using
 * natural widths, and a second scales, aligns and places each line.
 */
#include "widgets/SxFittedText.h"

#include <cmath>
#include <vector>

namespace
{
// The width is the natural one, spaces included; the scale is set in the second pass.
struct Line
{
    juce::String text;
    float width = 0.0f;
    float scale = 1.0f;
};
} // namespace

// Returns the number of characters in the words left out, not counting white space; 0 means
// everything was placed.
int layOutFittedText(juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> box, juce::Justification justification, int maxLines,
                     float minHorizontalScale, float lineAdvance)
{
    juce::StringArray words;
    words.addTokens(text, " \t\r\n", {});
    words.removeEmptyStrings();

    const float fontHeight = font.getHeight();
    int lineRoom = 0;
    // With height 50, font height 14 and advance 16, floor(36 / 16) + 1 gives 3 lines. An advance
    // of zero or less allows one.
    if (fontHeight <= box.getHeight() && box.getWidth() > 0)
        lineRoom = 1 + (lineAdvance > 0 ? (int)std::floor((box.getHeight() - fontHeight) / lineAdvance) : 0);
    lineRoom = std::min(lineRoom, std::max(0, maxLines));

    const float minScale = juce::jlimit(0.01f, 1.0f, minHorizontalScale);
    const float spaceWidth = font.getStringWidthFloat(" ");
    std::vector<Line> lines;
    int dropped = 0;
    for (const auto& word : words)
    {
        const float wordWidth = font.getStringWidthFloat(word);
        // Too wide even at the tightest squeeze; later words are still tried.
        if (wordWidth * minScale > box.getWidth())
        {
            dropped += word.length();
            continue;
        }
        if (!lines.empty())
        {
            Line& last = lines.back();
            const float joined = last.width + spaceWidth + wordWidth;
            // A line is filled up to its squeezed limit before another starts: at width 100 and
            // minimum scale 0.5 it may reach 200.
            if (joined * minScale <= box.getWidth())
            {
                last.text << " " << word;
                last.width = joined;
                continue;
            }
        }
        // With no line left this word is dropped, but a shorter one after it may still join the
        // last line.
        if ((int)lines.size() >= lineRoom)
        {
            dropped += word.length();
            continue;
        }
        lines.push_back({word, wordWidth});
    }

    const float blockHeight = lines.empty() ? 0.0f : fontHeight + lineAdvance * (float)(lines.size() - 1);
    float top = box.getY();
    if (justification.testFlags(juce::Justification::verticallyCentred))
        top += (box.getHeight() - blockHeight) / 2;
    else if (justification.testFlags(juce::Justification::bottom))
        top += box.getHeight() - blockHeight;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        Line& line = lines[i];
        // Never falls below minScale, because the first pass kept width * minScale within the box.
        // A width of 125 in 100 gives 0.8.
        line.scale = line.width > box.getWidth() ? box.getWidth() / line.width : 1.0f;
        const float shown = line.width * line.scale;
        float x = box.getX();
        if (justification.testFlags(juce::Justification::horizontallyCentred))
            x += (box.getWidth() - shown) / 2;
        else if (justification.testFlags(juce::Justification::right))
            x += box.getWidth() - shown;
        const float baseline = top + font.getAscent() + lineAdvance * (float)i;
        juce::GlyphArrangement row;
        // The widths were measured with the font's own horizontal scale, so the squeeze multiplies
        // it.
        row.addLineOfText(font.withHorizontalScale(font.getHorizontalScale() * line.scale), line.text, x, baseline);
        glyphs.addGlyphArrangement(row);
    }
    return dropped;
}
