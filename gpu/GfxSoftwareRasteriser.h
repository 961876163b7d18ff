#pragma once
// Whether the GL context draws on the processor, for callers that have a faster CPU path then.

/** True when the process's GL context is a software rasteriser: its GL_RENDERER names llvmpipe,
    softpipe or "software". Asked once (under gpuRenderLock, with the context current) and then
    remembered. False when no context can be made. Any thread. */
bool gfxIsSoftwareRasteriser();

/** Whether a GL_RENDERER text names a software rasteriser (case-insensitive); null is false. */
bool gfxIsSoftwareRendererName(const char* rendererName);
