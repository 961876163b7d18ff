#include "canvas/CheckerBoard.h"

void fillCheckerBoardInPieces(juce::Graphics& g, juce::Rectangle<int> area, int check, juce::Colour first,
                              juce::Colour second)
{
    if (check <= 0)
        return;
    const auto clip = g.getClipBounds().getIntersection(area);
    if (clip.isEmpty())
        return;
    // The framework's table for a piece grows with the cube of its side: eight squares a side keep
    // it near 35 KB. A piece starts an even number of squares from the area's corner, so it begins
    // with `first` as the whole board does.
    const int side = 8 * check;
    const int startX = area.getX() + (clip.getX() - area.getX()) / side * side;
    const int startY = area.getY() + (clip.getY() - area.getY()) / side * side;
    for (int y = startY; y < clip.getBottom(); y += side)
        for (int x = startX; x < clip.getRight(); x += side)
        {
            // Cut by the area only: the framework lays the squares from the corner it is given.
            const auto piece = juce::Rectangle<int>(x, y, side, side).getIntersection(area);
            g.fillCheckerBoard(piece.toFloat(), (float)check, (float)check, first, second);
        }
}
