#pragma once
// The process-wide random generator for values that need not repeat.
#include <cstdint>

/** The next float of the process-wide "system" generator, 0 <= v < 1. Seeded from the clock when
    first used and never by an effect, so its values differ from run to run. It is the process's
    own generator rather than the framework's system one, which cannot be set back: a replay of
    recorded settings continues it from where it stood when the recorded picture was rendered.
    Meant for one thread at a time. */
float nextSystemRandomFloat() noexcept;

/** Where the system sequence stands: the state the next draw continues from. */
int64_t systemRandomState() noexcept;

/** Continues the system sequence from a state that systemRandomState gave. */
void restoreSystemRandomState(int64_t state) noexcept;
