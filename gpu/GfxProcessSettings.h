#pragma once
// Process-wide GPU settings the application fixes once at start-up, before any render thread runs.
#include <atomic>

/** Desktop OpenGL (true) or OpenGL ES (false). The engine is built for OpenGL ES 2.0 only; the
    application selects ES before its first GPU call and nothing changes it afterwards. */
extern std::atomic<bool> useDesktopGL;

/** GL_MAX_TEXTURE_SIZE of the context, written by readMaxTextureSize; 0 until then. */
extern std::atomic<int> maxTextureSize;

/** Makes the context current (creating it on first use), reads GL_MAX_TEXTURE_SIZE into
    maxTextureSize and releases the context again. Returns the value; 0 when no context can be made. */
int readMaxTextureSize();

/** The texture limit that every tiling decision uses: the override while one lives, else the
    context's GL_MAX_TEXTURE_SIZE (read once, then kept). Any thread. */
int gfxMaxTextureSize();

/** For tests: while it lives, gfxMaxTextureSize returns the given limit, so small images tile. */
class GfxMaxTextureSizeOverride
{
public:
    explicit GfxMaxTextureSizeOverride(int limit);
    ~GfxMaxTextureSizeOverride();
    GfxMaxTextureSizeOverride(const GfxMaxTextureSizeOverride&) = delete;
    GfxMaxTextureSizeOverride& operator=(const GfxMaxTextureSizeOverride&) = delete;

private:
    int previous;
};
