#pragma once
// Pencil strokes spread over a picture by one of four placement styles.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "imaging/SxDabBrush.h"
#include "imaging/SxStroke.h"

#include <cstdint>

/** Empties the list, then places strokes by style:
    - 0: a grid of about count straight strokes, each turned by the brightness under its start
      ((brightness / 255 * angleRange + angleOffset) / 360 * pi);
    - 1: count straight strokes at random places and angles;
    - 7, 9: a grid of copies of a built-in curved template at random angles and sizes.
    Any other style leaves the list empty. Lengths run from (1 - D) length to length and positions
    jitter by up to D width, D = 0.2 + 0.7 randomness. Strokes take the picture's colour (or the
    fixed colour) and, in styles 0 and 1 with opacityFromMask, their opacity from the mask (read at
    the nearest position inside it); a colour or mask value below 11 leaves the stroke out. At the
    first position the brush gets size width, softness 1 and that stroke's opacity, and its dab
    is rebuilt. Draws come from randomAtCoordinate(k, seed) with a running k, so a seed always gives
    the same strokes; no other user of the shared generator may run meanwhile. Strokes carry the
    picture's size as their points' reference size. */
void generatePencilStrokes(const SxImageRgbaBytes& picture, const SxImageAlphaByte* mask, int style, int count,
                           int seed, float length, float randomness, float width, float angleOffset, SxDabBrush& brush,
                           SxStrokeList& strokes, float angleRange, uint8_t opacityFromMask, uint8_t colourFromPicture,
                           SxPixel fixedColour);
