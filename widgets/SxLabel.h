#pragma once
// The kit's text label: a framework label that can measure its own text.
#include <juce_gui_basics/juce_gui_basics.h>

class SxLabel : public juce::Label
{
public:
    /** Sets the component name, then the text without sending a change notification. */
    SxLabel(const juce::String& name, const juce::String& text);

    /** The width of the text in the label's font, measured as one line of glyphs (integer part
        of their bounding box), plus the label's left border (5 unless changed). Used to place a
        control right after an inline caption. */
    virtual int getTextWidth() const;
};
