#pragma once
// The conte crayon's stroke steps: its palette, the tonal band mask that decides where the crayon
// touches the paper, and the shading patterns laid along one direction.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/ChalkFillStrokes.h"
#include "strokes/SpriteSheet.h"

#include <cstdint>

/** The tonal bands a conte drawing is laid in. */
enum ConteShadeArea
{
    conteShadows = 0,
    conteMidTones = 1,
    conteHighlights = 2
};

/** The shading styles: directed fill strokes or one of four patterns. */
enum ConteShadeStyle
{
    conteFill = 0,
    conteCrosshatch = 1,
    conteHatch = 2,
    conteScribble = 3,
    conteScumble = 4
};

/** Palette entries 0 to 4; entry 5 is the user's own colour. */
constexpr int contePaletteSize = 5;
constexpr int conteCustomColour = 5;

/** The packed colour (alpha 255) of palette entry 0 to 4: white, bistre, sanguine, grey, ochre. */
uint32_t contePaletteColour(int entry) noexcept;

/** The tonal band a palette entry is drawn in: white in the highlights, the dark crayons in the
    shadows, grey and ochre in the mid-tones. */
int contePaletteShadeArea(int entry) noexcept;

/** The grey values [low, high) of a shade area: shadows [0, 75), mid-tones [100, 155), highlights
    [175, 255). Any other area is the highlights. */
void conteShadeBand(int shadeArea, int& low, int& high) noexcept;

/** The coverage mask of a shade area over the colour source (a new mask of its size): 255 where
    the grey lies in the band, 0 elsewhere, blurred at (blendArea * 0.6 + 0.4) * 25 * renderScale
    for a soft edge, then screened with itself so the band's inside stays nearly full. */
SxImageAlphaByte* makeConteTonalMask(const SxImageRgbaBytes& colourSource, int shadeArea, float blendArea,
                                     float renderScale);

/** The numbers of one pattern layout. */
struct ContePatternSettings
{
    int shadeStyle = conteHatch;
    float shadeDirection = 0.0f; ///< radians, 0 right, pi/2 down
    float strokeSize = 0.0f;     ///< the box atlas entries are fitted into, canvas pixels
    float pressure = 0.0f;
    float density = 1.0f;
    float variation = 0.0f;
    float widthFactor = 1.0f;
    uint32_t colour = 0; ///< packed; every stroke's colour
};

/** The spacing of the pattern grid in smallest fitted extents: scribble and scumble lay a denser
    grid (1.5) than hatch and crosshatch (3). */
float contePatternSpacing(int shadeStyle) noexcept;

/** Lays the pattern grid over a width x height canvas into batch (cleared first), drawing from the
    shared random generator, which the caller has seeded: the paper offset (two values), then per
    cell the jitter, atlas entry, size spread, texture strength and, for scribble and scumble, the
    turn. Each stroke is as opaque as the coverage mask at its position times coverageScale.

    Hatch and crosshatch strokes turn to shadeDirection + pi/2, crosshatch adding a second stroke
    beside each at shadeDirection + pi; scribble strokes turn anywhere within half a turn of that,
    scumble strokes within an eighth either way. An empty sheet or canvas places nothing. */
void generateContePatternSprites(const SpriteSheet& sheet, const SxImageAlphaByte& coverage, float coverageScale,
                                 int width, int height, const ContePatternSettings& settings, ChalkSpriteBatch& batch);
