#pragma once
// Filter bases for neighbourhood sampling: texel-size uniforms, several passes of one program, and
// the nine taps of 3 x 3 kernels.
#include "gpu/GfxFilter.h"

/** A filter whose shader steps one texel at a time: "texelWidth" and "texelHeight" are set to
    1 / width and 1 / height whenever the framebuffer is made; "strength" is an optional uniform. */
class GfxTextureSamplingFilter : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxTextureSamplingFilter"; }

    bool initWithShaders(const juce::String& vertex, const juce::String& fragment) override;
    void setupForSize(GfxSize size) override;

    /** Sets "strength" at once (not staged). */
    virtual void setStrength(float value);

    float getTexelWidth() const noexcept { return texelWidth; }
    float getTexelHeight() const noexcept { return texelHeight; }

protected:
    int texelWidthUniform = -1;
    int texelHeightUniform = -1;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    int strengthUniform = -1;
};

/** One program run passCount times per frame, ping-ponging between two framebuffers; the shader
    sees the pass number in "filterPass" (0 for the first draw of every frame). The result of the
    last pass is what bindOutputFramebuffer binds, what a read-back returns and what the targets
    receive. */
class GfxMultiPassTextureSamplingFilter : public GfxTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxMultiPassTextureSamplingFilter"; }

    virtual bool initWithShadersAndPasses(const juce::String& vertex, const juce::String& fragment, int passes);
    virtual bool bindSecondFramebuffer();
    virtual void setPassCount(int count) { passCount = count; }

    /** Both textures, on unit 1; the context is left current. */
    void createOutputTexture() override;
    bool createFramebuffer(GfxSize size) override;
    void deleteFramebuffer() override;
    void deleteOutputTexture() override;
    bool bindOutputFramebuffer() override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;
    void notifyTargets() override;

    /** Read the framebuffer of the last pass; neither blocks rendering. */
    uint8_t* readPixels(unsigned int& rowBytes) override;
    bool readPixelsIntoImage(SxImageRgbaBytes& image) override;

    int getPassCount() const noexcept { return passCount; }
    int getCurrentPass() const noexcept { return currentPass; }
    GLuint getSecondTexture() const noexcept { return secondTexture; }

    /** The texture holding the last pass of the latest frame. */
    GLuint getResultTexture() const noexcept;

protected:
    bool lastPassInSecondFramebuffer() const noexcept;

    /** Called in every pass after its program is in use and before it draws, for filters whose
        uniforms change from pass to pass. */
    virtual void beforePass(int pass) {}

    int filterPassUniform = -1;
    GLuint secondTexture = 0;
    GLuint secondFramebuffer = 0;
    int currentPass = 0;
    int passCount = 1;
};

/** For 3 x 3 neighbourhood kernels: the vertex shader hands the fragment shader the centre and its
    eight neighbours (gfx3x3VertexShader). The texel size follows the framebuffer unless set. */
class Gfx3x3TextureSamplingFilter : public GfxFilter
{
public:
    const char* getClassName() const override { return "Gfx3x3TextureSamplingFilter"; }

    /** initWithShaders(gfx3x3VertexShader, fragment), then the texel uniforms are looked up. */
    bool initWithFragmentShader(const juce::String& fragment) override;
    void setupForSize(GfxSize size) override;

    /** A fixed texel step, kept across size changes. */
    void setTexelWidth(float value);
    void setTexelHeight(float value);

protected:
    int texelWidthUniform = -1;
    int texelHeightUniform = -1;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    bool texelSizeOverridden = false;
};
