#pragma once
// Seven-octave gradient noise evaluated on the GPU over a whole picture, tile by tile: written into
// a mask, or laid over a colour picture at a strength.
#include <GLES2/gl2.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

class SxImageAlphaByte;
class SxImageRgbaBytes;

// The noise at a pixel depends only on its place in the whole picture (relative to the picture's
// longer side), scale, roughness and seed: equal arguments give equal pictures, and tiles agree
// with one piece. Larger scales give larger features. As the operations of GfxFilterOperations.h:
// gpuRenderLock taken, the nesting count left as found, an empty picture left alone, failures
// returned with the picture unchanged.

/** Every value of the mask becomes noise, 0..255 around 128. */
juce::Result generateFractalNoiseOnGpu(SxImageAlphaByte& image, float scale, float roughness, float seed);

/** Adds (noise - 0.5) x strength to red, green and blue; alpha stays. */
juce::Result applyFractalNoiseOnGpu(SxImageRgbaBytes& image, float scale, float strength, float roughness, float seed);

/** Multiplies red, green and blue by 1 + (noise - 0.5) x 2 x strength; alpha stays. */
juce::Result applyFractalNoiseAltOnGpu(SxImageRgbaBytes& image, float scale, float strength, float roughness,
                                       float seed);

/** The octave weights: p = roughness x 0.3 + 0.55, w1 = 0.5, each next one p times the last,
    divided by their sum. */
std::array<float, 7> fractalNoiseOctaveWeights(float roughness);

/** The tile margin, (scale + scale) x max(width, height) / 1024, kept within 0..64 (the noise reads
    no neighbours, so a huge scale must not make tiling impossible). */
int fractalNoiseMargin(float scale, int width, int height);

/** The permutation of 0..255 of improved gradient noise (151, 160, 137, ...). */
const std::array<uint8_t, 256>& noisePermutation();

/** The sixteen gradient directions (x, y, z), each component -1, 0 or 1. */
const std::array<std::array<int, 3>, 16>& noiseGradients();

/** The 256 x 256 texels of the permutation texture, row i then column j, four bytes each in GL
    order: a = P[(P[i] + j) mod 256], g = G[a mod 16]; red, green, blue = (g + 1) x 64, alpha = a. */
std::vector<uint8_t> buildNoisePermutationTexels();

/** The process-wide permutation texture (nearest filtering, the default repeat wrap), made on first
    use and kept for the life of the process. The caller holds the context and gpuRenderLock. */
GLuint gfxNoisePermutationTexture();
