/*
 * Settles whether sprites are drawn by GPU or CPU, asking a process-wide override first, then the
 * environment, then the kind of GL context.
 */
#include "strokes/SpriteRenderPath.h"

#include "gpu/GfxSoftwareRasteriser.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// 0: automatic; otherwise 1 + the forced path.
std::atomic<int> overridden{0};

std::optional<SpriteRenderPath> currentOverride()
{
    // One load serves both the test and the conversion, so a store from another thread cannot fall
    // between them.
    const int value = overridden.load();
    if (value == 0)
        return std::nullopt;
    return SpriteRenderPath(value - 1);
}
} // namespace

SpriteRenderPath chooseSpriteRenderPath()
{
    if (const auto forced = currentOverride())
        return *forced;
    if (const char* chosen = std::getenv("TAMSOR_SPRITE_RENDERER"))
    {
        // The comparison is exact: "CPU" or an empty value matches neither name and falls through
        // to the context check.
        if (std::strcmp(chosen, "cpu") == 0)
            return SpriteRenderPath::cpu;
        if (std::strcmp(chosen, "gpu") == 0)
            return SpriteRenderPath::gpu;
    }
    return gfxIsSoftwareRasteriser() ? SpriteRenderPath::cpu : SpriteRenderPath::gpu;
}

void setSpriteRenderPathOverride(std::optional<SpriteRenderPath> path)
{
    overridden.store(path.has_value() ? 1 + int(*path) : 0);
}

ScopedSpriteRenderPath::ScopedSpriteRenderPath(SpriteRenderPath path) : previous(currentOverride())
{
    setSpriteRenderPathOverride(path);
}

ScopedSpriteRenderPath::~ScopedSpriteRenderPath()
{
    setSpriteRenderPathOverride(previous);
}
