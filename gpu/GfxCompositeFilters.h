#pragma once
// Filters that blend their input (the base) with a second picture handed over from main memory.
#include "gpu/GfxFilter.h"

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The base of the blend modes: the input texture is the base, the source image (a CPU picture)
    is uploaded into a texture of its own at every render and stretched over the whole output with
    linear filtering, and "strength" s mixes the blended result with the base. Each subclass only
    chooses its fragment shader; this class's own shader paints opaque red.

    Order of use: construct (useProgramCache set), initialise, setSourceImage, setStrength, make it
    a target of the input, render, read back, releaseResources, delete. The source image is not
    owned and must stay alive until the render; it must be set before the framebuffer is made.
    Results are not clamped by the shaders: the 8-bit output clamps. Runs on the thread holding the
    GPU context. */
class GfxComposite : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxComposite"; }

    /** initWithShaders(the default vertex shader, fragmentShaderText()). */
    bool initialise() override;

    /** The GfxFilter set-up, the uniform locations, strength 1. */
    bool initWithShaders(const juce::String& vertex, const juce::String& fragment) override;

    /** Stores the strength and stages "strength". */
    virtual void setStrength(float value);

    /** Stores the picture and stages "srcWidth" and "srcHeight". */
    virtual void setSourceImage(const SxImageRgbaBytes* image);

    /** "texelWidth" and "texelHeight" = 1 / the source's width and height. */
    void setupForSize(GfxSize size) override;

    /** Input on unit 0, the source picture uploaded on unit 3 ("srcImageTexture"), a subclass's
        further pictures, one draw. */
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    /** The output texture and the source texture. */
    void deleteOutputTexture() override;

    /** The fragment shader this class draws with. */
    virtual juce::String fragmentShaderText() const;

    float getStrength() const noexcept { return strength; }

protected:
    /** Uploads the source picture into a fresh texture on unit 3 (the previous one is deleted). */
    void uploadSourceTexture();

    /** Called by renderToTexture after the source upload, just before the draw, for subclasses
        that sample more pictures. Does nothing here. */
    virtual void uploadExtraTextures() {}

    int texelWidthUniform = -1;
    int texelHeightUniform = -1;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    int srcImageTextureUniform = -1;
    int srcWidthUniform = -1;
    int srcHeightUniform = -1;
    int strengthUniform = -1;
    GLuint sourceTexture = 0;
    float strength = 1.0f;
    const SxImageRgbaBytes* sourceImage = nullptr;
};

/** Overlay: per colour channel v = 2 b o where the base b < 0.5, else 1 - 2 (1 - o)(1 - b);
    result = (v, base alpha) * s + base * (1 - s). */
class GfxOverlay : public GfxComposite
{
public:
    const char* getClassName() const override { return "GfxOverlay"; }
    juce::String fragmentShaderText() const override;
};

/** The overlay result multiplied by the source (all four channels), mixed with the base by s. */
class GfxOverlayMultiply : public GfxComposite
{
public:
    const char* getClassName() const override { return "GfxOverlayMultiply"; }
    juce::String fragmentShaderText() const override;
};

/** Lighten: t = (max(b, o * s) per colour channel, source alpha); result = t * source alpha +
    source * (1 - source alpha). */
class GfxLightenMode : public GfxComposite
{
public:
    const char* getClassName() const override { return "GfxLightenMode"; }
    juce::String fragmentShaderText() const override;
};

/** Vivid light mixed with the base by s, then a colour burn by the source, mixed by s again.
    Divisions by a zero channel are taken as division by a tiny value. */
class GfxVividLightColorBurn : public GfxComposite
{
public:
    const char* getClassName() const override { return "GfxVividLightColorBurn"; }
    juce::String fragmentShaderText() const override;
};

/** Tints the base with the source by the base's brightness: dark parts toward black, light parts
    toward white, the middle toward the source colour; mixed by source alpha * s. */
class GfxHandTintComposite : public GfxComposite
{
public:
    const char* getClassName() const override { return "GfxHandTintComposite"; }
    juce::String fragmentShaderText() const override;

    /** Mode 0: initialise with the hand-tint shader; other modes do nothing. */
    virtual bool initialiseTint(int mode);
};

/** The base mixed toward the source by 1 - mask * s: a white mask keeps the base, a black one
    gives the source. The mask (not owned, set before the render) is uploaded on unit 4 as grey and
    stretched over the output like the source. */
class GfxMaskBlend : public GfxComposite
{
public:
    const char* getClassName() const override { return "GfxMaskBlend"; }
    juce::String fragmentShaderText() const override;

    /** initWithShaders, then the mask sampler's location. */
    bool initialise() override;
    virtual void setMask(const SxImageAlphaByte* newMask) { mask = newMask; }

    void deleteOutputTexture() override;

protected:
    /** The mask as grey in a fresh texture on unit 4 (the previous one is deleted). */
    void uploadExtraTextures() override;

    GLuint maskTexture = 0;
    int maskImageTextureUniform = -1;
    const SxImageAlphaByte* mask = nullptr;
};

/** Sharpens the input against a second picture (normally a blurred copy of it):
    result = input + (input - source) * intensity, alpha kept. The source is raw 4-byte pixels
    (A, R, G, B), not owned, uploaded on unit 3 at every render; the input is on unit 2. */
class GfxContrast : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxContrast"; }

    bool initialise() override;
    virtual void setSource(const uint8_t* pixels, int width, int height);
    virtual void setIntensity(float value);

    void setupForSize(GfxSize size) override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;
    void deleteOutputTexture() override;

protected:
    int texelWidthUniform = -1;
    int texelHeightUniform = -1;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    int srcImageTextureUniform = -1;
    GLuint sourceTexture = 0;
    int srcWidthUniform = -1;
    int srcHeightUniform = -1;
    float intensity = 0.0f;
    int intensityUniform = -1;
    const uint8_t* sourcePixels = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;
};
