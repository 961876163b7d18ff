/*
 * Runs filters whose shaders read neighbouring texels, so the step between texels has to match the
 * framebuffer size. setupForSize turns that size into a step and sends it to the program, and the
 * multi-pass filter sends it again in its later passes. That filter draws one program repeatedly
 * while alternating between two textures, and the parity of the pass count decides which one ends
 * up with the result. Read-back, output binding and target notification share that parity test and
 * so agree. The 3 x 3 filter can hold a step set by hand instead.
 */
#include "gpu/GfxSamplingFilters.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"

//==================================================================================================
bool GfxTextureSamplingFilter::initWithShaders(const juce::String& vertex, const juce::String& fragment)
{
    if (!GfxFilter::initWithShaders(vertex, fragment))
        return false;
    texelWidthUniform = program->getUniformLocation("texelWidth");
    texelHeightUniform = program->getUniformLocation("texelHeight");
    // OpenGL reports location -1 for a uniform the shader lacks, and glUniform1f ignores -1, so a
    // shader without "strength" still works.
    strengthUniform = program->getUniformLocation("strength");
    return true;
}

void GfxTextureSamplingFilter::setupForSize(GfxSize size)
{
    const GfxContextScope contextScope;
    // The step is stored before the program check because later passes and the getters read it. A
    // 200 x 100 framebuffer gives 0.005 and 0.01; neither side may be zero.
    texelWidth = 1.0f / size.width;
    texelHeight = 1.0f / size.height;
    if (program == nullptr)
        return;
    program->use();
    glUniform1f(texelWidthUniform, texelWidth);
    glUniform1f(texelHeightUniform, texelHeight);
}

void GfxTextureSamplingFilter::setStrength(float value)
{
    const GfxContextScope contextScope;
    // No member keeps the strength, so a value set while the program cannot be used is dropped
    // here.
    if (!useProgramNow())
        return;
    glUniform1f(strengthUniform, value);
}

//==================================================================================================
bool GfxMultiPassTextureSamplingFilter::initWithShadersAndPasses(const juce::String& vertex,
                                                                 const juce::String& fragment, int passes)
{
    const bool linked = initWithShaders(vertex, fragment);
    passCount = passes;
    currentPass = 0;
    if (program != nullptr)
        filterPassUniform = program->getUniformLocation("filterPass");
    return linked;
}

void GfxMultiPassTextureSamplingFilter::createOutputTexture()
{
    const GfxContextScope contextScope;
    glActiveTexture(GL_TEXTURE1);
    outputTexture = gfxCreateLinearClampedTexture();
    secondTexture = gfxCreateLinearClampedTexture();
}

bool GfxMultiPassTextureSamplingFilter::createFramebuffer(GfxSize size)
{
    glActiveTexture(GL_TEXTURE1);
    framebuffer = makeFramebufferFor(outputTexture, size, getClassName());
    secondFramebuffer = makeFramebufferFor(secondTexture, size, getClassName());
    return framebuffer != 0 && secondFramebuffer != 0;
}

// bindSecondFramebuffer also relies on this to clear up when only one of the two framebuffers
// could be made.
void GfxMultiPassTextureSamplingFilter::deleteFramebuffer()
{
    deleteFramebufferPair(secondFramebuffer);
}

void GfxMultiPassTextureSamplingFilter::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    if (outputTexture != 0)
        glDeleteTextures(1, &outputTexture);
    if (secondTexture != 0)
        glDeleteTextures(1, &secondTexture);
    outputTexture = 0;
    secondTexture = 0;
}

bool GfxMultiPassTextureSamplingFilter::bindSecondFramebuffer()
{
    const GfxSize size = getFramebufferSize();
    if (framebufferFailed || size.width == 0.0f || size.height == 0.0f)
        return false;
    // Both are rebuilt when either is missing, since the passes read one texture while drawing
    // into the other at the same size.
    if (framebuffer == 0 || secondFramebuffer == 0)
    {
        deleteFramebuffer();
        if (!createFramebuffer(size))
        {
            deleteFramebuffer();
            // The flag stops later calls at the check above, so a failed allocation is not tried
            // again on each pass.
            framebufferFailed = true;
            return false;
        }
        // New framebuffers may have a new size, so the texel step is refreshed before anything is
        // drawn into them.
        setupForSize(size);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, secondFramebuffer);
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    return true;
}

bool GfxMultiPassTextureSamplingFilter::lastPassInSecondFramebuffer() const noexcept
{
    // Pass k draws into the second framebuffer when k is odd; the last pass is passCount - 1.
    const int passes = juce::jmax(1, passCount);
    // With 2 passes (2 - 1) % 2 is 1, the second framebuffer; with 3 passes 2 % 2 is 0, the first.
    // A count of 0 or less is treated as 1, because pass 0 is drawn regardless of the count.
    return (passes - 1) % 2 == 1;
}

// The answer follows passCount at once, so after setPassCount it describes the next frame, not the
// one already drawn.
GLuint GfxMultiPassTextureSamplingFilter::getResultTexture() const noexcept
{
    return lastPassInSecondFramebuffer() ? secondTexture : outputTexture;
}

