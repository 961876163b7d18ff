#pragma once
// What the stroke generators and renderers of the image library need of a brush: its three values
// and its dab. The brushes themselves (canvas/SxBrush and its kinds) live above the library.
#include "foundation/SxImageAlphaByte.h"

#include <cstdint>

class SxDabBrush
{
public:
    float size;     ///< diameter in pixels
    float softness; ///< part of the radius, from the edge in, over which the dab fades: 0 hard, 1 from the centre
    float opacity;  ///< value of the dab's solid part, 0..1

    SxDabBrush(float brushSize, float brushSoftness, float brushOpacity)
        : size(brushSize), softness(brushSoftness), opacity(brushOpacity)
    {
    }
    SxDabBrush(const SxDabBrush&) = delete;
    SxDabBrush& operator=(const SxDabBrush&) = delete;
    virtual ~SxDabBrush() = default;

    /** Builds the dab anew from the brush's values. */
    virtual void generateDab() = 0;

    /** The dab at a scale, kept by the brush until it is rebuilt or asked for another scale. Never
        null; empty (0 x 0) only when the dab could not be allocated. */
    virtual SxImageAlphaByte* getScaledDab(float scale) = 0;

    /** The value at (int(x), int(y)) of the image the last getScaledDab returned; 0 outside it. */
    virtual uint8_t getScaledDabValue(float x, float y) const = 0;

    /** A new dab (the caller holds its reference): the dab at scale 1 turned by angle radians
        (clockwise on screen, y pointing down) about its centre and sampled bilinearly into
        ceil(size) x ceil(size) pixels, 0 where the turned dab does not reach. Empty (0 x 0) for an
        impossible size or one above maxDabSize. */
    virtual SxImageAlphaByte* getRotatedDab(float angle);
};
