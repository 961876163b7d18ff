/*
 * Covers an alpha image with repeats of a texture scaled by a factor and shifted by an offset in
 * target pixels. Below half size it first makes a reduced copy and reads whole pixels from it;
 * otherwise it filters the texture itself for each target pixel. Both ways split the target into
 * bands of rows, and each band writes only its own rows.
 */
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxParallel.h"
#include "foundation/SxResampling.h"

#include <algorithm>
#include <cmath>

void tileScaledAlphaTexture(SxImageAlphaByte& target, const SxImageAlphaByte& texture, float factor, float offsetX,
                            float offsetY)
{
    // The negated test also turns away a NaN factor. The target is then left as it was.
    if (target.data == nullptr || texture.data == nullptr || texture.width <= 0 || texture.height <= 0 ||
        !(factor > 0.0f))
        return;

    if (factor < 0.5f)
    {
        // A reduced copy read nearest: cheaper than filtering a large texture for every value.
        // It keeps at least one pixel so the remainder never divides by zero.
        const int smallWidth = std::max(1, int(texture.width * factor));
        // A 101-pixel side at factor 0.25 becomes 25, so the pattern repeats in whole pixels here.
        const int smallHeight = std::max(1, int(texture.height * factor));
        SxImageAlphaByte small(smallWidth, smallHeight);
        small.drawScaled(texture, SxRect(0.0f, 0.0f, float(texture.width - 1), float(texture.height - 1)),
                         SxRect(0.0f, 0.0f, float(smallWidth - 1), float(smallHeight - 1)),
                         SxInterpolationMethod::bilinear);
        sxParallelBands(
            target.height, sxMinRowsPerBand(target.width),
            [&](int firstRow, int endRow)
            {
                for (int y = firstRow; y < endRow; ++y)
                {
                    // With 25 rows and offset 5, target row 30 reads row 35 mod 25 = 10.
                    const int sy =
                        std::clamp(int(std::fmod(double(y) + offsetY, double(smallHeight))), 0, smallHeight - 1);
                    const uint8_t* in = small.data + size_t(sy) * size_t(smallWidth);
                    uint8_t* out = target.data + size_t(y) * size_t(target.width);
                    for (int x = 0; x < target.width; ++x)
                        out[x] =
                            in[std::clamp(int(std::fmod(double(x) + offsetX, double(smallWidth))), 0, smallWidth - 1)];
                }
            });
        return;
    }

    sxParallelBands(target.height, sxMinRowsPerBand(target.width),
                    [&](int firstRow, int endRow)
                    {
                        for (int y = firstRow; y < endRow; ++y)
                        {
                            // At factor 2 a texture 64 high repeats every 128 rows: row 130
                            // without an offset samples at 65 mod 64 = 1.
                            const float sy = float(std::fmod((double(y) + offsetY) / factor, double(texture.height)));
                            uint8_t* out = target.data + size_t(y) * size_t(target.width);
                            for (int x = 0; x < target.width; ++x)
                                out[x] = texture.sample(
                                    float(std::fmod((double(x) + offsetX) / factor, double(texture.width))), sy,
                                    SxInterpolationMethod::bilinear);
                        }
                    });
}
