/*
 * Renders in two stages: the base class draws the input into outputTexture, then a second program
 * draws that texture into secondOutputTexture, which is what targets receive. Both stages have
 * their own program and framebuffer, and the second program's uniforms are staged and applied just
 * before its draw. If the filter cannot draw, the output is cleared instead. The sampling subclass
 * adds texel steps for the two passes and can run the pair repeatedly on its own result.
 */
#include "gpu/GfxTwoPassFilter.h"

#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/ProgramCache.h"

bool GfxTwoPassFilter::initWithStages(const juce::String& vertex1, const juce::String& fragment1,
                                      const juce::String& vertex2, const juce::String& fragment2)
{
    const GfxContextScope contextScope;
    const bool firstLinked = GfxFilter::initWithShaders(vertex1, fragment1);

    secondProgram = getSecondProgramForShaders(vertex2, fragment2);
    // A program from the cache may already be linked; attribute names are added only ahead of
    // linking, when they can still affect the locations.
    if (!secondProgram->isLinked())
    {
        secondProgram->addAttribute("position");
        secondProgram->addAttribute("inputTextureCoordinate");
    }
    const bool secondLinked = ensureSecondProgramLinked();
    if (!secondLinked)
    {
        // GLProgram::link has logged why. Without a second stage the filter must not draw at all.
        gfxReportFailure(juce::String(getClassName()) + ": no usable second shader program");
        // Dropping the first program as well keeps the filter from drawing a half-finished result.
        releaseProgram();
    }

    secondPositionAttribute = secondProgram->getAttributeIndex("position");
    secondTextureCoordinateAttribute = secondProgram->getAttributeIndex("inputTextureCoordinate");
    secondInputImageTextureUniform = secondProgram->getUniformLocation("inputImageTexture");
    secondInputImageTexture2Uniform = secondProgram->getUniformLocation("inputImageTexture2");
    secondProgram->use();
    return firstLinked && secondLinked;
}

bool GfxTwoPassFilter::initWithShaders(const juce::String& fragment1, const juce::String& fragment2)
{
    return initWithStages(gfxDefaultVertexShader, fragment1, gfxDefaultVertexShader, fragment2);
}

std::shared_ptr<GLProgram> GfxTwoPassFilter::getSecondProgramForShaders(const juce::String& vertex,
                                                                        const juce::String& fragment)
{
    // The key must exist before it is read below. The suffix gives the second program a cache
    // entry apart from the plain key.
    ensureCacheKey();
    return ProgramCache::obtainProgram(cacheKey + "secondProgram", useProgramCache, replaceCachedProgram, vertex,
                                       fragment);
}

bool GfxTwoPassFilter::ensureSecondProgramLinked()
{
    if (secondProgram == nullptr)
        return false;
    // Links only when needed, so a program already linked by another user of the cache is not
    // linked again.
    return secondProgram->isLinked() || secondProgram->link();
}

void GfxTwoPassFilter::releaseSecondProgram()
{
    if (secondProgram == nullptr)
        return;
    const GfxContextScope contextScope; // the last share deletes the program
    secondProgram.reset();
}

void GfxTwoPassFilter::setSecondIntegerUniform(int value, const juce::String& name)
{
    // The value is only stored here and reaches the program in applySecondUniforms(), so it may be
    // set before the second program exists. The float and point setters work the same way.
    secondStaged.stageInteger(value, name);
}

void GfxTwoPassFilter::setSecondFloatUniform(float value, const juce::String& name)
{
    secondStaged.stageFloat(value, name);
}

void GfxTwoPassFilter::setSecondPointUniform(GfxPoint value, const juce::String& name)
{
    secondStaged.stagePoint(value, name);
}

void GfxTwoPassFilter::applySecondUniforms()
{
    const GfxContextScope contextScope;
    // renderToTexture makes the second program current before calling this, because glUniform
    // calls write to the program in use.
    if (secondProgram != nullptr)
        secondStaged.applyTo(*secondProgram);
}

void GfxTwoPassFilter::releaseResources()
{
    GfxFilter::releaseResources();
    releaseSecondProgram();
}

void GfxTwoPassFilter::createOutputTexture()
{
    // The base texture becomes the intermediate result between the passes, and the one made below
    // holds the final output.
    GfxOutput::createOutputTexture();
    const GfxContextScope contextScope;
    glActiveTexture(GL_TEXTURE0);
    secondOutputTexture = gfxCreateLinearClampedTexture();
}

void GfxTwoPassFilter::passOutputTextureToTarget(GfxInput* target, int index)
{
    target->setInputTexture(secondOutputTexture, index);
}

void GfxTwoPassFilter::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    if (outputTexture != 0)
        glDeleteTextures(1, &outputTexture);
    if (secondOutputTexture != 0)
        glDeleteTextures(1, &secondOutputTexture);
    // Zeroing the names makes a repeated call harmless, as both deletions are skipped for 0.
    outputTexture = 0;
    secondOutputTexture = 0;
}

bool GfxTwoPassFilter::createFramebuffer(GfxSize size)
{
    const bool first = GfxFilter::createFramebuffer(size);
    // Attempted even if the first framebuffer failed; success needs both.
    secondFramebuffer = makeFramebufferFor(secondOutputTexture, size, getClassName());
    return first && secondFramebuffer != 0;
}

void GfxTwoPassFilter::deleteFramebuffer()
{
    deleteFramebufferPair(secondFramebuffer);
}

