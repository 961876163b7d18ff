#pragma once
// Where the batch sprite renderers draw: through OpenGL, or with the CPU sprite renderer.
#include <optional>

enum class SpriteRenderPath
{
    gpu,
    cpu
};

/** The path of the next sprite render: the override when one is set, else the environment
    variable TAMSOR_SPRITE_RENDERER ("cpu" or "gpu"), else the CPU wherever the GL context is a
    software rasteriser (our renderer draws the same sprites several times faster than one) and
    the GPU otherwise. Any thread. */
SpriteRenderPath chooseSpriteRenderPath();

/** Forces a path for every later render (a test seam); nullopt goes back to the automatic choice. */
void setSpriteRenderPathOverride(std::optional<SpriteRenderPath> path);

/** Forces a path while it lives and restores the previous override afterwards. */
class ScopedSpriteRenderPath
{
public:
    explicit ScopedSpriteRenderPath(SpriteRenderPath path);
    ~ScopedSpriteRenderPath();
    ScopedSpriteRenderPath(const ScopedSpriteRenderPath&) = delete;
    ScopedSpriteRenderPath& operator=(const ScopedSpriteRenderPath&) = delete;

private:
    std::optional<SpriteRenderPath> previous;
};
