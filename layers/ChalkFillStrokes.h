#pragma once
// The "Fill" stroke layout of the chalk family: a jittered grid of strokes over the whole picture,
// each coloured from the photo and turned along its structure.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "strokes/Sprite.h"
#include "strokes/SpriteSheet.h"

#include <functional>
#include <vector>

/** The most strokes one layout places; a grid that would need more is spread more thinly. */
constexpr int maxChalkGridSprites = 1 << 22;

/** The numbers of one Fill layout, computed by the effect from its parameters. */
struct ChalkFillSettings
{
    float strokeSize = 0.0f;  ///< the box every atlas entry is fitted into, in canvas pixels
    float pressure = 0.0f;    ///< raises the stroke count (k = pressure * 0.25 + 1) and texture strength
    float density = 1.0f;     ///< stroke thickness factor: more strokes per row and column
    float variation = 0.0f;   ///< random size spread: sizes grow by up to 20 % times this
    float widthFactor = 1.0f; ///< stretches every stroke's width
    float gridBase = 1.0f;    ///< k = pressure * 0.25 + gridBase (the pastel grid is a fifth denser)
    /** The paper offset and each stroke's texture strength come from the system generator (not
        repeatable, and not drawn from the shared one), for the looser abstract look. */
    bool unseededPaper = false;
    /** Each stroke records the paper offset relative to its corner as its rotation centre. */
    bool anchorRotationToPaper = false;
    /** When set, each stroke's opacity is this mask's value / 255 at its position times
        coverageScale (clamped into the mask), instead of 1; strokes of opacity 0.01 or less are
        dropped. Borrowed. */
    const SxImageAlphaByte* coverage = nullptr;
    float coverageScale = 1.0f;
    /** When set, every stroke takes this packed colour instead of the photo's (the brightness
        option is still sampled) and no colour shift applies. */
    bool fixedColour = false;
    uint32_t colour = 0;
};

/** The cells of a stroke grid over a width x height canvas. */
struct ChalkGrid
{
    int columns = 1;
    int rows = 1;
    float stepX = 1.0f;
    float stepY = 1.0f;
};

/** columns = int(width / extent * k * density), rows likewise, each at least one; both are halved
    until the (columns + 2) x (rows + 2) cells stay within maxChalkGridSprites (a sliver of an atlas
    entry must not ask for hundreds of millions of strokes). The steps are width / columns and
    height / rows. */
ChalkGrid makeChalkGrid(int width, int height, float extent, float k, float density);

/** Sprites of one render in one contiguous store, with the draw list pointing into it. */
struct ChalkSpriteBatch
{
    std::vector<Sprite> store;
    SpriteList list;
    float paperOffsetX = 0.0f; ///< the paper-grain offset of this render
    float paperOffsetY = 0.0f;

    void clear()
    {
        list.clear();
        store.clear();
    }

    /** Points the draw list at every stroke of the store, in order (once the store is complete). */
    void listStore()
    {
        list.clear();
        list.reserve(store.size());
        for (Sprite& sprite : store)
            list.push_back(&sprite);
    }
};

/** Shifts one stroke colour in place; empty when the effect shifts nothing. */
using ChalkColourShift = std::function<void(SxPixel&)>;

/** Lays the Fill grid over a width x height canvas into batch (cleared first), drawing from the
    shared random generator, which the caller has seeded: first the paper offset (two values), then
    five values per grid cell in row order, plus what the colour shift draws (with unseededPaper,
    the offset and the texture strengths come from the system generator instead).

    The grid has nx = int(width / e * k * density) columns and ny rows likewise (e the smallest
    fitted atlas extent, k = pressure * 0.25 + gridBase), and runs one step past each far edge, so it
    covers (nx + 2) x (ny + 2) cells; each cell's stroke sits within half a stroke of its corner.
    A canvas smaller than one step still gets one column or row. Directions are read from the
    direction image at the clamped position times (dirScaleX, dirScaleY); colours from the sampling
    image at the position times sampleScale, with the brightness there as the sprite's first option.
    An empty sheet or canvas places nothing. */
void generateChalkFillSprites(const SpriteSheet& sheet, const SxImageRgbaBytes& directionImage, float dirScaleX,
                              float dirScaleY, const SxImageRgbaBytes& samplingImage, float sampleScale, int width,
                              int height, const ChalkFillSettings& settings, const ChalkColourShift& shiftColour,
                              ChalkSpriteBatch& batch);
