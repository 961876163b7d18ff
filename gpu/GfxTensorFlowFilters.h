#pragma once
// Smoothing along a stroke-direction field (the image computeTensorAngles writes).
#include "gpu/GfxSamplingFilters.h"

#include <memory>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The base of the three flow filters: the direction image is uploaded on unit 4
    ("tensorImageTexture", linear) for every frame and deleted after it. Directions are read as
    computeTensorAngles writes them (x right, y down; no structure gives the calm diagonal). The
    field is read at tensorOrigin + coordinate x tensorSpan (defaults (0, 0) and (1, 1): the whole
    field over the whole input), so a tile can read its part of a field of any size. */
class GfxTensorFlowFilter : public GfxMultiPassTextureSamplingFilter
{
public:
    /** Which part of the field the input covers, in the field's texture coordinates. */
    void setTensorWindow(float originX, float originY, float spanX, float spanY);

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    /** How far one frame reaches over all its passes, in pixels. */
    int getReach() const noexcept;

    /** "HARD_CODED_LENGTH" = max(int(length), 1) as an integer and "DOC_SCALE" with two decimals in
        the body, after the swizzle prefix and the colour-space library. */
    static juce::String fragmentShaderFor(const char* body, float length, float documentScale);

    int getLength() const noexcept { return length; }

protected:
    bool build(const char* body, const SxImageRgbaBytes* tensorImage, float newLength, float documentScale, int passes,
               bool withPasses);
    virtual void uploadSideTextures() {}

    const SxImageRgbaBytes* tensors = nullptr;
    GLuint tensorTexture = 0;
    int length = 1;
    float scale = 1.0f;
    float window[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

/** Follows the direction field from each pixel both ways for `length` steps of the document scale
    and averages what it passes (weights falling off along the line). The pass count is set with
    setPassCount. */
class GfxAnisotropicSmooth : public GfxTensorFlowFilter
{
public:
    const char* getClassName() const override { return "GfxAnisotropicSmooth"; }
    /** The tensor image is not owned; it must live until the filter has rendered. */
    virtual bool initWithTensors(const SxImageRgbaBytes* tensorImage, float length, float documentScale);
};

/** A Gaussian average along the straight line through each pixel in its direction, +-length steps,
    passCount times. */
class GfxEdgeFlow : public GfxTensorFlowFilter
{
public:
    const char* getClassName() const override { return "GfxEdgeFlow"; }
    virtual bool initWithTensors(const SxImageRgbaBytes* tensorImage, float length, int passes, float documentScale);
};

/** Edge flow that does not average across edges: each sample's weight also falls with the
    difference of the edge map between it and the centre (sigma "SIGMA"). Keeps its own copies of
    the tensor image and of the edge map (as opaque grey). */
class GfxEdgeFlowEdgeAware : public GfxTensorFlowFilter
{
public:
    GfxEdgeFlowEdgeAware();
    ~GfxEdgeFlowEdgeAware() override;
    const char* getClassName() const override { return "GfxEdgeFlowEdgeAware"; }

    virtual bool initWithTensors(const SxImageRgbaBytes& tensorImage, const SxImageAlphaByte& edgeMap, float length,
                                 float sigma, float documentScale);

    void deleteOutputTexture() override;

protected:
    void uploadSideTextures() override;

private:
    struct Release
    {
        void operator()(SxImageRgbaBytes* image) const;
    };
    std::unique_ptr<SxImageRgbaBytes, Release> tensorCopy;
    std::unique_ptr<SxImageRgbaBytes, Release> edgeCopy;
    GLuint edgeTexture = 0;
    float sigma = 1.0f;
};
