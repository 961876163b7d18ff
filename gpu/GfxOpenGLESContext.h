#pragma once
// The one off-screen OpenGL ES 2.0 context of the process and the lock that serialises GPU batches.
#include <EGL/egl.h>

#include <mutex>

/** Owner of the process's EGL display, 1 x 1 pbuffer surface and OpenGL ES 2 context.

    Every engine call that issues GL calls holds a GfxContextScope (makeCurrent on entry, release
    on exit), so the nesting count ends where it started; the outermost scope of a batch unbinds the
    context from the calling thread, so the next batch may run on another thread. releaseAll is
    the safety net for a batch left unbalanced (a test, an exception).

    The instance and its count are not locked: a caller that may run GPU work while another thread
    can holds gpuRenderLock over the whole batch. The instance lives until the process ends.

    Lock order: gpuRenderLock is always the innermost lock. GPU code never takes the framework's
    message-thread lock (juce::MessageManagerLock) nor waits for the message thread while it holds
    gpuRenderLock; a render thread hands its results to the message thread by posting a message.
    The message thread may take gpuRenderLock (a preview render), but then must not wait for a
    thread that holds gpuRenderLock and wants the message thread. */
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
        unless it is already bound here. Prefer GfxContextScope. */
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

/** makeCurrent for the life of the scope and release at its end: the one way engine code makes the
    context current. */
class GfxContextScope
{
public:
    GfxContextScope() { GfxOpenGLESContext::makeCurrent(); }
    ~GfxContextScope() { GfxOpenGLESContext::release(); }
    GfxContextScope(const GfxContextScope&) = delete;
    GfxContextScope& operator=(const GfxContextScope&) = delete;
};

/** The process-wide recursive lock under which a caller does a whole batch of GPU work: the thread
    that holds it may take it again. Every pass that touches the GL context holds it. */
extern std::recursive_mutex gpuRenderLock;

/** Reads and drops the current GL error, so that a stale one does not linger after uploads. */
void clearGLError();
