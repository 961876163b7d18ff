#pragma once
// What the benchmarks of components share: the framework's message manager and desktop.
#include <juce_gui_basics/juce_gui_basics.h>

namespace gui_bench
{
/** Makes the framework's message manager and desktop once. Never shut down: at exit the
    framework's own statics may already be gone. */
inline void ensureFramework()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
}
} // namespace gui_bench
