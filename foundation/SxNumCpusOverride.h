#pragma once
// A test seam: the processor count that getCachedNumCpus reports, fixed for a while.

/** While it lives, getCachedNumCpus returns count (tiling rules that depend on the processor count
    can then be tested on any machine). Nests; any thread reads it. */
class SxNumCpusOverride
{
public:
    explicit SxNumCpusOverride(int count);
    ~SxNumCpusOverride();
    SxNumCpusOverride(const SxNumCpusOverride&) = delete;
    SxNumCpusOverride& operator=(const SxNumCpusOverride&) = delete;

private:
    int previous;
};
