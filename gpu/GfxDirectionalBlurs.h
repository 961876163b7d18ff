#pragma once
// Blurs offered on the two-pass sampling filter beside the motion blur: a blur along an angle whose
// tap spacing is set by a spread, and a three-tap box whose size is sent at once.
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxTwoPassFilter.h"

/** Both passes average nine taps at -4 .. 4 steps of blurSpread texels along the angle, so one
    render reaches 8 x blurSpread texels each way; repeatCount renders in a row. */
class GfxDirectionalBlur : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxDirectionalBlur"; }

    /** Builds both passes; angle 0, spread 1, one repeat. */
    bool initialise() override;
    /** Stages "angle" = -a (radians) in both programs. */
    virtual void setAngle(float a);
    /** Stages "blurSpread" = value in both programs. */
    virtual void setBlurSpread(float value);
    virtual void setRepeatCount(int count) { repeatCount = count; }

    /** Both programs step one texel across and one texel down, turned by the angle. */
    void setupForSize(GfxSize size) override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    float getAngle() const noexcept { return angle; }
    float getBlurSpread() const noexcept { return blurSpread; }
    int getRepeatCount() const noexcept { return repeatCount; }

private:
    float angle = 0.0f;
    float blurSpread = 1.0f;
    int repeatCount = 1;
};

/** The fractional box blur's plain passes whose "blurSize" is sent to both programs at once
    rather than staged for the next draw. */
class GfxImmediateBlurSizeFilter : public GfxFractionalBoxBlurFilter
{
public:
    const char* getClassName() const override { return "GfxImmediateBlurSizeFilter"; }

    /** The plain (not de-multiplying) passes with blur size 1. */
    bool initialise() override;
    void setBlurSize(float value) override;
};
