/*
 * Turns a photo into chalk stroke sprites on a jittered grid. The detail mask sets how opaque a
 * stroke is, the photo its brightness and, unless a single colour is chosen, its colour, and the
 * direction image its angle. The mask and the style settings must therefore be ready before the
 * sprites are generated.
 */
#include "layers/ChalkDetailStrokes.h"

#include "imaging/SxMaskContrast.h"
#include "imaging/SxRandom.h"
#include "layers/ChalkStrokeSteps.h"

#include <algorithm>

// Works in place. The inversion must precede the alpha step: done afterwards, it would turn
// transparent parts of the photo from 0 to full coverage.
void makeChalkDetailMask(SxImageAlphaByte& mask, const SxImageRgbaBytes& samplingImage, float radius, float gamma)
{
    maskContrastByBlur(mask, mask, radius, gamma);
    mask.invert();
    mask.multiplyByAlphaOf(samplingImage);
}

void setChalkDetailStyle(ChalkDetailSettings& settings, int effectStyleType, uint32_t strokeColour)
{
    // Style 0 uses photo colours unweighted, 1 the single colour with darkness weighting, and
    // other values photo colours with weighting.
    settings.singleColour = effectStyleType == 1;
    settings.darknessWeighted = effectStyleType != 0;
    settings.strokeColour = strokeColour;
}

void generateChalkDetailSprites(const SpriteSheet& sheet, const SxImageRgbaBytes& directionImage, float dirScaleX,
                                float dirScaleY, const SxImageRgbaBytes& samplingImage, float sampleScale,
                                const SxImageAlphaByte& detailMask, int width, int height,
                                const ChalkDetailSettings& settings, ChalkSpriteBatch& batch)
{
    batch.clear();
    if (sheet.getNumEntries() == 0 || width <= 0 || height <= 0 || samplingImage.data == nullptr ||
        detailMask.data == nullptr)
        return;

    const float size = settings.strokeSize;
    const ChalkGrid grid = makeChalkGrid(width, height, sheet.getSmallestFittedExtent(size, size),
                                         settings.pressure * 0.25f + 1.8f, settings.density);
    // Matches the loops, which run one step past the grid: 10 columns by 8 rows reserve 12 * 10 =
    // 120 sprites.
    batch.store.reserve(size_t((grid.columns + 2) * (grid.rows + 2)));

    for (int row = 0; row <= grid.rows + 1; ++row)
    {
        const int rowY = int(float(row) * grid.stepY);
        for (int col = 0; col <= grid.columns + 1; ++col)
        {
            const int colX = int(float(col) * grid.stepX);
            const int x = jitterChalkGridPoint(float(colX), size);
            const int y = jitterChalkGridPoint(float(rowY), size);

            Sprite& sprite = addChalkGridSprite(batch.store, sheet, x, y, size, 1.0f, settings.variation);
            sprite.setTextureStrength(sharedRandomFloat() * settings.pressure * 0.85f + 0.15f);

            float brightness = 0.0f;
            const SxPixel colour =
                SxPixel::fromPacked(sampleChalkColour(samplingImage, sampleScale, float(x), float(y), brightness));
            sprite.setOptions(brightness, 0.0f, 0.0f);
            // The mask has the sampling image's size.
            float opacity = sampleStrokeCoverage(detailMask, sampleScale, float(x), float(y));
            if (settings.darknessWeighted)
            {
                // Darker parts of the photo give denser strokes; white gives none.
                const float luminance = 0.212671f * colour.r + 0.71516f * colour.g + 0.072169f * colour.b;
                // Mid grey, 128, keeps about half the opacity: 1 - 128 / 255 = 0.498.
                opacity *= 1.0f - luminance / 255.0f;
            }
            sprite.setColour(settings.singleColour ? settings.strokeColour : colour.toPacked());
            sprite.setOpacity(opacity);

            // Jitter can push a point outside the picture; x = -7 reads the direction at column 0.
            const float cx = std::clamp(float(x), 0.0f, float(width - 1));
            const float cy = std::clamp(float(y), 0.0f, float(height - 1));
            sprite.setOrientation(chalkContourAngleAt(directionImage, cx * dirScaleX, cy * dirScaleY));

            // The sprite just added is the last in the store, so its reference must not be used
            // after this.
            if (!isChalkSpriteVisible(sprite))
                batch.store.pop_back();
        }
    }
    // Listed only now, when no more sprites will be added or removed.
    batch.listStore();
}
