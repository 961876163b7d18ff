/*
 * Lays out the strokes of a Fill render as a jittered grid. makeChalkGrid turns stroke extent and
 * density into bounded cell counts and steps; generateChalkFillSprites then walks the cells row by
 * row, building each sprite in the batch's store and removing it again if it would not show. The
 * draw list is filled last, because it holds pointers into that store. Random draws follow a fixed
 * order, which a repeatable render depends on.
 */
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
    // Written as a negated test so that NaN also gives one cell.
    if (!(cells >= 1.0))
        return 1;
    // Capping before the cast keeps huge or infinite counts, as from a zero extent, within int
    // range.
    return int(std::min(cells, double(maxChalkGridSprites)));
}
} // namespace

// A width of 1000 with extent 50, k 1.25 and density 1 gives 25 columns, each 40 wide.
ChalkGrid makeChalkGrid(int width, int height, float extent, float k, float density)
{
    ChalkGrid grid;
    grid.columns = gridCells(width, extent, k, density);
    grid.rows = gridCells(height, extent, k, density);
    // The product is taken in double because it can exceed int. A 4000 x 4000 grid needs 4002 x
    // 4002 cells, over the limit of 4194304, and one halving to 2000 x 2000 fits.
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
    if (sheet.getNumEntries() == 0 || width <= 0 || height <= 0 || samplingImage.data == nullptr)
        return;

    const float size = settings.strokeSize;
    const float minExtent = sheet.getSmallestFittedExtent(size, size);
    const float k = settings.pressure * 0.25f + settings.gridBase;
    const ChalkGrid grid = makeChalkGrid(width, height, minExtent, k, settings.density);
    const int nx = grid.columns, ny = grid.rows;
    const float stepX = grid.stepX, stepY = grid.stepY;
    // Room for every cell up front, so adding strokes one per cell never has to move the store.
    batch.store.reserve(size_t(nx + 2) * size_t(ny + 2));

    float (*const paperRandom)() =
        settings.unseededPaper ? static_cast<float (*)()>(systemRandomFloat) : sharedRandomFloat;
    batch.paperOffsetX = paperRandom() * float(width);
    batch.paperOffsetY = paperRandom() * float(height);

    // Runs to ny + 1 so strokes also cover the far edge: with 25 columns of 40, the last column
    // starts at 1040.
    for (int row = 0; row <= ny + 1; ++row)
    {
        const int rowY = int(float(row) * stepY);
        for (int col = 0; col <= nx + 1; ++col)
        {
            const int colX = int(float(col) * stepX);
            const int x = jitterChalkGridPoint(float(colX), size);
            const int y = jitterChalkGridPoint(float(rowY), size);

            Sprite& sprite =
                addChalkGridSprite(batch.store, sheet, x, y, size, settings.widthFactor, settings.variation);
            // At pressure 1 a draw of 0.5 gives 0.575; at pressure 0 every stroke gets 0.15.
            sprite.setTextureStrength(paperRandom() * settings.pressure * 0.85f + 0.15f);
            if (settings.anchorRotationToPaper)
                sprite.setRotationCentre(batch.paperOffsetX - sprite.translation.x,
                                         batch.paperOffsetY - sprite.translation.y);

            float brightness = 0.0f;
            SxPixel colour =
                SxPixel::fromPacked(sampleChalkColour(samplingImage, sampleScale, float(x), float(y), brightness));
            sprite.setOptions(brightness, 0.0f, 0.0f);
            // A fixed colour bypasses the shift, so any random values the shift would draw are not
            // consumed.
            if (settings.fixedColour)
                colour = SxPixel::fromPacked(settings.colour);
            else if (shiftColour)
                shiftColour(colour);
            sprite.setColour(colour.toPacked());

            // Strokes off the canvas take the direction at its edge: x = 1040 on a width of 1000
            // reads at 999.
            const float cx = std::clamp(float(x), 0.0f, float(width - 1));
            const float cy = std::clamp(float(y), 0.0f, float(height - 1));
            sprite.setOpacity(settings.coverage != nullptr
                                  ? sampleStrokeCoverage(*settings.coverage, settings.coverageScale, float(x), float(y))
                                  : 1.0f);
            const float angle = chalkContourAngleAt(directionImage, cx * dirScaleX, cy * dirScaleY);
            sprite.setOrientation(angle);

            // Tested after all of the cell's draws, so a dropped stroke uses up the same random
            // values as a kept one. The sprite reference is dead after the pop.
            if (!isChalkSpriteVisible(sprite))
                batch.store.pop_back();
        }
    }
    batch.listStore();
}
