#pragma once
// The X server of tests and benchmarks runs without a window manager; windows of the framework need
// some of the atoms one would have made.

namespace test_support
{
/** Makes the X atoms a window manager would have made; call before the first window opens. Nothing
    without a display. */
void ensureWindowManagerAtoms();
} // namespace test_support
