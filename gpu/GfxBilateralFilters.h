#pragma once
// Edge-preserving smoothing: each output colour is an average of its neighbours weighted both by
// distance and by how close their colour is to the centre's.
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxTwoPassFilter.h"

/** Separable bilateral smoothing: a vertical and a horizontal pass of taps -radius .. +radius (at
    most 64) spaced blurMultiply texels apart. Weight per channel: exp(-i^2 / (2 x 18^2)) /
    (2 pi 18^2) x exp(-(centre - sample)^2 / range_sigma^2). Output alpha is 1. */
class GfxBilateralFilter : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxBilateralFilter"; }

    /** Both passes; radius 5, blur multiply 1. The range sigma must be set before rendering. */
    bool initialise() override;

    /** Stores int(radius) and sets "radius" to that whole value in both programs. */
    void setRadius(float value);
    /** Sets "range_sigma" = sigma x 0.09 + 0.005 in both programs. */
    void setRangeSigma(float sigma);
    void setBlurMultiply(float factor);

    int getRadius() const noexcept { return radius; }
    float getRangeSigma() const noexcept { return rangeSigma; }
    float getBlurMultiply() const noexcept { return blurMultiply; }

    /** How far one frame reaches, in pixels, for the current settings. */
    int getReach() const noexcept;

private:
    void setInBoth(const char* name, float value);

    int radius = 0;
    float rangeSigma = 0.0f;
    float blurMultiply = 1.0f;
};

/** Bilateral smoothing over a fixed 26 x 26 neighbourhood (offsets -12.5 .. 12.5 texels times the
    blur multiply) in one shader, repeated passCount times (ping-ponging between two framebuffers,
    the multi-pass base). Output alpha is 1. "radius" and "filterPass" are declared and not read. */
class GfxSinglePassBilateralFilter : public GfxMultiPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxSinglePassBilateralFilter"; }

    /** One pass; radius 5, blur multiply 1. The range sigma must be set before rendering. */
    bool initialise() override;

    /** Sets "range_sigma" = sigma x 0.09 + 0.005 at once. */
    virtual void setRangeSigma(float sigma);
    /** Stores int(radius); sets "radius" at once. */
    void setRadius(float value);
    void setBlurMultiply(float factor);

    int getRadius() const noexcept { return radius; }
    float getRangeSigma() const noexcept { return rangeSigma; }
    float getBlurMultiply() const noexcept { return blurMultiply; }

    /** How far one frame reaches over all its passes, in pixels. */
    int getReach() const noexcept;

    /** The values the shader saw in each pass of the latest frame (blur multiply, range sigma
        uniform), for the variants that change them per pass. */
    struct PassUniforms
    {
        float blurMultiply;
        float rangeSigma;
    };
    const std::vector<PassUniforms>& getPassUniforms() const noexcept { return passUniforms; }

protected:
    virtual juce::String fragmentShaderText() const;
    void beforePass(int pass) override;
    void setUniformNow(const char* name, float value);
    static float rangeSigmaUniformFor(float sigma) noexcept { return sigma * 0.09f + 0.005f; }

    int radius = 0;
    float rangeSigma = 0.0f;
    float blurMultiply = 1.0f;
    std::vector<PassUniforms> passUniforms;
};

/** The single-pass bilateral that only darkens: the range term compares alpha values (normal
    densities, spatial sigma 10), each channel becomes the smaller of the mean and the centre, and
    alpha is the centre's. */
class GfxBilateralEdgeFilter : public GfxSinglePassBilateralFilter
{
public:
    const char* getClassName() const override { return "GfxBilateralEdgeFilter"; }

protected:
    juce::String fragmentShaderText() const override;
};

/** The single-pass bilateral whose passes drawn into the second framebuffer reach 1.25 times as
    far. */
class GfxCartoonBilateralFilter : public GfxSinglePassBilateralFilter
{
public:
    const char* getClassName() const override { return "GfxCartoonBilateralFilter"; }

protected:
    void beforePass(int pass) override;
};

/** The cartoon filter whose second half of the passes works at half the blur multiply and half
    the range sigma. */
class GfxQuiddleBilateralFilter : public GfxCartoonBilateralFilter
{
public:
    const char* getClassName() const override { return "GfxQuiddleBilateralFilter"; }

protected:
    void beforePass(int pass) override;
};
