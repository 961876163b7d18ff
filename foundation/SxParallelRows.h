#pragma once
// Splitting row-independent image work across the processors.
#include "foundation/SxUtilities.h"

#include <algorithm>
#include <thread>
#include <vector>

/** Calls fn(firstRow, endRow) over bands that together cover rows 0..rows-1, each band on its own
    thread when the work is large enough to pay for the threads, else once on the calling thread.

    Use it only where every output row depends on nothing but the inputs, so that the result is the
    same bytes whatever the split. workPerRow is a rough count of pixel operations per row. fn must
    not throw. Returns when every band is done.
*/
template <typename Fn>
void sxParallelRows(int rows, long long workPerRow, Fn&& fn)
{
    constexpr long long minimumWorkPerThread = 1 << 17;
    if (rows <= 0)
        return;
    const long long totalWork = (long long) rows * std::max(1LL, workPerRow);
    int threads = std::min(getCachedNumCpus(), rows);
    threads = int(std::min<long long>(threads, totalWork / minimumWorkPerThread));
    if (threads <= 1)
    {
        fn(0, rows);
        return;
    }

    std::vector<std::thread> workers;
    workers.reserve(size_t(threads - 1));
    const auto bandStart = [rows, threads](int band) { return int((long long) rows * band / threads); };
    for (int band = 1; band < threads; ++band)
        workers.emplace_back([&fn, start = bandStart(band), end = bandStart(band + 1)] { fn(start, end); });
    fn(0, bandStart(1));
    for (auto& w : workers)
        w.join();
}
