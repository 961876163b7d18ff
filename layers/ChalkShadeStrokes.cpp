#include "layers/ChalkShadeStrokes.h"

#include "imaging/SxRandom.h"
#include "layers/ChalkStrokeSteps.h"

#include <cmath>

namespace
{
constexpr double quarterTurn = M_PI / 2.0;

/** Adds one hatching stroke at (x, y): entry, size spread, texture strength, colour. */
void addShadeStroke(ChalkSpriteBatch& batch, const SpriteSheet& sheet, const SxImageRgbaBytes& samplingImage,
                    float sampleScale, int x, int y, float orientation, const ChalkShadeSettings& settings,
                    const ChalkColourShift& shiftColour)
{
    Sprite& sprite =
        addChalkGridSprite(batch.store, sheet, x, y, settings.strokeSize, settings.widthFactor, settings.variation);
    sprite.setTextureStrength(2.0f * (sharedRandomFloat() * settings.pressure * 0.65f + 0.65f));
    float brightness = 0.0f;
    SxPixel colour = SxPixel::fromPacked(sampleChalkColour(samplingImage, sampleScale, float(x), float(y), brightness));
    sprite.setOptions(brightness, 0.0f, 0.0f);
    if (shiftColour)
        shiftColour(colour);
    sprite.setColour(colour.toPacked());
    sprite.setOpacity(1.0f);
    sprite.setOrientation(orientation);
    if (!isChalkSpriteVisible(sprite))
        batch.store.pop_back();
}
} // namespace

float chalkShadeSpacing(int shadeStyle) noexcept
{
    return shadeStyle == 2 ? 2.5f : 3.0f;
}

void generateChalkShadeSprites(const SpriteSheet& sheet, const SxImageRgbaBytes& samplingImage, float sampleScale,
                               int width, int height, const ChalkShadeSettings& settings,
                               const ChalkColourShift& shiftColour, ChalkSpriteBatch& batch)
{
    batch.clear();
    if (sheet.getNumEntries() == 0 || width <= 0 || height <= 0 || samplingImage.data == nullptr)
        return;

    const float size = settings.strokeSize;
    const ChalkGrid grid =
        makeChalkGrid(width, height, chalkShadeSpacing(settings.shadeStyle) * sheet.getSmallestFittedExtent(size, size),
                      settings.pressure * 0.25f + 1.0f, settings.density);
    const bool crossed = settings.shadeStyle == 0;
    batch.store.reserve(size_t((grid.columns + 2) * (grid.rows + 2)) * (crossed ? 2 : 1));

    batch.paperOffsetX = sharedRandomFloat() * float(width);
    batch.paperOffsetY = sharedRandomFloat() * float(height);

    // Hatching keeps its rhythm: strokes stray a tenth of a stroke from their grid points.
    const float spread = size * 0.2f;
    // The atlas strokes lie along x, so the shade direction is the strokes' turn as it stands and
    // the hatching runs along it; the crossing strokes run a quarter turn from it.
    const float along = settings.shadeDirection;
    const float across = float(double(settings.shadeDirection) + quarterTurn);
    for (int row = 0; row <= grid.rows + 1; ++row)
    {
        const int rowY = int(float(row) * grid.stepY);
        for (int col = 0; col <= grid.columns + 1; ++col)
        {
            const int colX = int(float(col) * grid.stepX);
            const int x = jitterChalkGridPoint(float(colX), spread);
            const int y = jitterChalkGridPoint(float(rowY), spread);
            addShadeStroke(batch, sheet, samplingImage, sampleScale, x, y, along, settings, shiftColour);
            if (!crossed)
                continue;
            // The crossing stroke sits around the first stroke, not around the grid point.
            const int crossX = jitterChalkGridPoint(float(x), spread);
            const int crossY = jitterChalkGridPoint(float(y), spread);
            addShadeStroke(batch, sheet, samplingImage, sampleScale, crossX, crossY, across, settings, shiftColour);
        }
    }
    batch.listStore();
}
