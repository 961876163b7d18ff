#pragma once
// Smoothing by averaging along the streamlines of a diffusion-tensor field: for each of a set of
// evenly spaced directions, every pixel averages the source along a short path that the field
// bends to follow the picture's strokes and edges; the result is the sum of the direction means
// divided by 360 / angleStep. Strokes stay crisp along their length and are not blurred across.
//
// Tensor fields are 3-channel float images (xx, xy, yy) as SxCImgBridge.h makes them. A field may
// be smaller or larger than the picture: pixel (x, y) reads the field at
// (trunc(x * fieldWidth / width), trunc(y * fieldHeight / height)).
//
// Pure functions on the caller's images, in place; any thread, one call per image at a time. The
// rows are split over the cores; the result does not depend on the split.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxCImgBridge.h"

/** Streamline averaging of the first three planes of a byte image, in place (further planes are
    kept).
    - amplitude: the path length is about sqrt(2 * amplitude) * lengthFactor pixels, times
      mask / 255 where a mask is given; each step moves about 1.1 pixels and stepLength is the
      length one step counts for, so a path holds about length / stepLength samples (at most
      4096, so endless lengths end).
    - angleStep: degrees between the directions, which start at (360 mod int(angleStep)) / 2;
      a step below 1 is taken as 1.
    A pixel whose path is empty (mask 0, amplitude or lengthFactor 0, a step length that is not
    positive) adds its own value for that direction, so with angleStep dividing 360 it keeps its
    value. The direction means are summed in floats and rounded once, so the sum does not drift.
    The image stays as it was when it has fewer than three planes or a depth other than 1, when the
    field is empty or has fewer than three channels, or when the mask's size is not the image's. */
void smoothAlongTensorStreamlines(SxCImgBytes& image, const SxCImgFloat& field, float amplitude, float stepLength,
                                  float angleStep, float lengthFactor, const SxImageAlphaByte* mask);

/** smoothAlongTensorStreamlines on the picture's red, green and blue; alpha kept. Without a field
    the picture's own is used: computeDiffusionTensors of its grey (R + G + B) / 3 at full size.
    An empty picture, or a failure to make the planes or the field, leaves the picture as it was. */
void smoothAlongTensorsRgba(SxImageRgbaBytes& image, float amplitude, float stepLength, float angleStep,
                            float lengthFactor, const SxCImgFloat* field, const SxImageAlphaByte* mask);
