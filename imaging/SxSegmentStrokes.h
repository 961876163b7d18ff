#pragma once
// Pencil strokes from chained straight segments: short segments found over the bright pixels of a
// prepared mask are chained when one starts near the end of another and runs in about its
// direction; each chain is jittered, drawn as a smooth line through its anchors and cut into five
// strokes coloured by the picture under their middles. Also two operations on any stroke list.
//
// The generators append to the caller's list; their strokes carry the brush's size as diameter and
// the picture's size as their points' reference size. Everything here reseeds the shared random
// generator: no other user of it may run meanwhile.
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxDabBrush.h"
#include "imaging/SxStroke.h"

/** Segments over two photocopy masks of the picture (radius photocopyRadius). Density is in
    percent: about one segment in 1000 / density starts a chain (at least every one; a density of
    0 or below visits every segment). The same picture, density and seed give the same strokes. The
    last two values are not read. */
void generateChainedSegmentStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, int density, int seed,
                                   float photocopyRadius, SxDabBrush& brush, float unusedA, float unusedB);

/** The same over the picture's edge mask (buildEdgeStrokeMask with median edgeParameter). The fifth,
    seventh and eighth values are not read. */
void generateEdgeSegmentStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, int density, int seed,
                                float unusedA, SxDabBrush& brush, float unusedB, float unusedC, float edgeParameter);

/** Reorders the list from the seeded shared generator: stroke i (0 .. n - 2) swaps with a stroke
    of 0 .. n - 2; the last stroke stays last. One seed always gives one order. */
void shuffleStrokes(SxStrokeList& strokes, int seed);

/** Gives every stroke the picture's colour under its middle point (index n / 2, truncated and
    clamped into the picture). Strokes without points, and every stroke of an empty picture, keep
    their colour. */
void colorStrokesFromImage(const SxImageRgbaBytes& picture, SxStrokeList& strokes);
