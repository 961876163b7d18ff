#pragma once
// A filter with a second input image.
#include "gpu/GfxFilter.h"

/** Draws with two input textures: the first on unit 2 ("inputImageTexture"), the second on unit 3
    ("inputImageTexture2"), with their own coordinates ("inputTextureCoordinate2", location 2).

    The first source attached takes index 0 and the next index 1. The output has the first input's
    size; a size of (0, 0) for the first input frees index 0 for the next attachment. The filter
    renders whenever its first input renders, whether or not a second texture has been set
    (texture 0 samples as black). */
class GfxTwoInputFilter : public GfxFilter
{
public:
    const char* getClassName() const override { return "GfxTwoInputFilter"; }

    /** initWithShaders(gfxTwoInputVertexShader, fragment). */
    bool initWithFragmentShader(const juce::String& fragment) override;
    bool initWithShaders(const juce::String& vertex, const juce::String& fragment) override;
    void bindAttributes() override;

    void setInputTexture(GLuint texture, int index) override;
    int getNextTextureIndex() override { return firstInputReceived ? 1 : 0; }
    void setInputSize(GfxSize size, int index) override;
    void setInputRotation(int newRotation, int index) override;
    GfxSize getRotatedSize(GfxSize size, int index) override;
    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override;

    GLuint getSecondInputTexture() const noexcept { return secondInputTexture; }

protected:
    int secondTextureCoordinateAttribute = 2;
    int secondInputTextureUniform = -1;
    int secondInputRotation = 0;
    GLuint secondInputTexture = 0;
    bool firstInputReceived = false;
};
