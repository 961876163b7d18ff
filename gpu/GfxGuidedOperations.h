#pragma once
// Tiled operations that give their shader a second picture beside each tile: smoothing along a
// stroke-direction field, and roughening a mask's edges with noise maps.
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

// As the operations of GfxFilterOperations.h: in place, gpuRenderLock taken and the nesting count
// left as found, an empty picture left alone, failures returned with the picture unchanged. The
// second pictures are read at each pixel's own place; tiles agree with one piece.

/** Smooths along the stroke-direction field (as computeTensorAngles writes it, any size; it is
    stretched over the picture): every pass averages, with Gaussian weights of sigma steps, the
    colours along the field's streamline both ways for int(length) steps (1 to 256) of `scale`
    pixels, the steps starting at a random fraction that the seed and pass choose so that long
    steps do not band. An empty field fails. */
juce::Result smoothAlongTensorsOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors, float length,
                                     float sigma, float scale, float seed, int passes);

/** Blurs the mask (Gaussian of sigma) and roughens it with the noise map (read at each pixel's own
    place; it must cover the mask): without variant the noise pushes values up or down where the
    blurred mask is between 0 and 1 (its edges), with a fine seeded grain; with variant the noise
    map's slope moves where each pixel reads the blurred mask, up to about 6 pixels, so the edges
    wobble. Inside and outside stay 255 and 0. */
juce::Result roughenWithNoiseMapOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& noiseMap, float seed, float sigma,
                                      bool variant);

/** Two stages: the first as roughenWithNoiseMapOnGpu without variant, with sigma1 and noise map 1;
    then a blur of sigma2 and a threshold of the result pushed by noise map 2, which leaves crisp
    ragged edges. */
juce::Result roughenWithTwoNoiseMapsOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& noiseMap1,
                                          const SxImageAlphaByte& noiseMap2, float seed, float sigma1, float sigma2);

/** The loop bound written into the smoothing shader: the integer part of length, 1 below 2 (and
    for lengths that are not numbers), at most 256 ("7" for 7.9). */
juce::String tensorSmoothingLoopBound(float length);

/** The tile margin of smoothAlongTensorsOnGpu: int(length x scale), or more when the passes reach
    further (each reaches (bound + 0.5) x scale pixels plus linear filtering). */
int tensorSmoothingMargin(float length, float scale, int passes);
