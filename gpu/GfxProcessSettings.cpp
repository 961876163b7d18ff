/*
 * Reads the GPU's texture size limit once and caches it, with 0 standing for not yet known, so a
 * read without a context is tried again on the next call.
 */
#include "gpu/GfxProcessSettings.h"

#include "gpu/GfxOpenGLESContext.h"

#include <GLES2/gl2.h>

std::atomic<bool> useDesktopGL{false};
std::atomic<int> maxTextureSize{0};

namespace
{
std::atomic<int> maxTextureSizeOverride{0};
}

int readMaxTextureSize()
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope contextScope;
    GLint size = 0;
    if (GfxOpenGLESContext::getContext() != EGL_NO_CONTEXT)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    maxTextureSize = (int)size;
    return (int)size;
}

int gfxMaxTextureSize()
{
    const int forced = maxTextureSizeOverride.load();
    if (forced > 0)
        return forced;
    const int known = maxTextureSize.load();
    return known > 0 ? known : readMaxTextureSize();
}

// Overrides nest: with 512 outside and 64 inside, the inner destructor puts back 512 and the outer
// one 0.
GfxMaxTextureSizeOverride::GfxMaxTextureSizeOverride(int limit) : previous(maxTextureSizeOverride.exchange(limit))
{
}

GfxMaxTextureSizeOverride::~GfxMaxTextureSizeOverride()
{
    maxTextureSizeOverride.store(previous);
}
