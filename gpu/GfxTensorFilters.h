#pragma once
// The three filters of the stroke-direction field: the structure tensor of each pixel, a blur of
// the tensor field, and the direction derived from the blurred tensor.
//
// Between the filters the tensor travels as its orientation part only: the vector
// (gx^2 - gy^2, 2 gx gy) / |g| of the luminance gradient g, which points at twice the gradient's
// angle and whose length is the gradient's magnitude. Averaging these vectors is what blurring the
// structure tensor does to its dominant direction. Each of the two components is kept in 16 bits
// across two 8-bit channels (r, g: x high and low byte; b, a: y high and low byte), so soft
// shading still registers; the blur decodes before it averages.
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxTwoPassFilter.h"

/** Vertex shader of the tensor filter: "textureCoordinate0" to "textureCoordinate3" are the
    neighbours left, right, below (next row) and above (previous row), one texel away
    ("texelWidth", "texelHeight"). */
extern const char* const gfxFourNeighbourVertexShader;

/** Vertex shader of the tensor blur: "TextCoordOut0" to "TextCoordOut6" at -3 ... +3 steps of
    ("texelWidthOffset", "texelHeightOffset") * "blurSpread". */
extern const char* const gfxSevenTapVertexShader;

/** Fragment bodies (each follows gfxSwizzlePrefix). */
extern const char* const gfxGetTensorsFragmentBody;
extern const char* const gfxBlurTensorsFragmentBody;
extern const char* const gfxGetTensorsAngleFragmentBody;

/** Writes the encoded tensor of each pixel from the luminance differences of its four neighbours.
    The creator sets useProgramCache before initialise. */
class GfxGetTensors : public GfxTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxGetTensors"; }
    bool initialise() override;
};

/** Averages the tensor field over seven taps per pass, a vertical then a horizontal pass reaching
    3 * blurSpread texels each way, repeated passCount times (at least once). Taps between texels
    are interpolated after decoding, so the 16-bit values blur exactly. */
class GfxBlurTensors : public GfxTwoPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxBlurTensors"; }

    /** Both passes with the seven-tap shaders, then setBlurSpread(1). */
    bool initialise() override;

    /** Sets "blurSpread" at once in both programs. */
    virtual void setBlurSpread(float value);
    virtual void setPassCount(int count) { passCount = count; }

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    float getBlurSpread() const noexcept { return blurSpread; }
    int getPassCount() const noexcept { return passCount; }

protected:
    float blurSpread = 1.0f;
    int passCount = 1;
    int blurSpreadUniform = -1;
    int secondBlurSpreadUniform = -1;
};

/** Turns the blurred tensor into the local stroke direction: the direction along the structure
    (across the gradient). Each pixel is written so that the byte differences R - B and G - A are
    255 times the direction's cosine and sine (SxImageRgbaBytes::getDirectionAt reads them back),
    angles measured with x to the right and y down the image. The direction is never the zero
    vector: where the picture has no structure it leans to the diagonal from lower left to upper
    right, and a flat area gives exactly that diagonal. Uses the program cache. */
class GfxGetTensorsAngle : public GfxTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxGetTensorsAngle"; }
    bool initialise() override;
};
