#pragma once
// Separable box blurs on the GPU and the Gaussian approximation built from them.
#include "gpu/GfxFilterGroup.h"
#include "gpu/GfxTwoPassFilter.h"

/** A box blur of a given radius whose shader text is generated for that radius: each pass takes
    the centre and 2n texels on each side (n tap pairs placed halfway between texels, so linear
    filtering fetches two texels per tap), the outermost pair weighted to make a box of radius
    min(radius, 12) texels along the pass direction; the spread stretches the tap positions. Pass
    one runs vertically, pass two horizontally; the two passes repeat `passes` times, each further
    run reading the previous run's result.

    Plain variant: every channel alike. De-multiplying variant: colours are weighted by alpha and
    the centre's alpha is kept (for premultiplied pictures). setRadius, setSpread and setPasses only
    store; a new radius or spread takes effect at the next setup. Runs on the thread holding the
    GPU context. */
class GfxBoxBlur : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxBoxBlur"; }

    /** Stores the four values, builds both texts and initialises both passes with them. */
    virtual bool setup(float newRadius, float newSpread, int newPasses, bool newDeMultiply);

    /** The generated texts for the stored radius, spread and variant. */
    virtual juce::String vertexShaderText() const;
    virtual juce::String fragmentShaderText() const;

    virtual void setRadius(float value) { radius = value; }
    virtual void setSpread(float value) { spread = value; }
    virtual void setPasses(int value) { passes = value; }

    /** The two passes, repeated (at least once). */
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    float getRadius() const noexcept { return radius; }
    float getSpread() const noexcept { return spread; }
    int getPasses() const noexcept { return passes; }
    bool isDeMultiplying() const noexcept { return deMultiply; }

protected:
    float radius = 0.0f;
    float spread = 1.0f;
    int passes = 1;
    bool deMultiply = false;
};

/** Three taps per pass: the centre (weight 0.2) and one on each side (0.4 each) at blurSize texel
    steps. "blurSize" is staged in both passes. */
class GfxFractionalBoxBlurFilter : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxFractionalBoxBlurFilter"; }

    /** Initialises both passes with the plain or de-multiplying shader, then setBlurSize(1). */
    virtual bool setup(bool newDeMultiply);
    virtual void setBlurSize(float value);
    virtual void setPasses(int value) { passes = value; }

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    float getBlurSize() const noexcept { return blurSize; }
    int getPasses() const noexcept { return passes; }
    bool isDeMultiplying() const noexcept { return deMultiply; }

protected:
    int blurSizeUniform = -1;
    int secondBlurSizeUniform = -1;
    int passes = 1;
    float blurSize = 1.0f;
    bool deMultiply = false;
};

/** The centre (weight 0.5) and four taps (weight 1) at +-1.5 and +-3.5 texel steps times
    "blurSpread", divided by 4.5: a box of radius 4 at spread 1. Base of the 8- and 12-tap blurs. */
class GfxBox4BlurFilter : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxBox4BlurFilter"; }

    /** Initialises both passes with this class's plain or de-multiplying shader, then
        setBlurSpread(1). */
    virtual bool setup(bool newDeMultiply);
    virtual void setBlurSpread(float value);
    virtual void setPasses(int value) { passes = value; }

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    float getBlurSpread() const noexcept { return blurSpread; }
    int getPasses() const noexcept { return passes; }
    bool isDeMultiplying() const noexcept { return deMultiply; }

protected:
    /** Both passes from the given tap offsets (in texel steps), scaled by the spread or not. */
    bool setupWithTaps(bool newDeMultiply, const float* offsets, int count, bool scaledBySpread);

    int blurSpreadUniform = -1;
    int secondBlurSpreadUniform = -1;
    int passes = 1;
    float blurSpread = 1.0f;
    bool deMultiply = false;
};

/** Eight taps at +-1.5, 3.5, 5.5, 7.5 texel steps times "blurSpread", divided by 8.5. */
class GfxBox8BlurFilter : public GfxBox4BlurFilter
{
public:
    const char* getClassName() const override { return "GfxBox8BlurFilter"; }
    bool setup(bool newDeMultiply) override;
};

/** Twelve taps at +-1.5 ... 11.5 texel steps (the spread is not applied), divided by 12.5. */
class GfxBox12BlurFilter : public GfxBox4BlurFilter
{
public:
    const char* getClassName() const override { return "GfxBox12BlurFilter"; }
    bool setup(bool newDeMultiply) override;
};

/** A Gaussian of a given sigma approximated by one or two box stages, chosen by r = sigma / 2:
    - r <= 1.5: one GfxFractionalBoxBlurFilter of blur size r, run `passes` times;
    - r <= 12: one GfxBoxBlur of radius r, spread 1, `passes` times (its program is its own unless
      the group has a cacheKeyPrefix);
    - r <= 87.5: two GfxBox8BlurFilter stages, `passes` times each, the first at spread r / 10;
    - beyond: a GfxBox8BlurFilter at spread r * 0.07 run 4 times, then a GfxBox12BlurFilter run 3
      times (the caller's passes are not used).

    The group owns its stages; setSigma may be called again and rebuilds them. Use it like one
    filter (attach it to a source, attach targets to it). Runs on the thread holding the GPU
    context. */
class GfxGaussianBlur : public GfxFilterGroup
{
public:
    const char* getClassName() const override { return "GfxGaussianBlur"; }

    /** Creates the group's texture when needed, stores the de-multiply flag, then buildStages. */
    virtual bool setSigma(float sigma, int passes, bool newDeMultiply);

    /** Replaces every stage by those the selection above gives for sigma; false when a stage's
        program did not link. */
    virtual bool buildStages(float sigma, int passes);

    float getRadius() const noexcept { return radius; }

    /** How far, in pixels, the stages setSigma(sigma, passes, ...) builds reach from a pixel
        (taps plus one pixel of linear filtering per run): the margin a tiled run needs. */
    static int reachFor(float sigma, int passes) noexcept;

protected:
    float radius = 0.0f;
    bool deMultiply = false;
};
