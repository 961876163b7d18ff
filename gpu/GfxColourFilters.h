#pragma once
// Single-purpose filters: RGB and CIE Lab conversions, a contrast stretch, a 3 x 3 convolution,
// saturation/contrast/gamma and a motion blur along an angle.
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxTwoPassFilter.h"

/** Copies every texel unchanged. */
class GfxColorConversion : public GfxFilter
{
public:
    GfxColorConversion() { useProgramCache = true; }
    const char* getClassName() const override { return "GfxColorConversion"; }
    bool initialise() override;
};

/** sRGB (D65) to CIE L*a*b*, stored in the bytes as R = L* x 2.55, G = a* + 128, B = b* + 128
    (rounded, clamped to 0..255); alpha kept. */
class GfxRGBToLabColorConversion : public GfxFilter
{
public:
    GfxRGBToLabColorConversion() { useProgramCache = true; }
    const char* getClassName() const override { return "GfxRGBToLabColorConversion"; }
    bool initialise() override;
};

/** The inverse of GfxRGBToLabColorConversion: L*a*b* bytes back to sRGB, clamped; alpha kept. */
class GfxLabToRGBColorConversion : public GfxFilter
{
public:
    GfxLabToRGBColorConversion() { useProgramCache = true; }
    const char* getClassName() const override { return "GfxLabToRGBColorConversion"; }
    bool initialise() override;
};

/** rgb' = (rgb - 0.5) x contrast + 0.5, alpha kept; the contrast starts at 2. */
class GfxContrastFilter : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxContrastFilter"; }
    bool initialise() override;

    /** Sets "contrast" at once. */
    void setContrast(float value);
    float getContrast() const noexcept { return contrast; }

private:
    int contrastUniform = -1;
    float contrast = 2.0f;
};

/** The nine taps around each texel weighted by a kernel, every channel alike. */
class Gfx3x3ConvolutionFilter : public Gfx3x3TextureSamplingFilter
{
public:
    Gfx3x3ConvolutionFilter();
    const char* getClassName() const override { return "Gfx3x3ConvolutionFilter"; }

    /** The convolution shader; the kernel becomes the identity (stored, not yet sent). */
    bool initialise() override;

    /** Nine weights for top-left, top, top-right, left, centre, right, bottom-left, bottom and
        bottom-right, sent at once. */
    void setConvolutionKernel(const float weights[9]);
    const float* getKernel() const noexcept { return kernel; }

private:
    int convolutionMatrixUniform = -1;
    float kernel[9];
};

/** Saturation, contrast and gamma as factors (1 leaves the picture unchanged), in that order:
    grey = dot(rgb, luminance weights); rgb = mix(grey, rgb, saturation); rgb = (rgb - 0.5) x
    contrast + 0.5; rgb = rgb ^ (1 / gamma). Alpha kept. */
class GfxSaturateContrastGamma : public GfxTextureSamplingFilter
{
public:
    GfxSaturateContrastGamma() { useProgramCache = true; }
    const char* getClassName() const override { return "GfxSaturateContrastGamma"; }
    bool initialise() override;

    virtual void setLuminanceWeights(float w0, float w1, float w2);
    /** Stages "saturateAmount" = value. */
    virtual void setSaturation(float value);
    /** Stages "contrastAmount" = value + 1. */
    virtual void setContrast(float value);
    /** Stages "gammaAmount" = value + 1. */
    virtual void setGamma(float value);

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    const float* getLuminanceWeights() const noexcept { return luminanceWeights; }

private:
    int saturateAmountUniform = -1;
    int contrastAmountUniform = -1;
    int gammaAmountUniform = -1;
    int conversionMatrixUniform = -1;
    float luminanceWeights[3] = {0.2125f, 0.7154f, 0.0721f};
};

/** Averages one-texel steps along the angle over +-length / 2, in both passes (so the reach is the
    length), repeatCount times per frame. */
class GfxMotionBlur : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxMotionBlur"; }

    /** Builds both passes for the length; angle 0, one repeat. */
    virtual bool initWithLength(float length);
    /** Stages "cosa" = cos(-a), "sina" = sin(-a) and "angle" = -a in both programs. */
    virtual void setAngle(float a);
    virtual void setRepeatCount(int count) { repeatCount = count; }

    /** Both programs step (1 / width, 1 / height), turned by the angle. */
    void setupForSize(GfxSize size) override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    /** The fragment text for a length ("HARD_CODED_LENGTH" written with two decimals). */
    static juce::String fragmentShaderFor(float length);

    float getAngle() const noexcept { return angle; }
    int getRepeatCount() const noexcept { return repeatCount; }

private:
    int angleUniform = -1;
    int secondAngleUniform = -1;
    float angle = 0.0f;
    int repeatCount = 1;
};
