#pragma once
// The shared random value of the image processing.

/** The next float of the framework's process-wide system random generator, 0 <= v < 1. The same
    sequence as the foundation's draws (nextSystemRandomFloat). One thread at a time. */
float systemRandomFloat() noexcept;
