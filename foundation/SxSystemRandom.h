#pragma once
// The process-wide system random generator as the foundation draws from it.

/** The next float of the framework's process-wide system random generator, 0 <= v < 1.
    Shares its sequence with every other user of juce::Random::getSystemRandom. Like that generator,
    meant for one thread at a time. */
float nextSystemRandomFloat() noexcept;
