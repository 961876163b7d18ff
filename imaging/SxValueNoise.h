#pragma once
// Hashed-lattice value noise summed over octaves, for grain, texture, crease and stroke filters.

/** The 16-bit lattice hash of the noise: a value 0..65535 from the low 16 bits of a XOR b. */
int noiseHash16(unsigned a, unsigned b);

/** Value noise over four fixed permutation tables. A plain value: copy it freely. Setters other
    than setSeed recompute the per-octave tables; the getters only read, so one record set up
    beforehand may serve several threads. */
struct SxValueNoise
{
    static constexpr int kMaxOctaves = 8;

    explicit SxValueNoise(int seed);

    /** The seed only moves the lattice; the octave tables do not depend on it. */
    void setSeed(int seed);
    /** Base period in input units (positive). */
    void setPeriod(float period);
    /** Amplitude ratio of one octave to the previous. */
    void setPersistence(float persistence);
    /** Feature size in input units (positive): the first octave's frequency is 1 / scale. */
    void setScale(float scale);
    /** Number of octaves; values above kMaxOctaves are limited to it, below 1 the getters give 0. */
    void setOctaves(int count);

    /** Octave sum of smooth lattice noise, in [0, 1]. */
    float getValue(float x, float y) const;
    /** Like getValue, but rows repeat every base period (when period / scale is a whole number
        of at least 2): the noise tiles in y. In [0, 1] on both sides of 0. */
    float getValueWrappedY(float x, float y) const;
    /** Weighted sum of folded octave values |2 (v - 0.5)|, in [0, 1]. */
    float getTurbulence(float x, float y) const;
    /** getValue at a point displaced by getValue itself: mode 1 or 5 shifts both axes, mode 2
        warps y; any other mode gives 0. */
    float getWarpedValue(float x, float y, int mode) const;
    /** One-dimensional single-octave noise of x, in [0, 1]. */
    float getValue1D(float x) const;

    /** Recomputes lattice periods, weights and frequencies from period, scale, persistence and
        the octave count. */
    void rebuildOctaves();

    float mSeed = 0.0f;
    float mPersistence = 0.5f;
    float mPeriod = 10.0f;
    float mScale = 1.0f;
    int mLatticePeriods[kMaxOctaves] = {};
    float mWeights[kMaxOctaves] = {};
    float mFrequencies[kMaxOctaves] = {};
    int mOctaveCount = 4;

private:
    int octavesInUse() const;
    float octaveValue(int octave, float x, float y, float cornerScale) const;
};

/** getValue of one noise at many points, for loops that walk rows: each octave keeps the corners
    of the lattice cell it met last, so a following point in the same cell needs no hashing. The
    values are exactly getValue's. The noise must outlive the sampler and stay unchanged while it
    is used; one sampler per thread. */
class SxValueNoiseSampler
{
public:
    explicit SxValueNoiseSampler(const SxValueNoise& noise) noexcept;

    float getValue(float x, float y) noexcept;

private:
    struct Cell
    {
        bool filled = false;
        int gx = 0, gy = 0;
        float v00 = 0.0f, v10 = 0.0f, v01 = 0.0f, v11 = 0.0f;
    };
    const SxValueNoise& noise;
    Cell cells[SxValueNoise::kMaxOctaves];
};
