#pragma once
// Filters that draw twice per frame: the first program into the first framebuffer, then the
// second program over that result into the second framebuffer, whose texture is the output.
#include "gpu/GfxFilter.h"

/** A two-stage filter. The second program comes from the cache under the filter's key followed
    by "secondProgram"; it has its own staged uniforms. A rotation is applied once, in the first
    pass. When either program is unusable (the second failed to link) the filter draws nothing and
    its output is cleared to transparent black. */
class GfxTwoPassFilter : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxTwoPassFilter"; }

    /** Both programs: (vertex1, fragment1) as a one-pass filter, then (vertex2, fragment2). */
    virtual bool initWithStages(const juce::String& vertex1, const juce::String& fragment1, const juce::String& vertex2,
                                const juce::String& fragment2);

    /** In this class the two texts are the two fragment shaders, both run with the default vertex
        shader: initWithStages(default, fragment1, default, fragment2). */
    bool initWithShaders(const juce::String& fragment1, const juce::String& fragment2) override;

    virtual std::shared_ptr<GLProgram> getSecondProgramForShaders(const juce::String& vertex,
                                                                  const juce::String& fragment);
    virtual bool ensureSecondProgramLinked();
    virtual void releaseSecondProgram();
    virtual void setSecondIntegerUniform(int value, const juce::String& name);
    virtual void setSecondFloatUniform(float value, const juce::String& name);
    virtual void setSecondPointUniform(GfxPoint value, const juce::String& name);
    virtual void applySecondUniforms();

    void releaseResources() override;
    void createOutputTexture() override;
    void passOutputTextureToTarget(GfxInput* target, int index) override;
    void deleteOutputTexture() override;
    bool createFramebuffer(GfxSize size) override;
    void deleteFramebuffer() override;

    /** The second framebuffer: a read-back reads the second pass. */
    bool bindOutputFramebuffer() override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    GLProgram* getSecondProgram() const noexcept { return secondProgram.get(); }
    GLuint getSecondOutputTexture() const noexcept { return secondOutputTexture; }
    GLuint getSecondFramebuffer() const noexcept { return secondFramebuffer; }

protected:
    bool canDraw() const noexcept;

    /** Looks the uniform up in the first program and then the second, each where it exists; a
        missing program leaves its location as it was. */
    void locateInBothPrograms(const char* name, int& first, int& second) const;

    GLuint secondOutputTexture = 0;
    std::shared_ptr<GLProgram> secondProgram;
    int secondPositionAttribute = 0;
    int secondTextureCoordinateAttribute = 1;
    int secondInputImageTextureUniform = -1;
    int secondInputImageTexture2Uniform = -1;
    GLuint secondFramebuffer = 0;
    StagedUniforms secondStaged;
};

/** A separable sampling filter: pass one steps along one axis, pass two along the other. The steps
    are "texelWidthOffset" and "texelHeightOffset", set in both programs when the framebuffer is
    made: pass one (0, 1 / height), or (1 / height, 0) for the rotations 1, 2 and 5; pass two
    (1 / width, 0). */
class GfxTwoPassTextureSamplingFilter : public GfxTwoPassFilter
{
public:
    const char* getClassName() const override { return "GfxTwoPassTextureSamplingFilter"; }

    bool initWithStages(const juce::String& vertex1, const juce::String& fragment1, const juce::String& vertex2,
                        const juce::String& fragment2) override;
    void setupForSize(GfxSize size) override;

protected:
    /** Both passes over the texture, then `runs - 1` more times over the previous result (in the
        second output texture) with unrotated coordinates. */
    void renderRepeatedly(int runs, const float* vertices, const float* textureCoordinates, GLuint texture);
    /** For filters whose passes both walk one direction: each program steps (1 / width,
        1 / height), set at once. */
    void setEqualStepsInBothPasses(GfxSize size);

    int texelWidthOffsetUniform = -1;
    int texelHeightOffsetUniform = -1;
    int secondTexelWidthOffsetUniform = -1;
    int secondTexelHeightOffsetUniform = -1;
};
