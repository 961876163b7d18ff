#pragma once
// The lock an image operation holds while it drives the GPU.
#include "gpu/GfxOpenGLESContext.h"

/** Held by a GPU image operation for its whole run: it takes gpuRenderLock (recursive, so a caller
    that already holds it for its batch may call the operation), and when the operation was not
    called inside a batch (the context's nesting count was 0 on entry) it ends the batch on exit
    with releaseAll, so the context is unbound again before another thread may take the lock. */
class GfxOperationBatch
{
public:
    GfxOperationBatch() : lock(gpuRenderLock), outermost(GfxOpenGLESContext::getNestingCount() == 0) {}

    ~GfxOperationBatch()
    {
        if (outermost)
            GfxOpenGLESContext::releaseAll();
    }

    GfxOperationBatch(const GfxOperationBatch&) = delete;
    GfxOperationBatch& operator=(const GfxOperationBatch&) = delete;

private:
    std::lock_guard<std::recursive_mutex> lock;
    const bool outermost;
};