bool GfxTwoPassFilter::bindOutputFramebuffer()
{
    if (!bindFramebuffer()) // makes both framebuffers on first use and sets the viewport
        return false;
    // The viewport is not part of a framebuffer's state, so the one just set stays in force, and
    // it fits because both framebuffers are made with the same size.
    glBindFramebuffer(GL_FRAMEBUFFER, secondFramebuffer);
    return true;
}

void GfxTwoPassFilter::locateInBothPrograms(const char* name, int& first, int& second) const
{
    if (program != nullptr)
        first = program->getUniformLocation(name);
    if (secondProgram != nullptr)
        second = secondProgram->getUniformLocation(name);
}

bool GfxTwoPassFilter::canDraw() const noexcept
{
    // The second program is also checked for linking because initWithStages keeps the object in
    // secondProgram even when its link fails.
    return program != nullptr && secondProgram != nullptr && secondProgram->isLinked();
}

void GfxTwoPassFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    // When rendering is blocked the previous output is left as it is, not even cleared.
    if (renderingBlocked)
        return;
    const GfxContextScope contextScope;
    if (!canDraw())
    {
        // Binding can fail, for instance when no framebuffer can be made, and then there is
        // nothing to clear.
        if (bindOutputFramebuffer())
        {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        return;
    }

    // The first pass has to finish first, since it fills outputTexture, which the second pass
    // samples, and makes the framebuffers on first use.
    GfxFilter::renderToTexture(vertices, textureCoordinates, texture);
    if (secondFramebuffer == 0)
        return; // no input size yet

    // The first pass left its own framebuffer as the target. Switching also means outputTexture is
    // no longer being drawn to when it is sampled below.
    glBindFramebuffer(GL_FRAMEBUFFER, secondFramebuffer);
    secondProgram->use();
    applySecondUniforms();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    glUniform1i(secondInputImageTextureUniform, 3);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(secondPositionAttribute));
    glEnableVertexAttribArray(GLuint(secondTextureCoordinateAttribute));
    glVertexAttribPointer(GLuint(secondPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    // The first pass has already applied the rotation; using the caller's coordinates again would
    // turn the image twice.
    glVertexAttribPointer(GLuint(secondTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
                          textureCoordinatesForRotation(0));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

//==================================================================================================
bool GfxTwoPassTextureSamplingFilter::initWithStages(const juce::String& vertex1, const juce::String& fragment1,
                                                     const juce::String& vertex2, const juce::String& fragment2)
{
    const bool linked = GfxTwoPassFilter::initWithStages(vertex1, fragment1, vertex2, fragment2);
    // Either program can be missing after a failed setup; its locations then stay at -1, which
    // glUniform1f ignores.
    if (program != nullptr)
    {
        texelWidthOffsetUniform = program->getUniformLocation("texelWidthOffset");
        texelHeightOffsetUniform = program->getUniformLocation("texelHeightOffset");
    }
    if (secondProgram != nullptr)
    {
        secondTexelWidthOffsetUniform = secondProgram->getUniformLocation("texelWidthOffset");
        secondTexelHeightOffsetUniform = secondProgram->getUniformLocation("texelHeightOffset");
    }
    return linked;
}

// For a size of 400 x 200, pass one steps 1 / 200 = 0.005 and pass two 1 / 400 = 0.0025. Both
// sides must be nonzero because their reciprocals are taken.
void GfxTwoPassTextureSamplingFilter::setupForSize(GfxSize size)
{
    const GfxContextScope contextScope;
    if (program != nullptr)
    {
        program->use();
        // Pass one samples the input before it is turned, so for these rotations the output's
        // vertical direction lies along the texture's x axis. Pass two reads the turned result and
        // needs no such case.
        const bool turned = rotation == 1 || rotation == 2 || rotation == 5;
        glUniform1f(texelWidthOffsetUniform, turned ? 1.0f / size.height : 0.0f);
        glUniform1f(texelHeightOffsetUniform, turned ? 0.0f : 1.0f / size.height);
    }
    if (secondProgram != nullptr)
    {
        secondProgram->use();
        glUniform1f(secondTexelWidthOffsetUniform, 1.0f / size.width);
        glUniform1f(secondTexelHeightOffsetUniform, 0.0f);
    }
}

// Gives both passes the same diagonal step: (0.0025, 0.005) for 400 x 200. It writes the same four
// uniforms as setupForSize, so whichever runs last decides the steps.
void GfxTwoPassTextureSamplingFilter::setEqualStepsInBothPasses(GfxSize size)
{
    const GfxContextScope contextScope;
    if (program != nullptr)
    {
        program->use();
        glUniform1f(texelWidthOffsetUniform, 1.0f / size.width);
        glUniform1f(texelHeightOffsetUniform, 1.0f / size.height);
    }
    if (secondProgram != nullptr)
    {
        secondProgram->use();
        glUniform1f(secondTexelWidthOffsetUniform, 1.0f / size.width);
        glUniform1f(secondTexelHeightOffsetUniform, 1.0f / size.height);
    }
}

void GfxTwoPassTextureSamplingFilter::renderRepeatedly(int runs, const float* vertices, const float* textureCoordinates,
                                                       GLuint texture)
{
    // The class name in the call bypasses virtual dispatch, so an override of renderToTexture can
    // call this method without recursing into itself. This first run always happens, even when
    // runs is 0.
    GfxTwoPassTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
    // With runs = 3 this loops twice. Reading secondOutputTexture is possible because pass one
    // draws into outputTexture, and only pass two then overwrites the second texture. The
    // coordinates are unrotated since the first run already turned the image.
    for (int run = 1; run < runs; ++run)
        GfxTwoPassTextureSamplingFilter::renderToTexture(vertices, textureCoordinatesForRotation(0),
                                                         secondOutputTexture);
}
