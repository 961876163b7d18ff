#pragma once
// The shared random value of the image processing.

/** The next float of the process-wide system generator, 0 <= v < 1, which nothing seeds: the same
    sequence as the foundation's draws (nextSystemRandomFloat). One thread at a time. */
float systemRandomFloat() noexcept;
