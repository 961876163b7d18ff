#pragma once
// Bevel profiles: callbacks that bend a bevel ramp (0..1 along the edge of a shape) into the
// edge's final form. The base passes the ramp through; the straight profile cuts it into a hard
// edge; the two torn profiles cut it along value noise, so the edge wanders like torn paper.
#include "imaging/SxValueNoise.h"

/** A ramp value in 0..1 at pixel (x, y) in, the profiled value in 0..1 out. scale is the
    resolution factor of the picture (1 at the working size; the bevel filters pass 1). The
    profiles keep no state between calls: one object may serve several threads. */
class SxBevelCallback
{
public:
    virtual ~SxBevelCallback() = default;

    /** The value unchanged. */
    virtual float profile(float value, float x, float y, float scale) const;
};

/** 1 where the ramp is above 0 (a value that is not a number counts as above), else 0. */
class SxBevelStraight : public SxBevelCallback
{
public:
    float profile(float value, float x, float y, float scale) const override;
};

/** The torn profiles: 1 at the ramp's full height, 0 at its foot, and between them 1 where the
    ramp rises above the noise at (x / scale / (roughness * 12) + 100, same for y). The larger the
    roughness, the wider the tear's wanderings. The noise is made with seed 200; callers give it
    their own seed with noise.setSeed. */
class SxBevelZuzInside : public SxBevelCallback
{
public:
    explicit SxBevelZuzInside(float roughness = 1.0f) : roughness(roughness) {}

    /** 1 when value > noise (strictly). */
    float profile(float value, float x, float y, float scale) const override;

    SxValueNoise noise{200};
    float roughness;

protected:
    /** The noise threshold at a pixel; coordinates that are not finite (roughness or scale 0) are
        held to a finite range, so the lattice arithmetic stays defined. */
    float noiseAt(float x, float y, float scale) const;
};

/** As SxBevelZuzInside, except that a value equal to the noise gives 1 (1 when value >= noise). */
class SxBevelZuzOutside : public SxBevelZuzInside
{
public:
    using SxBevelZuzInside::SxBevelZuzInside;

    float profile(float value, float x, float y, float scale) const override;
};
