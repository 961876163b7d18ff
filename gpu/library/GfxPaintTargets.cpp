/*
 * Supplies the OpenGL steps of a multi-pass painter: fetch a kept program, bind the target, bind
 * the samplers, draw a strip, flip, and finally read the pixels back. The two framebuffers swap
 * roles through one index, so a pass can read the previous result while it writes the next. The
 * calls change global GL state and need a current context.
 */
#include "gpu/library/GfxPaintTargets.h"

#include "gpu/GfxFailures.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTiledRunner.h"

#include <vector>

GLProgram* gfxKeptProgram(std::unique_ptr<GLProgram>& slot, const juce::String& fragment)
{
    // A linked program is returned without comparing the fragment text, so each slot must serve
    // one shader only.
    if (slot != nullptr && slot->isLinked())
        return slot.get();
    slot.reset();
    auto program = std::make_unique<GLProgram>(gfxDefaultVertexShader, fragment);
    program->addAttribute("position");
    program->addAttribute("inputTextureCoordinate");
    if (!program->link())
        return nullptr;
    slot = std::move(program);
    return slot.get();
}

GfxPaintTargets::~GfxPaintTargets()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 2; ++i)
    {
        // A make that failed halfway leaves zero names, which are skipped.
        if (framebuffers[i] != 0)
            glDeleteFramebuffers(1, &framebuffers[i]);
        if (textures[i] != 0)
            glDeleteTextures(1, &textures[i]);
    }
}

bool GfxPaintTargets::make(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    return makeFramebufferWithTexture(framebuffers[0], textures[0], width, height) &&
           makeFramebufferWithTexture(framebuffers[1], textures[1], width, height);
}

void GfxPaintTargets::clear(float red, float green, float blue, float alpha)
{
    glClearColor(red, green, blue, alpha);
    for (GLuint framebuffer : framebuffers)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void GfxPaintTargets::bindTarget()
{
    // Initially written is 1, so this binds framebuffer 0; after a flip it binds 1. Sampling the
    // texture being drawn into is undefined in OpenGL.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1 - written]);
    glViewport(0, 0, width, height);
}

void gfxDrawPaintStrip(GLProgram& program, const float* positions, const float* textureCoordinates)
{
    const GLuint position = GLuint(program.getAttributeIndex("position"));
    const GLuint coordinate = GLuint(program.getAttributeIndex("inputTextureCoordinate"));
    // With no buffer bound, the pointers below are read as client memory, not as buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(position);
    glEnableVertexAttribArray(coordinate);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(coordinate, 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
}

void gfxBindSampler(GLProgram& program, const char* name, int unit, GLuint texture)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    // glUniform1i acts on the program in use, so this one must be active already.
    glUniform1i(program.getUniformLocation(name), unit);
}

bool gfxReadFramebuffer(GLuint framebuffer, int width, int height, std::vector<uint8_t>& pixels)
{
    pixels.resize(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Drops older errors so that the check below judges glReadPixels alone.
    gfxClearErrors();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const bool read = gfxCheckNoError("gfxReadFramebuffer", "glReadPixels");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return read;
}
