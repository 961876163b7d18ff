#include "layers/ChalkFillStrokes.h"

#include "imaging/SxRandom.h"
#include "imaging/SystemRandom.h"
#include "layers/ChalkStrokeSteps.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Grid steps along one side: int(extent / e * k * density), at least one. */
int gridCells(int extent, float minExtent, float k, float density)
{
    const double cells = double(extent) / double(minExtent) * double(k) * double(density);
    if (!(cells >= 1.0))
        return 1;
    return int(std::min(cells, double(maxChalkGridSprites)));
}
} // namespace

ChalkGrid makeChalkGrid(int width, int height, float extent, float k, float density)
{
    ChalkGrid grid;
    grid.columns = gridCells(width, extent, k, density);
    grid.rows = gridCells(height, extent, k, density);
    while (double(grid.columns + 2) * double(grid.rows + 2) > double(maxChalkGridSprites))
    {
        grid.columns = std::max(1, grid.columns / 2);
        grid.rows = std::max(1, grid.rows / 2);
    }
    grid.stepX = float(width) / float(grid.columns);
    grid.stepY = float(height) / float(grid.rows);
    return grid;
}

void generateChalkFillSprites(const SpriteSheet& sheet, const SxImageRgbaBytes& directionImage, float dirScaleX,
                              float dirScaleY, const SxImageRgbaBytes& samplingImage, float sampleScale, int width,
                              int height, const ChalkFillSettings& settings, const ChalkColourShift& shiftColour,
                              ChalkSpriteBatch& batch)
{
    batch.clear();
    const int entryCount = sheet.getNumEntries();
    if (entryCount == 0 || width <= 0 || height <= 0 || samplingImage.data == nullptr)
        return;

    const float size = settings.strokeSize;
    const float minExtent = sheet.getSmallestFittedExtent(size, size);
    const float k = settings.pressure * 0.25f + settings.gridBase;
    const ChalkGrid grid = makeChalkGrid(width, height, minExtent, k, settings.density);
    const int nx = grid.columns, ny = grid.rows;
    const float stepX = grid.stepX, stepY = grid.stepY;
    batch.store.reserve(size_t(nx + 2) * size_t(ny + 2));

    float (*const paperRandom)() =
        settings.unseededPaper ? static_cast<float (*)()>(systemRandomFloat) : sharedRandomFloat;
    batch.paperOffsetX = paperRandom() * float(width);
    batch.paperOffsetY = paperRandom() * float(height);

    const bool hasDirections = directionImage.data != nullptr;
    for (int row = 0; row <= ny + 1; ++row)
    {
        const int rowY = int(float(row) * stepY);
        for (int col = 0; col <= nx + 1; ++col)
        {
            const int colX = int(float(col) * stepX);
            const float r1 = sharedRandomFloat();
            const int x = int(r1 * size - size / 2.0f + float(colX));
            const float r2 = sharedRandomFloat();
            const int y = int(r2 * size - size / 2.0f + float(rowY));

            Sprite& sprite = batch.store.emplace_back();
            const int index = std::min(entryCount - 1, int(sharedRandomFloat() * float(entryCount)));
            float fittedWidth = 0.0f, fittedHeight = 0.0f;
            sheet.getFittedSize(index, size, size, fittedWidth, fittedHeight);
            fittedWidth *= settings.widthFactor;
            const float sizeVariation = sharedRandomFloat() * 0.2f * settings.variation + 1.0f;

            sprite.setSheetIndex(sheet, index);
            sprite.setSize(fittedWidth * sizeVariation, fittedHeight * sizeVariation);
            sprite.setTranslation(float(x) - sprite.size.x / 2.0f, float(y) - sprite.size.y / 2.0f);
            sprite.setTextureStrength(paperRandom() * settings.pressure * 0.85f + 0.15f);
            if (settings.anchorRotationToPaper)
                sprite.setRotationCentre(batch.paperOffsetX - sprite.translation.x,
                                         batch.paperOffsetY - sprite.translation.y);

            float brightness = 0.0f;
            SxPixel colour =
                SxPixel::fromPacked(sampleChalkColour(samplingImage, sampleScale, float(x), float(y), brightness));
            sprite.setOptions(brightness, 0.0f, 0.0f);
            if (settings.fixedColour)
                colour = SxPixel::fromPacked(settings.colour);
            else if (shiftColour)
                shiftColour(colour);
            sprite.setColour(colour.toPacked());

            const float cx = std::clamp(float(x), 0.0f, float(width - 1));
            const float cy = std::clamp(float(y), 0.0f, float(height - 1));
            sprite.setOpacity(settings.coverage != nullptr
                                  ? sampleStrokeCoverage(*settings.coverage, settings.coverageScale, float(x), float(y))
                                  : 1.0f);
            // The direction image already gives the direction along the picture's contours (across
            // its gradient), and the atlas strokes lie along x: the angle is the stroke's turn as it
            // stands. Turning it a further quarter, as for a gradient field, would draw every mark
            // across the edges it should follow.
            float angle = hasDirections ? directionImage.getDirectionAt(cx * dirScaleX, cy * dirScaleY) : 0.0f;
            if (!std::isfinite(angle))
                angle = 0.0f; // a pixel with no direction at all: lie flat rather than vanish
            sprite.setOrientation(angle);

            if (!isChalkSpriteVisible(sprite))
                batch.store.pop_back();
        }
    }
    batch.list.reserve(batch.store.size());
    for (Sprite& sprite : batch.store)
        batch.list.push_back(&sprite);
}