bool GfxMultiPassTextureSamplingFilter::bindOutputFramebuffer()
{
    if (lastPassInSecondFramebuffer())
        return bindSecondFramebuffer();
    return bindFramebuffer();
}

void GfxMultiPassTextureSamplingFilter::renderToTexture(const float* vertices, const float* textureCoordinates,
                                                        GLuint texture)
{
    if (renderingBlocked || program == nullptr)
        return;
    const GfxContextScope contextScope;

    // Every frame starts again at pass 0, so the shader sees the same pass numbers each time.
    currentPass = 0;
    if (!beginRender())
        return;
    glUniform1i(filterPassUniform, currentPass);
    beforePass(currentPass);
    clearToBackground();
    bindInputTexture(2, texture);
    setStripAttributes(vertices, textureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // With 3 passes, pass 0 draws the input into outputTexture, pass 1 reads that into
    // secondTexture, and pass 2 reads secondTexture back into outputTexture. Source and target
    // must differ, as sampling the texture being drawn into is undefined in OpenGL. After a
    // complete frame currentPass has run one past the last pass.
    for (currentPass = 1; currentPass < passCount; ++currentPass)
    {
        GLuint source = 0;
        const bool bound = currentPass % 2 == 1 ? bindSecondFramebuffer() : bindFramebuffer();
        if (!bound)
            return;
        source = currentPass % 2 == 1 ? outputTexture : secondTexture;
        program->use();
        glUniform1i(filterPassUniform, currentPass);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        bindInputTexture(2, source);
        // Sent before beforePass, so a hook that sets its own step for this pass has the last
        // word.
        glUniform1f(texelWidthUniform, texelWidth);
        glUniform1f(texelHeightUniform, texelHeight);
        beforePass(currentPass);
        // The strip attributes set for pass 0 are still in force, so the later passes reuse the
        // same vertices and coordinates.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
}

void GfxMultiPassTextureSamplingFilter::notifyTargets()
{
    // Targets learn the output texture when attached; with an even pass count the last pass is in
    // the second texture, so hand them the texture that holds it.
    const GLuint result = getResultTexture();
    // The inputs are replaced before the base class notifies, so targets already hold the right
    // texture by then. targetTextureIndices runs parallel to targets.
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i] != targetToIgnoreForUpdates)
            targets[i]->setInputTexture(result, targetTextureIndices[i]);
    GfxTextureSamplingFilter::notifyTargets();
}

uint8_t* GfxMultiPassTextureSamplingFilter::readPixels(unsigned int& rowBytes)
{
    const GfxContextScope contextScope;
    glFinish();
    // Reading the error clears a flag left by earlier calls, so it is not blamed on this
    // read-back.
    glGetError();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    rowBytes = 0;
    if (program == nullptr || !bindOutputFramebuffer())
        return nullptr;
    const GfxSize size = getFramebufferSize();
    uint8_t* pixels = allocateReadBackBuffer(size, rowBytes);
    if (pixels != nullptr)
        glReadPixels(0, 0, GLsizei(size.width), GLsizei(size.height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return pixels;
}

bool GfxMultiPassTextureSamplingFilter::readPixelsIntoImage(SxImageRgbaBytes& image)
{
    const GfxContextScope contextScope;
    glFinish();
    glGetError();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (program == nullptr || !bindOutputFramebuffer())
        return false;
    const GfxSize size = getFramebufferSize();
    // glReadPixels writes width x height x 4 bytes with no bounds check, so an image of another
    // size is refused rather than partly filled.
    if (image.data == nullptr || image.width != int(size.width) || image.height != int(size.height))
        return false;
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    return true;
}

//==================================================================================================
bool Gfx3x3TextureSamplingFilter::initWithFragmentShader(const juce::String& fragment)
{
    if (!initWithShaders(gfx3x3VertexShader, fragment))
        return false;
    texelWidthUniform = program->getUniformLocation("texelWidth");
    texelHeightUniform = program->getUniformLocation("texelHeight");
    return true;
}

void Gfx3x3TextureSamplingFilter::setupForSize(GfxSize size)
{
    // One flag covers both axes: after setTexelWidth alone the height also stops following the
    // framebuffer, and stays 0 if no size was set before. Set both for a fixed step.
    if (!texelSizeOverridden)
    {
        texelWidth = 1.0f / size.width;
        texelHeight = 1.0f / size.height;
    }
    const GfxContextScope contextScope;
    if (!useProgramNow())
        return;
    glUniform1f(texelWidthUniform, texelWidth);
    glUniform1f(texelHeightUniform, texelHeight);
}

void Gfx3x3TextureSamplingFilter::setTexelWidth(float value)
{
    texelSizeOverridden = true;
    // Stored before the program check, so a step given too early is still sent by the next
    // setupForSize that finds a usable program.
    texelWidth = value;
    const GfxContextScope contextScope;
    if (!useProgramNow())
        return;
    glUniform1f(texelWidthUniform, texelWidth);
}

void Gfx3x3TextureSamplingFilter::setTexelHeight(float value)
{
    texelSizeOverridden = true;
    texelHeight = value;
    const GfxContextScope contextScope;
    if (!useProgramNow())
        return;
    glUniform1f(texelHeightUniform, texelHeight);
}
