#pragma once
// Smearing a picture along the flow of a diffusion-tensor field: every output pixel walks a short
// streamline through a direction field and averages the colours it passes.
#include "gpu/GfxSamplingFilters.h"

#include <cstdint>

class SxImageRgbaBytes;
class SxImageRgbaFloat;

/** The direction field of a tensor field for a rotation angle (degrees), as a new image of the
    field's size (the caller releases it). Floats 1, 2 and 3 of a tensor pixel are its xx, xy and
    yy entries; the direction is the tensor applied to the unit vector of the angle, scaled to
    length 1.1: x = int(m l 64 + 128), y = int(m h 64 + 128) clamped to 0..255 with
    l = xx cos + xy sin, h = yy sin + xy cos, m = 1.1 / sqrt(l^2 + h^2 + 0.00001), stored as A = x,
    R = y, G = B = 0. A zero tensor gives x = y = 128 (a direction of almost no length). Rows run on
    all cores. */
SxImageRgbaBytes* buildTensorDirectionImage(const SxImageRgbaFloat& tensors, float angleDegrees);

/** Walk settings shared by both filters. */
struct GfxStreamlineWalk
{
    /** The walk's step bound, sqrt(2 sigma) x length factor, at least 1 and at most 256 (a
        negative or non-finite sigma counts as 0). */
    static float boundFor(float sigma, float lengthFactor);

    /** The bound as the GLSL float literal written into the shader ("4.0"). */
    static juce::String boundText(float sigma, float lengthFactor);

    /** How far, in pixels, a walk of this bound reaches: every step moves at most 2.83 pixels (the
        longest direction the bytes hold), plus linear filtering. */
    static int reachFor(float sigma, float lengthFactor);
};

/** The multi-pass streamline filter. Its input is the picture it adds to (the operations give it
    a blank one); the colours averaged come from the source set with setSource, whose alpha scales
    the walk's length (0 keeps a pixel to itself). Pass k walks the directions of angle
    k x angle step; each pass adds average / passes to the input, and alpha becomes opaque. The
    direction image of a pass is built on the CPU and uploaded on unit 4, the source on unit 3; both
    are deleted after the frame. The tensor image and the source are not owned and must live until
    the filter has rendered. */
class GfxAnisotropic : public GfxMultiPassTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxAnisotropic"; }

    /** Stores the settings (the second float is not used), builds the shader with the walk bound and
        sets its uniforms. False when the program does not link or there is no tensor image. */
    virtual bool setup(const SxImageRgbaFloat* tensorImage, float sigma, float unused, float angleStep,
                       float lengthFactor);

    /** The picture whose colours are averaged: width x height pixels of A, R, G, B bytes. */
    virtual void setSource(const uint8_t* pixels, int width, int height);

    /** buildTensorDirectionImage of the tensor image; null before setup. */
    virtual SxImageRgbaBytes* buildDirectionImage(float angleDegrees) const;

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;
    void deleteOutputTexture() override;

    /** int(360 / angle step), limited to 1..360: a step of 0 or less (or not a number) makes one
        pass, and steps below 1 degree make 360 passes of 1 degree. */
    static int passesFor(float angleStep);

    /** The angle between passes that passesFor's count uses. */
    static float stepFor(float angleStep);

    float getAngleStep() const noexcept { return angleStep; }

protected:
    void beforePass(int pass) override;

private:
    const SxImageRgbaFloat* tensors = nullptr;
    const uint8_t* sourcePixels = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;
    GLuint tensorTexture = 0;
    GLuint sourceTexture = 0;
    float sigma = 0.0f;
    float angleStep = 360.0f;
    float lengthFactor = 1.0f;
};

/** The single streamline walk over its own input: the directions turned by the start angle
    (radians), the walk's length scaled by the input's alpha, output (average, opaque). The
    direction image is uploaded on unit 3 for each frame. Its output texture is read nearest. */
class GfxAnisotropicSinglePass : public GfxTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxAnisotropicSinglePass"; }

    /** Stores the settings (the second float is not used), builds the shader and sets its
        uniforms. False when the program does not link or there is no tensor image. */
    virtual bool setup(const SxImageRgbaFloat* tensorImage, float sigma, float unused, float lengthFactor,
                       float startAngle);

    virtual SxImageRgbaBytes* buildDirectionImage(float angleDegrees) const;

    void createOutputTexture() override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;
    void deleteOutputTexture() override;

private:
    const SxImageRgbaFloat* tensors = nullptr;
    GLuint tensorTexture = 0;
};
