#pragma once
// The "Shade" stroke layout of the chalk family: hatching, every stroke along one shade direction
// on a wide grid, with a crossing stroke at a quarter turn for cross-hatching.
#include "foundation/SxImageRgbaBytes.h"
#include "layers/ChalkFillStrokes.h"
#include "strokes/SpriteSheet.h"

/** The numbers of one Shade layout, computed by the effect from its parameters. */
struct ChalkShadeSettings
{
    float strokeSize = 0.0f;     ///< the box every atlas entry is fitted into, in canvas pixels
    float pressure = 0.0f;       ///< raises the stroke count (k = pressure * 0.25 + 1) and texture strength
    float density = 1.0f;        ///< stroke thickness factor: more strokes per row and column
    float variation = 0.0f;      ///< random size spread: sizes grow by up to 20 % times this
    float widthFactor = 1.0f;    ///< stretches every stroke's width
    int shadeStyle = 0;          ///< 0 cross-hatching, 2 a denser grid, any other plain hatching
    float shadeDirection = 0.0f; ///< radians, x right and y down: the direction the hatching runs
};

/** The grid spacing in smallest atlas extents: 2.5 for shadeStyle 2, else 3. */
float chalkShadeSpacing(int shadeStyle) noexcept;

/** Lays the Shade grid over a width x height canvas into batch (cleared first), drawing from the
    shared random generator, which the caller has seeded: first the paper offset (two values), then
    five values per grid cell in row order, plus what the colour shift draws, plus, with shadeStyle
    0, five more for each cell's crossing stroke and its colour shift.

    The grid has nx = int(width / (f * e) * k * density) columns and ny rows likewise (e the
    smallest fitted atlas extent, f = chalkShadeSpacing, k = pressure * 0.25 + 1) and runs one step
    past each far edge. Strokes stay within a tenth of a stroke of their grid points (a crossing
    stroke within a tenth of its first stroke), take their colour from the sampling image, are fully
    opaque with texture strength 2 * (r * pressure * 0.65 + 0.65), and all run along
    shadeDirection (crossing strokes a quarter turn from it), whatever the photo.
    An empty sheet or canvas places nothing. */
void generateChalkShadeSprites(const SpriteSheet& sheet, const SxImageRgbaBytes& samplingImage, float sampleScale,
                               int width, int height, const ChalkShadeSettings& settings,
                               const ChalkColourShift& shiftColour, ChalkSpriteBatch& batch);
