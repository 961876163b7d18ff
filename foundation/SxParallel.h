#pragma once
// Splitting whole-image work into bands that run on all cores.
#include <algorithm>
#include <functional>

/** Runs body(begin, end) over [0, count) cut into contiguous bands and returns when every band is
    done. The calling thread works on bands too; the others run on a process-wide pool of worker
    threads (one per further processor, started on first use and joined at exit).

    Bands hold at least minPerBand items (small jobs stay on the calling thread) and, except the
    last, a multiple of alignment items. body must only write what its band owns; the result is then
    the same as one serial call body(0, count). Calls from inside a band run serially. Any thread
    may call this, several at a time. When a band throws, the others still run to their end and the
    call then rethrows the first exception.
*/
void sxParallelBands(int count, int minPerBand, const std::function<void(int, int)>& body, int alignment = 1);

/** sxParallelBands for `processors` processors instead of getCachedNumCpus(); the pool starts with
    the first call's count less one. Needs nothing but the standard library: the build-time tools,
    which link no framework, run their bands on it too. */
void sxParallelBandsOn(int processors, int count, int minPerBand, const std::function<void(int, int)>& body,
                       int alignment = 1);

/** Rows per band that make a band worth a thread on an image of this width: about a quarter
    million pixels. */
inline int sxMinRowsPerBand(int width) noexcept
{
    return std::max(1, (1 << 18) / std::max(1, width));
}
