#pragma once
// The one off-screen OpenGL ES 2.0 context of the process and the lock that serialises GPU batches.
#include <EGL/egl.h>

#include <mutex>

/** Owner of the process's EGL display, 1 x 1 pbuffer surface and OpenGL ES 2 context.

    Every engine call that issues GL calls begins with makeCurrent; only some end with release, so
    the nesting count grows during a batch of work and the batch ends with releaseAll, which drops
    the count to 0 and unbinds the context from the calling thread. makeCurrent always binds, so
    the next batch may run on another thread.

    The instance and its count are not locked: a caller that may run GPU work while another thread
    can holds gpuRenderLock over the whole batch, calls releaseAll, and only then unlocks.
    The instance lives until the process ends. */
class GfxOpenGLESContext
{
public:
    /** The single instance, created (with nothing set up yet) on the first call. */
    static GfxOpenGLESContext& getInstance();

    /** Sets up EGL on first use: display, an exactly 8/8/8/8 RGBA ES2 pbuffer configuration, the
        1 x 1 surface and the context, bound to the calling thread, swap interval 0. Returns the
        context, or EGL_NO_CONTEXT when the set-up reported an error; once a context has been made
        it is returned again without a new set-up. */
    static EGLContext ensureCreated();

    /** Raises the nesting count, sets the context up if needed and binds it to the calling thread
        (also when it is already bound here). */
    static void makeCurrent();

    /** Lowers the nesting count; at 0 or below, unbinds the context from the calling thread. */
    static void release();

    /** Ends a batch: when the count is not 0, sets it to 0 and unbinds the context from the calling
        thread; with a count of 0 nothing happens. */
    static void releaseAll();

    /** The current nesting count (may be negative after unmatched release calls). */
    static int getNestingCount();

    static EGLDisplay getDisplay();
    static EGLSurface getSurface();
    static EGLContext getContext();

    virtual ~GfxOpenGLESContext();

private:
    GfxOpenGLESContext() = default;
    EGLContext setUp();
    void unbind();

    EGLContext context = EGL_NO_CONTEXT;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    int nestingCount = 0;
};

/** The process-wide recursive lock under which a caller does a whole batch of GPU work: the thread
    that holds it may take it again. Every pass that touches the GL context holds it. */
extern std::recursive_mutex gpuRenderLock;

/** Reads and drops the current GL error, so that a stale one does not linger after uploads. */
void clearGLError();
