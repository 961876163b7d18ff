#pragma once
// Smoothing along the local structure of a picture, so strokes and edges are followed rather than
// blurred across: CImg's anisotropic blur driven by the picture's own diffusion tensors, and an
// explicit tensor diffusion on 16-bit values. (The streamline averaging is in
// SxTensorStreamlines.h.)
//
// s below is max(width, height) / 1024 of the picture being smoothed. The own-tensor fields are
// computed on a copy fitted into 1000 x 1000 (plus one), their components multiplied by s, and
// brought back to full size by nearest neighbour.
//
// All in place; pure functions; any thread, one call per image at a time. A CImg failure (memory
// it cannot have) leaves the picture as it was.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxCImgBridge.h"

/** CImg's blur_anisotropic of the mask along its own tensors (gradient blur alpha, tensor blur
    sigma + 1): one call with amplitude 30, dl 1.1, da 75, precision 1.1, then passes - 1 calls with
    amplitude 30, dl 2.0, da 135, precision 0.65 (nearest interpolation, fast approximation). At
    least one call is made whatever passes is. */
void smoothMaskAlongOwnTensors(SxImageAlphaByte& mask, float sigma, float alpha, int passes);

/** The same on red, green and blue with the tensors of the three planes: max(passes, 1) calls with
    amplitude 60, dl 0.8, da 30, precision 1.1. Alpha stays. */
void smoothRgbaAlongOwnTensors(SxImageRgbaBytes& image, float sigma, float alpha, int passes);

/** Preset strengths: with clean, the mask is first median-filtered (radius int(s)) and
    photocopy-filtered (radius s * cleanScale, sharpness 1, white share 0.2). Then anisotropic
    blurs (amplitude 30, dl 2.0) with da and precision (70, 1.1) for strength 2, (95, 1.1) for
    strength 1, (130, 0.65) otherwise: the first along tensors of a reduced copy (scaled by s) when
    the mask is wider than 1001 pixels, else of the full mask (not scaled); each further pass along
    the full-size tensors of the current result. Gradient blur 0, tensor blur sigma + 1. */
void smoothMaskAlongTensorsPreset(SxImageAlphaByte& mask, float sigma, float cleanScale, bool clean, int strength,
                                  int passes);

/** Median (radius int((s + 1) / 2)), a Deriche blur of s * 0.3 and a strong inverse-diffusion
    sharpening (amplitude 4000), then an anisotropic blur (amplitude 30, dl 0.8, da 30, precision
    1.1) along the tensors of the sharpened copy; with equalize, the histogram is equalised over the
    result's own range (256 levels) and stretched to 0..255. The float is not used. */
void sharpenAndSmoothMaskAlongTensors(SxImageAlphaByte& mask, float sigma, float unused, bool equalize);

/** Explicit diffusion along a tensor field on 16-bit values (v * 256 + 255): int(amount * 12 * s)
    + 1 sweeps (none when that count is below 0, and none for an amount that is not a number or
    would ask for a million sweeps or more), each visiting the pixels in reading order and
    updating in place, u += 0.3 * (2 Gxy Ixy + Gxx Ixx + Gyy Iyy) with the second differences of u
    (edges repeated), truncated and clamped to 0..65535; the high bytes go back into the mask.
    A constant mask stays as it is. Without a field, the mask's own is used: CImg's tensors
    (gradient blur 1.1, tensor blur 1.1) of a copy fitted into 700 x 700 (plus one), multiplied by
    width / work width. A field of another size is resized (nearest) to the mask; one with fewer
    than three channels leaves the mask as it was. The int is not used. The sweeps run as a
    wavefront over the cores with the same bytes as one thread. */
void diffuseMaskAlongTensors(SxImageAlphaByte& mask, float amount, int unused, const SxCImgFloat* field);

/** diffuseMaskAlongTensors on red, then green, then blue, all along the full-size tensors of the
    grey (R + G + B) / 3 (computeDiffusionTensors). Alpha stays. */
void diffuseRgbaAlongTensors(SxImageRgbaBytes& image, float amount, int unused);
