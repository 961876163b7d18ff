/*
 * Turns the photo's grey values into a soft mask of one tonal band, and lays shading strokes on a
 * jittered grid, each as opaque as the coverage under it. The pattern generator fills the batch's
 * store stroke by stroke, drops the faint ones, and at the end lists the survivors by pointer.
 * Every random value comes from one shared generator, so the order of the draws is part of the
 * result: the same seed repeats a drawing only while that order stays the same. A fixed palette
 * pairs each crayon with its band.
 */
#include "layers/ConteStrokes.h"

#include "imaging/SxBoxBlur.h"
#include "imaging/SxRandom.h"
#include "imaging/SxTint.h"
#include "layers/ChalkStrokeSteps.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ConteSwatch
{
    uint8_t red, green, blue;
    int shadeArea;
};

// The position in this array is the entry number used by the colours row, so reordering it changes
// which crayon a given number selects.
const ConteSwatch contePalette[contePaletteSize] = {{255, 255, 255, conteHighlights},
                                                    {61, 43, 31, conteShadows},
                                                    {124, 48, 48, conteShadows},
                                                    {181, 195, 198, conteMidTones},
                                                    {236, 172, 0, conteMidTones}};

constexpr float pi = 3.14159265358979f;

/** One pattern stroke at (x, y): atlas entry, size spread, texture strength, paper anchor, opacity
    and colour, drawing three values. The caller turns it and decides whether it stays. */
Sprite& placePatternStroke(const SpriteSheet& sheet, const SxImageAlphaByte& coverage, float coverageScale,
                           const ContePatternSettings& settings, int x, int y, ChalkSpriteBatch& batch)
{
    // The sheet must have at least one entry, or the index below becomes -1; the generator returns
    // early for an empty sheet. The returned reference holds only until the store next changes.
    const int entryCount = sheet.getNumEntries();
    const float size = settings.strokeSize;
    Sprite& sprite = batch.store.emplace_back();
    // The cap covers a random value of exactly 1: with 8 entries that would give index 8, one past
    // the end.
    const int index = std::min(entryCount - 1, int(sharedRandomFloat() * float(entryCount)));
    float fittedWidth = 0.0f, fittedHeight = 0.0f;
    sheet.getFittedSize(index, size, size, fittedWidth, fittedHeight);
    fittedWidth *= settings.widthFactor;
    const float sizeVariation = 1.0f + 0.2f * sharedRandomFloat() * settings.variation;
    sprite.setSheetIndex(sheet, index);
    sprite.setSize(fittedWidth * sizeVariation, fittedHeight * sizeVariation);
    sprite.setTranslation(float(x) - sprite.size.x / 2.0f, float(y) - sprite.size.y / 2.0f);
    // Pressure widens the range upwards only: at 0 the strength is a constant 1.3, at 1 it lies
    // between 1.3 and 2.6.
    sprite.setTextureStrength(2.0f * (sharedRandomFloat() * settings.pressure * 0.65f + 0.65f));
    // Expresses the batch's one paper point relative to this stroke's corner, so all strokes share
    // it. With an offset of 300 and a corner at 120 the centre is 180.
    sprite.setRotationCentre(batch.paperOffsetX - sprite.translation.x, batch.paperOffsetY - sprite.translation.y);
    sprite.setOpacity(sampleStrokeCoverage(coverage, coverageScale, float(x), float(y)));
    sprite.setColour(settings.colour);
    return sprite;
}

/** Drops the last stroke of the store when it would hardly show. */
void keepIfVisible(ChalkSpriteBatch& batch)
{
    // Written as a negated test so that an opacity that is not a number is dropped too.
    if (!(batch.store.back().opacity > 0.01f))
        batch.store.pop_back();
}
} // namespace

uint32_t contePaletteColour(int entry) noexcept
{
    // Clamping means the custom entry 5 would return the last crayon, so callers have to handle it
    // first, as applyControl does.
    const ConteSwatch& swatch = contePalette[std::clamp(entry, 0, contePaletteSize - 1)];
    return sxPackColour(255, swatch.red, swatch.green, swatch.blue);
}

int contePaletteShadeArea(int entry) noexcept
{
    return contePalette[std::clamp(entry, 0, contePaletteSize - 1)].shadeArea;
}

void conteShadeBand(int shadeArea, int& low, int& high) noexcept
{
    // The bands leave gaps: a grey of 90 or 160 lies in none of them and gets coverage only where
    // the blur spreads into it.
    switch (shadeArea)
    {
    case conteShadows:
        low = 0, high = 75;
        break;
    case conteMidTones:
        low = 100, high = 155;
        break;
    default:
        low = 175, high = 255;
        break;
    }
}

