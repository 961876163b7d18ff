/*
 * Builds byte tables for blending and uses them to lay one pixel over another. Both public
 * composites clamp the coverage, scale it by the source alpha to an effective alpha of 1 to 254,
 * and pass that to compositeAtAlpha, which does the blend by lookup.
 */
#include "imaging/SxCompositeTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<SxCompositeTables> makeTables()
{
    auto t = std::make_unique<SxCompositeTables>();
    for (int j = 0; j < 256; ++j)
        for (int k = 0; k < 256; ++k)
        {
            const float product = static_cast<float>(k) / 255.0f * static_cast<float>(j);
            t->multiply[j][k] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::round(product)), 0, 255));
            t->unionAlpha[j][k] = static_cast<uint8_t>(
                static_cast<int>(static_cast<float>(k * (255 - j)) / 255.0f + static_cast<float>(j)));
            const double ratio = j == 0 ? 0.0 : std::round(static_cast<double>(k) / static_cast<double>(j) * 255.0);
            // The indices are swapped here: the numerator k comes first. Ratios above 1 clamp to
            // 255.
            t->divide[k][j] = static_cast<uint8_t>(std::clamp(ratio, 0.0, 255.0));
        }
    return t;
}

void compositeAtAlpha(SxPixel& destination, const SxPixel& source, int e) noexcept
{
    const SxCompositeTables& t = compositeTables();
    // As e is at least 1, A is too, so the zero column of divide is not reached. A transparent
    // destination gives A = e and sw = 255, which drops its colour.
    const int A = t.unionAlpha[destination.a][e];
    const int sw = t.divide[e][A];
    const int dw = 255 - sw;
    // The weights add up to 255, so the sum fits a byte. With e = 128 over an opaque pixel, 200
    // over 100 gives 100 + 50 = 150.
    destination.r = static_cast<uint8_t>(t.multiply[source.r][sw] + t.multiply[destination.r][dw]);
    destination.g = static_cast<uint8_t>(t.multiply[source.g][sw] + t.multiply[destination.g][dw]);
    destination.b = static_cast<uint8_t>(t.multiply[source.b][sw] + t.multiply[destination.b][dw]);
    destination.a = static_cast<uint8_t>(A);
}
} // namespace

const SxCompositeTables& compositeTables()
{
    // Built once, thread-safely, and never freed: filters on other threads may still use them at exit.
    static const SxCompositeTables* tables = makeTables().release();
    return *tables;
}

void buildCompositeTables()
{
    compositeTables();
}

void compositePixel(SxPixel& destination, const SxPixel& source, int coverage) noexcept
{
    coverage = std::clamp(coverage, 0, 255);
    const int product = coverage * source.a;
    if (product <= 255)
        return;
    compositeAtAlpha(destination, source, product >> 8);
}

void compositePixel16(SxPixel& destination, const SxPixel& source, int coverage) noexcept
{
    coverage = std::clamp(coverage, 0, 65535);
    // At most 65535 * 255 = 16711425, which fits an int.
    const int product = coverage * source.a;
    if (product <= 65535)
        return;
    compositeAtAlpha(destination, source, product >> 16);
}
