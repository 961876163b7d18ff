#pragma once
// Helpers shared by the filters of this folder that work through CImg; not meant for callers
// outside imaging/. CImg throws on failures (an allocation it cannot make, an argument it refuses):
// cimgGuarded turns that into false at our boundary.
#include "foundation/SxParallel.h"
#include "imaging/SxCImgBridge.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

/** Runs f and turns any exception (CImg's, or a failed allocation) into false, with a line on the
    error stream naming what failed. */
template <typename F> bool cimgGuarded(const char* what, F&& f) noexcept
{
    try
    {
        f();
        return true;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "CImg %s failed: %s\n", what, e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "CImg %s failed\n", what);
    }
    return false;
}

/** CImg's nearest-neighbour resize (interpolation 1) of a depth-1 image to sx x sy, every plane
    kept: output (x, y) takes input (x * W / sx, y * H / sy) in integers. Split over the cores; the
    same values as CImg's own resize. Throws as CImg does when the memory cannot be had. */
template <typename T> cimg_library::CImg<T> cimgResizeNearest(const cimg_library::CImg<T>& in, int sx, int sy)
{
    cimg_library::CImg<T> out(static_cast<unsigned int>(sx), static_cast<unsigned int>(sy), 1, in.spectrum());
    const auto W = static_cast<unsigned long long>(in.width()), H = static_cast<unsigned long long>(in.height());
    std::vector<int> srcX(static_cast<size_t>(sx));
    for (int x = 0; x < sx; ++x)
        srcX[static_cast<size_t>(x)] =
            static_cast<int>(static_cast<unsigned long long>(x) * W / static_cast<unsigned long long>(sx));
    const int rows = sy * in.spectrum();
    sxParallelBands(rows, sxMinRowsPerBand(sx),
                    [&](int r0, int r1)
                    {
                        for (int r = r0; r < r1; ++r)
                        {
                            const int c = r / sy, y = r % sy;
                            const int sy0 = static_cast<int>(static_cast<unsigned long long>(y) * H /
                                                             static_cast<unsigned long long>(sy));
                            const T* s = in.data(0, sy0, 0, c);
                            T* d = out.data(0, y, 0, c);
                            for (int x = 0; x < sx; ++x)
                                d[x] = s[srcX[static_cast<size_t>(x)]];
                        }
                    });
    return out;
}

/** The work size of a reduced copy: the rectangle (0, 0, w, h) fitted into limit x limit by
    SxRect::fitAspectInside, plus one on each side (at least 1 x 1). */
void cimgFittedWorkSize(int w, int h, float limit, int& workWidth, int& workHeight);

/** CImg's diffusion tensors (sharpness 0, anisotropy 1, gradient blur alpha, tensor blur
    sigma + 1) of byte planes at a work size, every component multiplied by max(w, h) / 1024 of the
    full w x h picture, brought back to w x h (nearest neighbour) when resizeBack is set. The planes
    are freed on the way. Empty on failure. */
SxCImgFloat cimgFittedTensors(cimg_library::CImg<unsigned char>& planes, int w, int h, float sigma, float alpha,
                              bool resizeBack);
