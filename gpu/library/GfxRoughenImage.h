#pragma once
// The value-noise masks that roughen watercolour edges: four octaves of hashed-lattice noise,
// filled on the CPU by a worker thread and the caller, half the rows each.
#include <juce_core/juce_core.h>

class SxImageAlphaByte;

// The noise is the coarse grain of imaging/SxGrain.h: seeded, scale 5, period 20, 4 octaves,
// persistence 0.75 (lattice periods 4, 7, 13, 25; frequencies 0.2, 0.35, 0.65, 1.25; weights 1,
// 0.75, 0.5625, 0.421875 over their sum 2.734375), summed in 16 bits and divided by 257.

/** Fills every value of the mask with noise of lattice cell (size / 15) x scale pixels at
    frequency 1: the top half of the rows on a worker thread, the rest on the caller's, as one
    continuous field (the same bytes as generateRoughenRows over the whole mask). The worker is
    always joined before the call returns. A non-positive (or not finite) size or scale, or an
    empty mask, leaves the mask unchanged. */
void generateRoughenImage(SxImageAlphaByte& mask, float size, float scale, int seed);

/** Fills the view's rows: view pixel (x, y) takes the field's value at (x + columnOffset,
    y + rowOffset). Rows and columns of any count; under a lattice step of one pixel every pixel
    reads the corners of its own cell. Nothing happens for the sizes and scales that
    generateRoughenImage refuses. */
void generateRoughenRows(SxImageAlphaByte& view, float size, float scale, int seed, float columnOffset,
                         float rowOffset);

/** The worker of generateRoughenImage: fills a view (not owned) with its settings when run. */
class GenerateRoughenImageThread : public juce::Thread
{
public:
    GenerateRoughenImageThread(SxImageAlphaByte& view, float size, float scale, int seed, float columnOffset,
                               float rowOffset);
    ~GenerateRoughenImageThread() override;

    void run() override;

private:
    SxImageAlphaByte& view;
    const float size;
    const float scale;
    const int seed;
    const float columnOffset;
    const float rowOffset;
};
