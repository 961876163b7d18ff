#pragma once
// What the watercolour passes share: programs kept for the life of the process, a pair of
// framebuffers painted into in turn, and the strip they draw.
#include "gpu/GLProgram.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The program in the slot, made from the default vertex shader and the fragment text on first
    use (attributes "position" and "inputTextureCoordinate"). Null, the slot left empty so that the
    next call tries again, when it does not link (reported by the link). The slot is process-wide:
    the caller holds gpuRenderLock. */
GLProgram* gfxKeptProgram(std::unique_ptr<GLProgram>& slot, const juce::String& fragment);

/** Two framebuffers with RGBA textures of one size: every draw goes into the one not written
    last and reads the one written last. Deleted with the object. Made and used under the caller's
    GfxContextScope. */
class GfxPaintTargets
{
public:
    GfxPaintTargets() = default;
    ~GfxPaintTargets();
    GfxPaintTargets(const GfxPaintTargets&) = delete;
    GfxPaintTargets& operator=(const GfxPaintTargets&) = delete;

    /** False (reported) when a framebuffer cannot be made. */
    bool make(int width, int height);

    /** Both framebuffers to one colour, in GL channel order. */
    void clear(float red, float green, float blue, float alpha);

    /** Binds the framebuffer to draw into next, with a viewport of its whole size. */
    void bindTarget();

    /** Makes the target the one written last. */
    void flip() noexcept { written = 1 - written; }

    GLuint lastTexture() const noexcept { return textures[written]; }
    GLuint lastFramebuffer() const noexcept { return framebuffers[written]; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

private:
    GLuint framebuffers[2] = {0, 0};
    GLuint textures[2] = {0, 0};
    int written = 1; // so that the first draw goes into the first framebuffer
    int width = 0;
    int height = 0;
};

/** Draws a triangle strip of four corners with the program in use (positions and texture
    coordinates, eight floats each) and waits for it. */
void gfxDrawPaintStrip(GLProgram& program, const float* positions, const float* textureCoordinates);

/** Binds the texture on a unit and points the program's sampler uniform at that unit. */
void gfxBindSampler(GLProgram& program, const char* name, int unit, GLuint texture);

/** Reads width x height pixels at the origin of the framebuffer into a buffer of rows. */
bool gfxReadFramebuffer(GLuint framebuffer, int width, int height, std::vector<uint8_t>& pixels);
