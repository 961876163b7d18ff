#pragma once
// Lets a test see how much memory a reader asked for: a forged size in a small file must not
// turn into a large allocation, even when the reader then fails cleanly.
#include <cstddef>

/** Records the largest single heap allocation made by any thread while the probe exists. Works in
    AddressSanitizer builds (the test build); elsewhere isAvailable() is false and largest() is 0.
    Use one probe at a time. */
class LargestAllocationProbe
{
public:
    LargestAllocationProbe();
    ~LargestAllocationProbe();
    LargestAllocationProbe(const LargestAllocationProbe&) = delete;
    LargestAllocationProbe& operator=(const LargestAllocationProbe&) = delete;

    /** The largest allocation in bytes since the probe was made. */
    size_t largest() const;

    static bool isAvailable();
};
