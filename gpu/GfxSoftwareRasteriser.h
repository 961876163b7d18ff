#pragma once
// Whether the GL context draws on the processor: where it does, work that the processor does
// faster by itself runs there instead.

/** True when the process's GL context is a software rasteriser (Mesa's llvmpipe or softpipe,
    SwiftShader), or when TAMSOR_SOFTWARE_GPU is set to 1 in the environment; false for a real GPU
    (or TAMSOR_SOFTWARE_GPU=0). Asked of the context once, under gpuRenderLock; a context that cannot
    be made counts as software. Any thread. */
bool gpuIsSoftwareRasteriser();
