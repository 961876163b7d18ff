/*
 * Extends the one-input filter with a second texture that has its own rotation and texture
 * coordinates. Setting a texture at index 0 marks the first input as received, which moves the
 * next attachment to index 1. Drawing binds both textures and passes three vertex attributes to
 * one quad.
 */
#include "gpu/GfxTwoInputFilter.h"

#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"

bool GfxTwoInputFilter::initWithFragmentShader(const juce::String& fragment)
{
    return initWithShaders(gfxTwoInputVertexShader, fragment);
}

bool GfxTwoInputFilter::initWithShaders(const juce::String& vertex, const juce::String& fragment)
{
    const bool linked = GfxFilter::initWithShaders(vertex, fragment);
    secondInputRotation = 0;
    // Without a program there is nothing to look up, and the two locations keep their previous
    // values.
    if (program != nullptr)
    {
        secondTextureCoordinateAttribute = program->getAttributeIndex("inputTextureCoordinate2");
        secondInputTextureUniform = program->getUniformLocation("inputImageTexture2");
    }
    firstInputReceived = false;
    return linked;
}

void GfxTwoInputFilter::bindAttributes()
{
    // The base class adds its attributes first, so the second coordinate follows them.
    GfxFilter::bindAttributes();
    program->addAttribute("inputTextureCoordinate2");
}

void GfxTwoInputFilter::setInputTexture(GLuint texture, int index)
{
    if (index == 0)
    {
        inputTexture = texture;
        firstInputReceived = true;
    }
    else
    {
        secondInputTexture = texture;
    }
}

void GfxTwoInputFilter::setInputSize(GfxSize size, int index)
{
    // The second input's size is ignored, so it cannot change the output size or free index 0.
    if (index != 0)
        return;
    GfxFilter::setInputSize(size, index);
    if (size.width == 0.0f && size.height == 0.0f)
        firstInputReceived = false;
}

void GfxTwoInputFilter::setInputRotation(int newRotation, int index)
{
    if (index == 0)
        rotation = newRotation;
    else
        secondInputRotation = newRotation;
}

GfxSize GfxTwoInputFilter::getRotatedSize(GfxSize size, int index)
{
    // Rotations 1, 2 and 5 swap the sides: 640 x 480 becomes 480 x 640. Each input is judged by
    // its own rotation.
    const int r = index == 0 ? rotation : secondInputRotation;
    if (r == 1 || r == 2 || r == 5)
        return {size.height, size.width};
    return size;
}

void GfxTwoInputFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    const GfxContextScope contextScope;
    if (!beginRender())
        return; // also before the first input has a size
    clearToBackground();

    bindInputTexture(2, texture);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, secondInputTexture);
    glUniform1i(secondInputTextureUniform, 3);

    const float* secondCoordinates = textureCoordinatesForRotation(secondInputRotation);
    // Falls back to unrotated coordinates, since a null pointer must not reach the attribute setup
    // below.
    if (secondCoordinates == nullptr)
        secondCoordinates = textureCoordinatesForRotation(0);
    // With no buffer bound, OpenGL ES reads the pointers below as addresses in client memory
    // rather than as offsets into a buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(positionAttribute));
    glEnableVertexAttribArray(GLuint(textureCoordinateAttribute));
    glEnableVertexAttribArray(GLuint(secondTextureCoordinateAttribute));
    glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLuint(textureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
    glVertexAttribPointer(GLuint(secondTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, secondCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
