#pragma once
// The lock an image operation holds while it drives the GPU.
#include "gpu/GfxOpenGLESContext.h"

/** Held by a GPU image operation for its whole run: it takes gpuRenderLock (recursive, so a caller
    that already holds it for its batch may call the operation) and makes the context current for
    the run; when the operation was not called inside a batch, the context is unbound again on exit,
    before another thread may take the lock. */
class GfxOperationBatch
{
public:
    GfxOperationBatch() : lock(gpuRenderLock) {}

    GfxOperationBatch(const GfxOperationBatch&) = delete;
    GfxOperationBatch& operator=(const GfxOperationBatch&) = delete;

private:
    std::lock_guard<std::recursive_mutex> lock; // declared first: taken before, released after the scope
    GfxContextScope context;
};
