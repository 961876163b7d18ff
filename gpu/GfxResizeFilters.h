#pragma once
// Resampling by the GPU's texture filtering, and unsharp masks built from a Gaussian blur.
#include "gpu/GfxFilter.h"
#include "gpu/GfxFilterGroup.h"

class GfxGaussianBlur;
class GfxTwoInputFilter;

/** Renders a source image (uploaded on unit 3) at the size of its output; the input only fixes
    that size. Nearest sampling when enlarging with resize type 2, linear otherwise. The source is
    read at srcOrigin + coordinate x srcSpan (defaults (0, 0) and (1, 1): the whole source), so a
    tile of the output can be drawn from a tile of the source and line up with one piece. */
class GfxResize : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxResize"; }
    bool initialise() override;

    /** The source pixels (width x height x 4 bytes, not owned; kept alive by the caller until the
        render) and the resize type. */
    virtual void setSource(const uint8_t* pixels, int width, int height, int resizeType);

    /** Which part of the source the output shows, in source texture coordinates. */
    void setSourceWindow(float originX, float originY, float spanX, float spanY);

    void setupForSize(GfxSize size) override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;
    void deleteOutputTexture() override;

    float getScale() const noexcept { return scale; }
    /** The filtering the next render uses: GL_NEAREST or GL_LINEAR. */
    GLint getSourceFiltering() const noexcept;

private:
    int srcImageTextureUniform = -1;
    GLuint sourceTexture = 0;
    const uint8_t* sourcePixels = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;
    float scale = 1.0f;
    int resizeType = 1;
    float window[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

/** Sharpens by adding back the difference between the image and a Gaussian blur of it:
    clamp(rgb + (rgb - blurred) x intensity), alpha kept. */
class GfxUnsharpMaskFilter : public GfxFilterGroup
{
public:
    const char* getClassName() const override { return "GfxUnsharpMaskFilter"; }

    /** Builds the blur (sigma, 2 passes) and the sharpening filter; a second call replaces them.
        False when a program did not link. */
    virtual bool configure(float sigma, float intensity);

    float getSigma() const noexcept { return sigma; }
    float getIntensity() const noexcept { return intensity; }
    /** How far the blur reaches, in pixels. */
    int getReach() const noexcept;

protected:
    bool build(float newSigma, const char* sharpenKey, const juce::String& fragment);

    GfxGaussianBlur* blur = nullptr;
    GfxTwoInputFilter* sharpen = nullptr;
    float sigma = 0.0f;
    float intensity = 0.0f;
};

/** The unsharp mask with its own intensity per colour channel. */
class GfxUnsharpMaskChannelFilter : public GfxUnsharpMaskFilter
{
public:
    const char* getClassName() const override { return "GfxUnsharpMaskChannelFilter"; }

    bool configure(float sigma, float intensity) override { return configure(sigma, intensity, intensity, intensity); }
    virtual bool configure(float sigma, float red, float green, float blue);
};