SxImageAlphaByte* makeConteTonalMask(const SxImageRgbaBytes& colourSource, int shadeArea, float blendArea,
                                     float renderScale)
{
    auto* mask = new SxImageAlphaByte();
    mask->setFromRgbaGrey(colourSource);
    int low = 0, high = 0;
    conteShadeBand(shadeArea, low, high);
    thresholdBand(*mask, low, high, 255);
    // At blendArea 0.25 and scale 1 the blur is 13.75. It grows with renderScale, so the edge
    // keeps its proportion to the picture.
    boxBlurAlphaFractional(*mask, *mask, (blendArea * 0.6f + 0.4f) * 25.0f * renderScale);
    // Screening lifts the partial values the blur made, a half to three quarters, and leaves 0 and
    // 255 alone. Before the blur it would change nothing.
    mask->screenWith(*mask);
    return mask;
}

float contePatternSpacing(int shadeStyle) noexcept
{
    return shadeStyle == conteScribble || shadeStyle == conteScumble ? 1.5f : 3.0f;
}

void generateContePatternSprites(const SpriteSheet& sheet, const SxImageAlphaByte& coverage, float coverageScale,
                                 int width, int height, const ContePatternSettings& settings, ChalkSpriteBatch& batch)
{
    batch.clear();
    if (sheet.getNumEntries() == 0 || width <= 0 || height <= 0)
        return;

    const int style = settings.shadeStyle;
    const float size = settings.strokeSize;
    const float extent = sheet.getSmallestFittedExtent(size, size) * contePatternSpacing(style);
    const ChalkGrid grid = makeChalkGrid(width, height, extent, settings.pressure * 0.25f + 1.0f, settings.density);
    const bool crosshatch = style == conteCrosshatch;
    // Matches the loops below, which run from 0 to rows + 1 and columns + 1, with a second stroke
    // per cell for crosshatch.
    batch.store.reserve(size_t(grid.columns + 2) * size_t(grid.rows + 2) * (crosshatch ? 2 : 1));

    batch.paperOffsetX = float(width) * sharedRandomFloat();
    batch.paperOffsetY = float(height) * sharedRandomFloat();

    // Hatching stays close to its grid; scribbles and scumbles wander further.
    float jitter = 0.0f;
    if (style == conteCrosshatch || style == conteHatch)
        jitter = 0.2f * size;
    else if (style == conteScribble || style == conteScumble)
        jitter = 0.5f * size;
    // For a stroke size of 40, hatching moves up to 4 pixels either way and scribble up to 10.
    // Without jitter no random value is drawn.
    auto jittered = [jitter](int around)
    { return jitter > 0.0f ? int(sharedRandomFloat() * jitter - jitter / 2.0f + float(around)) : around; };

    const float along = settings.shadeDirection + pi / 2.0f;
    for (int row = 0; row <= grid.rows + 1; ++row)
    {
        const int rowY = int(float(row) * grid.stepY);
        for (int col = 0; col <= grid.columns + 1; ++col)
        {
            const int colX = int(float(col) * grid.stepX);
            const int x = jittered(colX);
            const int y = jittered(rowY);
            Sprite& sprite = placePatternStroke(sheet, coverage, coverageScale, settings, x, y, batch);
            float turn = 0.0f;
            if (style == conteScribble)
                turn = sharedRandomFloat() * pi;
            else if (style == conteScumble)
                turn = sharedRandomFloat() * pi / 2.0f - pi / 4.0f;
            sprite.setOrientation(along + turn);
            // Tested only after all of the stroke's values are drawn, so the photo's tones can't
            // shift the random sequence for later strokes. The sprite reference must not be used
            // after this.
            keepIfVisible(batch);

            if (crosshatch)
            {
                // Offset from the first stroke's jittered position by up to a tenth of the size,
                // and placed even if that stroke was dropped. The two directions are a quarter
                // turn apart.
                const int crossX = int(sharedRandomFloat() * 0.2f * size - 0.1f * size + float(x));
                const int crossY = int(sharedRandomFloat() * 0.2f * size - 0.1f * size + float(y));
                Sprite& cross = placePatternStroke(sheet, coverage, coverageScale, settings, crossX, crossY, batch);
                cross.setOrientation(settings.shadeDirection + pi);
                keepIfVisible(batch);
            }
        }
    }
    batch.list.reserve(batch.store.size());
    // Pointers are taken only now that the store has stopped changing; they stay valid only while
    // it is left alone.
    for (Sprite& sprite : batch.store)
        batch.list.push_back(&sprite);
}
