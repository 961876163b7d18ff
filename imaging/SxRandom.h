#pragma once
// The image code's shared random generator. Effects seed it from their stored seed before they
// generate strokes, so one set of parameters always draws the same picture. Values that need not
// repeat (a new effect's random defaults and seed) come from systemRandomFloat (SystemRandom.h).
#include <juce_core/juce_core.h>

/** The one process-wide generator behind sharedRandomFloat and randomAtCoordinate. It starts with
    the seed 0. Not locked: only one thread (the render thread) may draw from it at a time. */
extern juce::Random sharedRandomGenerator;

/** Restarts the shared sequence from the seed, sign-extended to 64 bits (so -1 sets all bits), and
    marks the generator as seeded. */
void seedSharedRandom(int seed);

/** Where the shared sequence stands: the state the next sharedRandomFloat continues from. A
    generator not yet seeded is seeded from the clock first, so the state is the one really used. */
juce::int64 sharedRandomState();

/** Continues the shared sequence from a state that sharedRandomState gave, and marks the generator
    as seeded. */
void restoreSharedRandomState(juce::int64 state);

/** The next value of the shared sequence, in [0, 1). The first call of the process seeds the
    generator from the clock unless seedSharedRandom came first. */
float sharedRandomFloat();

/** A repeatable value in [0, 1) for an integer coordinate pair. Reseeds the shared generator from a
    32-bit key of the pair (zero-extended), so later sharedRandomFloat calls continue from there;
    whether the generator counts as seeded is left unchanged. */
float randomAtCoordinate(int x, int y);

/** The value randomAtCoordinate gives for the pair, from a private generator: the shared one is not
    touched, so any thread may call it. */
float coordinateRandom(int x, int y);
