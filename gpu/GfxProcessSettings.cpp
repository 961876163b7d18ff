#include "gpu/GfxProcessSettings.h"

#include "gpu/GfxOpenGLESContext.h"

#include <GLES2/gl2.h>

std::atomic<bool> useDesktopGL{false};
std::atomic<int> maxTextureSize{0};

int readMaxTextureSize()
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    GfxOpenGLESContext::makeCurrent();
    GLint size = 0;
    if (GfxOpenGLESContext::getContext() != EGL_NO_CONTEXT)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    GfxOpenGLESContext::release();
    maxTextureSize = (int)size;
    return (int)size;
}
