#pragma once
// The batch sprite renderers' drawing done on the processor: where the GL context is itself a
// software rasteriser, drawing the stamps ourselves skips its per-fragment shader machinery, the
// texture uploads and the read-back, and has no tile size limit.
#include "foundation/SxPoint.h"
#include "strokes/CharcoalCanvasField.h"
#include "strokes/Sprite.h"

class SpriteSheet;
class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The relief lighting of the relief texts, as their uniforms hold it. */
struct SpriteReliefShading
{
    float normalizedHeight = 10000.0f;
    float lightNormal[3] = {0.0f, 0.0f, 1.0f};
    float lightColour[4] = {1.0f, 1.0f, 1.0f, 1.0f}; ///< r, g, b, a in 0..1
};

/** What one batch renderer's fragment text does to each stamp pixel (SpriteShaders.h has the
    texts); the CPU renderer repeats it. */
struct SpriteCpuShading
{
    enum class Stamp
    {
        plain,       ///< the sprite's colour, brush alpha as coverage
        paper,       ///< plain, alpha times the paper term of the sprite's texture strength
        charcoal,    ///< plain, alpha times the paper darkness and the photo fade of the charcoal field
        colourBrush, ///< the atlas's own colours pulled towards the sprite's by the sepia strength
        relief,      ///< paper, lit as a relief
        reliefSpill  ///< relief, faded against the photo's brightness
    };
    Stamp stamp = Stamp::plain;
    /** Clear: the brush's grey level (every stamp but the colour brush's). */
    bool colourMode = true;

    /** paper, colour brush (when set), relief and spill: the paper, repeating every paperScale
        pixels of canvas from the pixel's position plus the sprite's translation; an empty paper
        reads as full tooth. */
    bool withPaper = false;
    const SxImageAlphaByte* paper = nullptr;
    float paperScale = 1.0f;

    /** charcoal: the paper and photo the field is worked out from, tile by tile. */
    CharcoalFieldSources charcoalField;
    /** charcoal and reliefSpill: the fade's strength; 0 switches it off. */
    float spill = 0.0f;

    float sepiaStrength = 0.0f;
    SpriteReliefShading relief;

    /** reliefSpill: the photo stretched over the canvas (canvas position x photoScale gives photo
        pixels, A, R, G, B). */
    const SxImageRgbaBytes* photo = nullptr;
    SxPoint photoScale{1.0f, 1.0f};
};

/** Draws the list in order over the background (premultiplied on the way in; transparent black
    without one) and replaces every pixel of the canvas with the result, un-premultiplied, A, R, G,
    B: the pixel model of SpriteRendererVBOTextured, drawn in one pass whatever the canvas's size.

    Stamps are drawn into square tiles of tileSize pixels on all cores, each tile holding the
    sprites that reach into it in list order; each pixel blends as the GL pass does (the colour and
    alpha made 8-bit, "over" for colour, one minus destination alpha for alpha). The background
    must have the canvas's size (or be null) and may be the canvas itself. Null sprites, sprites of
    zero or non-finite size and pixels off the canvas draw nothing. Neither the sprites nor the
    sheet are changed; the sheet's atlas is read in its stored byte order as the texture would be,
    and a missing atlas reads as opaque black. */
void renderSpritesOnCpu(SxImageRgbaBytes& canvas, const SpriteList& list, const SpriteSheet* sheet,
                        const SpriteCpuShading& shading, const SxImageRgbaBytes* background, int tileSize = 64);

/** Whether the charcoal stamps are drawn with the processor's vector instructions (AVX2, checked
    when first asked); they give the same bytes as the scalar loops. */
bool spriteCpuVectorLoopsInUse();

/** Draws with the scalar loops only while it lives (a test seam to compare the two). */
class ScopedScalarSpriteLoops
{
public:
    ScopedScalarSpriteLoops();
    ~ScopedScalarSpriteLoops();
    ScopedScalarSpriteLoops(const ScopedScalarSpriteLoops&) = delete;
    ScopedScalarSpriteLoops& operator=(const ScopedScalarSpriteLoops&) = delete;

private:
    bool previous;
};
