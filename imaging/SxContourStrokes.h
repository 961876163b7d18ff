#pragma once
// Strokes that follow the contours of a picture's dark and light areas: a mask is traced into
// Bezier outlines, the outlines are cleaned, flattened into polylines and each polyline becomes a
// stroke in the colour of the picture under its middle point. Strokes are appended to the caller's
// list (never cleared) and carry the picture's size as their points' reference size.
//
// Clean-up values act only when not 0, in this order: minSpacing drops anchors closer than that to
// the anchor kept before; minLength drops curves whose anchor path is at most that long; smoothing
// re-aims the inner handles along the neighbours' chord by that amount.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxBezierCurve.h"
#include "imaging/SxStroke.h"

/** Contours of a photocopy mask, cut at 200 px of anchor path, each piece followed by 1 to 10
    copies with jittered anchors; 20 samples per segment. The jitter depends only on a running
    counter, so one picture always gives the same strokes. Reseeds the shared random generator: no
    other user of it may run meanwhile. The four middle values are not read. */
void generateJitteredContourStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, float unusedA,
                                    float unusedB, float unusedC, float unusedD, float minSpacing, float smoothing,
                                    float minLength);

/** Contours of two photocopy masks of the picture (the second from its blurred, inverted and
    overlaid copy), 5 samples per segment. The fourth value is not read. */
void generateDualContourStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, float photocopyRadius,
                                float unused, float minSpacing, float smoothing, float minLength);

/** Contours of the given mask (values of 76 and more), flattened with 5 samples per segment and
    cut into pieces just over 20 px long; the remainder of each contour is dropped. Each piece is
    coloured at its middle point clamped into the picture. */
void generateMaskContourStrokes(const SxImageRgbaBytes& picture, const SxImageAlphaByte& mask, SxStrokeList& strokes,
                                float minSpacing, float smoothing, float minLength);

/** As generateMaskContourStrokes without clean-up, tracing the mask values from low to high. */
void generateBandContourStrokes(const SxImageRgbaBytes& picture, const SxImageAlphaByte& mask, int low, int high,
                                SxStrokeList& strokes);

/** The copying step of generateJitteredContourStrokes: the curves (moved out of the given list),
    each followed by int(1 + randomAtCoordinate(k, 0) * 10) copies whose anchors move by
    (randomAtCoordinate(k, 0) * 5 - 2.5, randomAtCoordinate(k + 1, 0) * 5 - 2.5) times
    clamp(d / 30, 1 / 8, 1), d being the distance to the anchor before (the first anchor's to the
    second; 0 for a lone anchor); handles stay. k counts the draws from 0 over the whole list. */
SxBezierCurveList withJitteredCopies(SxBezierCurveList& curves);
