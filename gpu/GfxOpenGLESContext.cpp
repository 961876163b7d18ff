/*
 * Sets up one EGL display, a 1 x 1 pbuffer and an OpenGL ES 2 context on first need, and counts
 * nested uses so that the context stays bound until the outermost one ends. makeCurrent goes
 * through ensureCreated to setUp while no context exists; release and releaseAll end in unbind.
 * All four values live in the single instance without a lock of their own, so callers take
 * gpuRenderLock first. Unbinding matters because EGL lets a context be current on only one thread
 * at a time.
 */
#include "gpu/GfxOpenGLESContext.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

std::recursive_mutex gpuRenderLock;

void clearGLError()
{
    glGetError();
}

GfxOpenGLESContext& GfxOpenGLESContext::getInstance()
{
    static GfxOpenGLESContext* instance = new GfxOpenGLESContext(); // never destroyed
    return *instance;
}

GfxOpenGLESContext::~GfxOpenGLESContext() = default; // never runs: the instance lives to the end

namespace
{
EGLDisplay openDisplay()
{
    // Mesa's surfaceless platform needs no X server; older EGLs fall back to the default display.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The entry point is an extension, so it is looked up at run time; a null pointer or a refused
    // display both lead to the default display.
    if (getPlatformDisplay != nullptr)
    {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

EGLConfig chooseRgba8Config(EGLDisplay display)
{
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SAMPLE_BUFFERS,
                                 EGL_DONT_CARE,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, configs, 64, &count) || count <= 0)
        return nullptr;

    // The sizes above are minimums: Mesa also offers 10/10/10/2, which would change the bytes we read.
    for (EGLint i = 0; i < count; ++i)
    {
        EGLint r = 0, g = 0, b = 0, a = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
        if (r == 8 && g == 8 && b == 8 && a == 8)
            return configs[i];
    }
    // With no exact match among the 64 configurations at most that are looked at, the first is
    // used, whose channels have at least 8 bits.
    return configs[0];
}
} // namespace

EGLContext GfxOpenGLESContext::setUp()
{
    display = openDisplay();
    EGLint major = 0, minor = 0;
    eglInitialize(display, &major, &minor);
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLConfig config = chooseRgba8Config(display);

    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface); // left from a set-up whose context was never made
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);

    // Without this attribute EGL would make a version 1 context, which has no shaders.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);

    eglMakeCurrent(display, surface, surface, context);
    if (eglGetError() != EGL_SUCCESS)
        return EGL_NO_CONTEXT;
    // The interval applies to the surface bound to the current context, so this follows
    // eglMakeCurrent.
    eglSwapInterval(display, 0);
    return context;
}

// Binds the context only when it has to make it. A failed eglCreateContext leaves the member at
// EGL_NO_CONTEXT, so the next call tries the whole set-up again.
EGLContext GfxOpenGLESContext::ensureCreated()
{
    auto& self = getInstance();
    if (self.context != EGL_NO_CONTEXT)
        return self.context;
    return self.setUp();
}

void GfxOpenGLESContext::unbind()
{
    ensureCreated();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GfxOpenGLESContext::makeCurrent()
{
    auto& self = getInstance();
    // Counted before the set-up and whatever its outcome, so that the matching release still
    // balances.
    ++self.nestingCount;
    ensureCreated();
    // Rebinding a context that is already current here would only flush its queue.
    if (eglGetCurrentContext() != self.context || self.context == EGL_NO_CONTEXT)
        eglMakeCurrent(self.display, self.surface, self.surface, self.context);
}

// Two nested scopes raise the count to 2: the inner release leaves 1 and returns with the context
// still bound, the outer one reaches 0 and unbinds.
void GfxOpenGLESContext::release()
{
    auto& self = getInstance();
    --self.nestingCount;
    if (self.nestingCount > 0)
        return;
    self.unbind();
}

void GfxOpenGLESContext::releaseAll()
{
    auto& self = getInstance();
    // Returning here also keeps unbind from creating a context merely to unbind it.
    if (self.nestingCount == 0)
        return;
    self.nestingCount = 0;
    self.unbind();
}

int GfxOpenGLESContext::getNestingCount()
{
    return getInstance().nestingCount;
}

EGLDisplay GfxOpenGLESContext::getDisplay()
{
    return getInstance().display;
}

EGLSurface GfxOpenGLESContext::getSurface()
{
    return getInstance().surface;
}

EGLContext GfxOpenGLESContext::getContext()
{
    return getInstance().context;
}
