/*
 * Mixes the colour channels of one pixel toward another through precomputed products. Each public
 * mixer reduces its input to a level from 0 to 255, which selects one 256-entry row in both
 * tables; the two looked-up parts are then added. The first call to reach the tables builds them,
 * so calling a build function beforehand only moves that cost earlier.
 */
#include "imaging/SxBlendTables.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<SxBlendTables> makeTables()
{
    auto t = std::make_unique<SxBlendTables>();
    // Both products are truncated separately, so a mix can land slightly low: at level 128, mixing
    // 1 toward 1 gives 0 + 0 = 0.
    for (int j = 0; j < 256; ++j)
    {
        const float level = static_cast<float>(j) / 255.0f;
        for (int i = 0; i < 256; ++i)
        {
            t->keep[i + 256 * j] = static_cast<int>((1.0f - level) * static_cast<float>(i));
            t->take[i + 256 * j] = static_cast<int>(static_cast<float>(i) * level);
        }
    }
    for (int i = 0; i <= 765; ++i)
    {
        // The ramps are stored unclamped: i = 255 gives f = 1/3, hence about 170 in rampLow and
        // 340 in rampHigh.
        const float f = static_cast<float>(i) / 765.0f;
        t->rampLow[i] = f * 2.0f * 255.0f;
        t->rampHigh[i] = (1.0f - (f - 0.5f) * 2.0f) * 255.0f;
    }
    return t;
}

// The level indexes the tables unchecked, so callers must keep it within 0..255.
inline void mixChannels(SxPixel& p, const SxPixel& q, int level, const SxBlendTables& t) noexcept
{
    const int row = 256 * level;
    p.r = static_cast<uint8_t>(t.take[q.r + row] + t.keep[p.r + row]);
    p.g = static_cast<uint8_t>(t.take[q.g + row] + t.keep[p.g + row]);
    p.b = static_cast<uint8_t>(t.take[q.b + row] + t.keep[p.b + row]);
}
} // namespace

const SxBlendTables& blendTables()
{
    // Built once, thread-safely, and never freed: filters on other threads may still use them at exit.
    static const SxBlendTables* tables = makeTables().release();
    return *tables;
}

void buildBlendTables()
{
    blendTables();
}

void buildLuminanceRamps()
{
    blendTables();
}

void blendPixelOver(SxPixel& destination, const SxPixel& source) noexcept
{
    mixChannels(destination, source, source.a, blendTables());
}

void blendPixelOverScaled(SxPixel& destination, const SxPixel& source, int amount) noexcept
{
    // Alpha 255 with amount 256 gives 255, and with 128 gives 127; the clamp keeps other amounts
    // inside the tables.
    const int level = std::clamp((source.a * amount) >> 8, 0, 255);
    mixChannels(destination, source, level, blendTables());
}

void mixPixelTowardsByLevel(SxPixel& pixel, uint32_t packedColour, int level) noexcept
{
    mixChannels(pixel, SxPixel::fromPacked(packedColour), std::clamp(level, 0, 255), blendTables());
}
