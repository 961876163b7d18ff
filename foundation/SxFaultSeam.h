#pragma once
// Named render steps where a test can make the step fail as it would for real: out of memory, a GL
// failure. Only tests set the hook; nothing in the program does, and without it each point is one
// load of a null pointer.

/** Called with the step's name at each point; it may throw what the step would throw. */
using SxFaultHook = void (*)(const char* step);

/** For tests of the failure paths: installs the hook (nullptr removes it). Set it while no render
    runs; the points may be reached on any thread. */
void sxSetFaultHook(SxFaultHook hook) noexcept;

/** A point in a render step: calls the hook, if a test set one. */
void sxFaultPoint(const char* step);
