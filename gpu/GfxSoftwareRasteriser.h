#pragma once
// Whether the GL context draws on the processor: where it does, work that the processor does
// faster by itself (sprites, bump-map lighting) runs there instead.

/** True when the process's GL context is a software rasteriser (its GL_RENDERER names llvmpipe,
    softpipe, SwiftShader or "software"), or when TAMSOR_SOFTWARE_GPU is set to 1 in the environment;
    false for a real GPU (or TAMSOR_SOFTWARE_GPU=0). Asked of the context once, under gpuRenderLock;
    a context that cannot be made counts as software. Any thread. */
bool gfxIsSoftwareRasteriser();

/** Whether a GL_RENDERER text names a software rasteriser (case-insensitive); null is false. */
bool gfxIsSoftwareRendererName(const char* rendererName);
