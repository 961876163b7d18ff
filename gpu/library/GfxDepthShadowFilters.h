#pragma once
// Filters that shade a picture from a depth grid under one light of a shading: the relief of a
// paper, the shadow one depth layer casts on another, and the drop shadow of a raised object. Each
// writes the shadow amount (0 to 1) into red, green and blue.
#include "foundation/SxPoint.h"
#include "foundation/SxSmartPtr.h"
#include "gpu/GfxSamplingFilters.h"

class SxFloatGrid;
class SxImageRgbaBytes;
class SxShading;

/** The depth range a grid is normalised over. */
struct GfxDepthRange
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float span() const noexcept;
};

/** The grid's true smallest and largest value, whatever their size (0 and 0 for an empty grid). */
GfxDepthRange depthRangeOf(const SxFloatGrid& grid) noexcept;

/** The byte a depth value becomes: (value - minimum) x 255 / span limited to 0..255; 0 for a flat
    range, which has no relief to shade. */
uint8_t depthByte(float value, const GfxDepthRange& range) noexcept;

/** Writes the depth bytes of the grid into one byte of every pixel (1 red, 2 green) of an image of
    the grid's size. */
void writeDepthBytes(SxImageRgbaBytes& image, const SxFloatGrid& grid, const GfxDepthRange& range, int channel);

/** Where light `index` (the last one past the end) moves a point by `length` units of height:
    SxShading::offsetByShadow from (0, 0). (0, 0) without lights or for a negative index. */
SxPoint depthShadowDisplacement(const SxShading& shading, int index, float length);

/** What the three filters share: the depth image they make (owned, released with the output
    texture), uploaded to texture unit 4 ("depthImageTexture") for every frame and deleted after
    it, and the uniforms "minDepth", "maxDepth", "depthScaler", "shadowDisplaceX" and
    "shadowDisplaceY" (the displacement toward the light in pixels). */
class GfxDepthShadowFilter : public GfxTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxDepthShadowFilter"; }

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;
    void deleteOutputTexture() override;

    const SxImageRgbaBytes* getDepthImage() const noexcept { return depthImage.get(); }
    SxPoint getShadowDisplacement() const noexcept { return displacement; }
    float getDepthScaler() const noexcept { return depthScaler; }
    const juce::String& getFragmentText() const noexcept { return fragmentText; }

protected:
    /** Compiles body with "HARD_CODED_LENGTH" replaced by loopBound after the swizzle prefix and
        sets the shared uniforms. */
    bool initShader(const juce::String& body, int loopBound);

    SxOwned<SxImageRgbaBytes> depthImage;
    SxPoint displacement;
    float depthScaler = 0.01f;
    juce::String fragmentText;
};

/** The relief of a paper under one light: a pixel is shaded where the depth a displacement toward
    the light away stands above its own. */
class GfxRenderShadowPaper : public GfxDepthShadowFilter
{
public:
    const char* getClassName() const override { return "GfxRenderShadowPaper"; }

    /** The depth image from the grid's own range; the displacement is the light's shadow offset
        for span x 0.1 x scale units of height. False when the program does not link. */
    virtual bool initWithDepth(const SxFloatGrid& depth, const SxShading& shading, int lightIndex, float scale);

    /** The same over a given range: tiles of one grid pass the whole grid's, so that they agree. */
    bool initWithDepthRange(const SxFloatGrid& depth, const GfxDepthRange& range, const SxShading& shading,
                            int lightIndex, float scale);

protected:
    virtual juce::String body() const;
};

/** The drop shadow of an object raised above a floor in the depth grid: the object's outline,
    moved away from the light by its height. */
class GfxDropShadow : public GfxRenderShadowPaper
{
public:
    const char* getClassName() const override { return "GfxDropShadow"; }

protected:
    juce::String body() const override;
};

/** Shadows between two depth layers under one light: the first layer shades every surface below
    the ray toward the light. Both grids, normalised over their joint range, go to red and green of
    the depth image; the loop walks the shadow length one pixel at a time. */
class GfxRenderShadowPaperDualDepth : public GfxDepthShadowFilter
{
public:
    const char* getClassName() const override { return "GfxRenderShadowPaperDualDepth"; }

    /** The displacement is the light's shadow offset for span(first) x 0.055 x heightScale x
        sizeScale units, times 100; "depthScaler" is the ray's climb per step (1 / steps),
        "depthClosenessCheck" four times that and "closenessAccuracy" 3. */
    virtual bool initWithDepth(const SxFloatGrid& first, const SxFloatGrid& second, const SxShading& shading,
                               int lightIndex, float heightScale, float sizeScale);

    /** The same with the first grid's range and the joint range given. */
    bool initWithDepthRanges(const SxFloatGrid& first, const SxFloatGrid& second, const GfxDepthRange& firstRange,
                             const GfxDepthRange& jointRange, const SxShading& shading, int lightIndex,
                             float heightScale, float sizeScale);

    /** The displacement of initWithDepth for a first-grid range. */
    static SxPoint displacementFor(const SxShading& shading, int lightIndex, const GfxDepthRange& firstRange,
                                   float heightScale, float sizeScale);

    /** The loop bound for a displacement: its length in whole pixels, 1 to 256. */
    static int stepsFor(SxPoint displacement) noexcept;

    int getSteps() const noexcept { return steps; }

private:
    int steps = 1;
};
