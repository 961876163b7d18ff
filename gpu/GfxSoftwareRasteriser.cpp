#include "gpu/GfxSoftwareRasteriser.h"

#include "gpu/GfxOpenGLESContext.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

bool gfxIsSoftwareRendererName(const char* rendererName)
{
    if (rendererName == nullptr)
        return false;
    std::string name(rendererName);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"llvmpipe", "softpipe", "software"})
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

bool gfxIsSoftwareRasteriser()
{
    static const bool software = []
    {
        std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
        const GfxContextScope scope;
        if (GfxOpenGLESContext::getContext() == EGL_NO_CONTEXT)
            return false;
        return gfxIsSoftwareRendererName(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }();
    return software;
}
