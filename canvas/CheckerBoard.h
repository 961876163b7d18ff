#pragma once
// A checkerboard over an area of any size.
#include <juce_graphics/juce_graphics.h>

/** Fills `area` with squares of `check` pixels, `first` in the area's top-left corner, as
    juce::Graphics::fillCheckerBoard does, but only where the context's clip lies and in pieces of
    a bounded size. The framework's fill builds one edge table of every square at once, whose size
    grows with the width times the square of the height and overflows (and writes past its block)
    for an area of a large screen. */
void fillCheckerBoardInPieces(juce::Graphics& g, juce::Rectangle<int> area, int check, juce::Colour first,
                              juce::Colour second);
