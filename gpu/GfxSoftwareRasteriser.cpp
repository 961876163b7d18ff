#include "gpu/GfxSoftwareRasteriser.h"

#include "gpu/GfxOperationBatch.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

bool gfxIsSoftwareRendererName(const char* rendererName)
{
    if (rendererName == nullptr)
        return false;
    std::string name(rendererName);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"llvmpipe", "softpipe", "swiftshader", "software"})
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

namespace
{
bool askTheContext()
{
    if (const char* forced = std::getenv("TAMSOR_SOFTWARE_GPU"); forced != nullptr && forced[0] != '\0')
        return std::strcmp(forced, "0") != 0;
    const GfxOperationBatch batch;
    if (GfxOpenGLESContext::getContext() == EGL_NO_CONTEXT)
        return true;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer == nullptr || gfxIsSoftwareRendererName(renderer);
}
} // namespace

bool gfxIsSoftwareRasteriser()
{
    // No function-local static: its guard, waited on while another thread asks under gpuRenderLock,
    // would deadlock with a caller that already holds the lock. Two first callers both ask.
    static std::atomic<int> known{-1};
    int software = known.load(std::memory_order_acquire);
    if (software < 0)
    {
        software = askTheContext() ? 1 : 0;
        known.store(software, std::memory_order_release);
    }
    return software != 0;
}
