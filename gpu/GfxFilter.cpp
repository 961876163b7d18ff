/*
 * Draws an input texture as a four-corner strip into the filter's own framebuffer, then passes
 * size and render on to each target, so one renderFrame runs the whole chain below it. The
 * framebuffer is made on demand from the input size, and a size that failed is not tried again
 * until the framebuffer state is reset. Uniform values are staged by name and sent at the start of
 * each draw. A read-back through the shared buffer blocks the filter until freeReadPixels.
 */
#include "gpu/GfxFilter.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/ProgramCache.h"

#include <memory>

namespace
{
const float stripVertices[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

// Each row gives the texture coordinates for the corners of stripVertices in the same order, and
// equals rotateTextureCoordinate applied to the corners of row 0. For rotation 1, corner (1, 0)
// becomes (1, 1), the second pair of its row. Change the table and that switch together.
const float rotationCoordinates[6][8] = {
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, // unchanged
    {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, // a quarter turn one way
    {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, // a quarter turn the other way
    {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, // flipped vertically
    {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, // flipped horizontally
    {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f}, // transposed
};

// One read-back may be outstanding in the whole process; its buffer is kept here. A buffer of up to
// one full tile stays allocated after it is handed back, so that the tiled runner does not fault in
// fresh pages for every tile; larger ones are freed.
std::unique_ptr<uint8_t[]> readBackBuffer;
size_t readBackCapacity = 0;
// 2000 x 2000 RGBA pixels, 16,000,000 bytes.
constexpr size_t keptReadBackBytes = size_t(2000) * 2000 * 4;

// In these rows the strip's horizontal edge runs along the texture's vertical axis, so the
// output's width comes from the input's height.
bool swapsSides(int rotation)
{
    return rotation == 1 || rotation == 2 || rotation == 5;
}
} // namespace

const float* GfxFilter::stripPositions()
{
    return stripVertices;
}

const float* GfxFilter::textureCoordinatesForRotation(int rotation)
{
    if (rotation < 0 || rotation > 5)
        return nullptr;
    return rotationCoordinates[rotation];
}

//==================================================================================================
void GfxFilter::renderFrame()
{
    // An unknown rotation ends the frame here: nothing is drawn and the targets are not told.
    const float* coordinates = textureCoordinatesForRotation(rotation);
    if (coordinates == nullptr)
        return;
    const GfxContextScope contextScope;
    renderToTexture(stripVertices, coordinates, inputTexture);
    // Waits until the GPU has finished this draw before the targets sample the result.
    glFinish();
    notifyTargets();
}

void GfxFilter::setInputTexture(GLuint texture, int index)
{
    inputTexture = texture;
}

void GfxFilter::setInputSize(GfxSize size, int index)
{
    // A size offered during a read-back is dropped, not remembered; the source offers it again
    // with its next notifyTargets. An equal size keeps the existing framebuffer.
    if (renderingBlocked || size == inputSize)
        return;
    inputSize = size;
    inputSizeChanged();
}

void GfxFilter::setInputRotation(int newRotation, int index)
{
    rotation = newRotation;
}

void GfxFilter::endProcessing()
{
    for (auto* target : targets)
        target->endProcessing();
}

void GfxFilter::releaseResources()
{
    // With the program gone beginRender refuses to draw, so the filter must be initialised again
    // before further use.
    removeAllTargets();
    deleteOutputTexture();
    deleteFramebuffer();
    releaseProgram();
}

void GfxFilter::forceProcessingAtSize(GfxSize size)
{
    // An exact size replaces inputSize and cancels any maximum. Zero in both directions only
    // clears sizeForced and leaves inputSize as it is; one non-zero side is enough to count as a
    // size.
    if (size.width != 0.0f || size.height != 0.0f)
    {
        inputSize = size;
        forcedMaximumSize = {};
        sizeForced = true;
    }
    else
    {
        sizeForced = false;
    }
}

void GfxFilter::forceMaximumSize(GfxSize size)
{
    // Shares sizeForced with forceProcessingAtSize, so passing zero in both directions to either
    // one lifts the force.
    if (size.width != 0.0f || size.height != 0.0f)
    {
        forcedMaximumSize = size;
        sizeForced = true;
    }
    else
    {
        sizeForced = false;
    }
}

//==================================================================================================
uint8_t* GfxFilter::allocateReadBackBuffer(GfxSize size, unsigned int& rowBytes)
{
    // For 640 x 480 this gives 2560 bytes a row and 1,228,800 bytes in all. The sides are widened
    // to size_t before multiplying, as the product could overflow an int. An empty size gives null
    // and 0 bytes a row.
    const int width = int(size.width);
    const int height = int(size.height);
    rowBytes = unsigned(size.width * 4.0f);
    if (width <= 0 || height <= 0)
    {
        rowBytes = 0;
        return nullptr;
    }
    // A buffer left by a read that was never handed back is reused when it is large enough and
    // freed before it is replaced otherwise, so back-to-back reads neither leak nor double-free.
    const size_t needed = size_t(width) * size_t(height) * 4;
    if (readBackBuffer == nullptr || readBackCapacity < needed)
    {
        // The old block goes before the new one is requested, so both are never held together.
        // With the capacity already 0, a failed allocation leaves an empty but consistent state.
        readBackBuffer.reset();
        readBackCapacity = 0;
        readBackBuffer.reset(new uint8_t[needed]);
        readBackCapacity = needed;
    }
    return readBackBuffer.get();
}

uint8_t* GfxFilter::readPixels(unsigned int& rowBytes)
{
    const GfxContextScope contextScope;
    // Set before the checks, so even a null result leaves the filter blocked and the caller must
    // still call freeReadPixels. The returned pointer belongs to the shared buffer: the next read
    // by any filter may overwrite or free it.
    renderingBlocked = true;
    rowBytes = 0;
    // Without a program nothing was drawn; without a framebuffer of ours a read would read another.
    if (program == nullptr || !bindOutputFramebuffer())
        return nullptr;
    const GfxSize size = getFramebufferSize();
    uint8_t* pixels = allocateReadBackBuffer(size, rowBytes);
    if (pixels != nullptr)
        glReadPixels(0, 0, GLsizei(size.width), GLsizei(size.height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return pixels;
}

void GfxFilter::freeReadPixels()
{
    // A 4000 x 3000 read (48,000,000 bytes) is freed here, while one of exactly 2000 x 2000 is
    // kept. The buffer is shared by all filters, but the block lifted below is this filter's own.
    if (readBackCapacity > keptReadBackBytes)
    {
        readBackBuffer.reset();
        readBackCapacity = 0;
    }
    renderingBlocked = false;
}

// Bypasses the shared buffer, so it neither blocks rendering nor needs freeReadPixels. The size
// must match exactly because the read fills image.data with no cropping or scaling.
bool GfxFilter::readPixelsIntoImage(SxImageRgbaBytes& image)
{
    const GfxContextScope contextScope;
    if (program == nullptr || !bindOutputFramebuffer())
        return false;
    const GfxSize size = getFramebufferSize();
    if (image.data == nullptr || image.width != int(size.width) || image.height != int(size.height))
        return false;
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    return true;
}

//==================================================================================================
bool GfxFilter::initWithFragmentShader(const juce::String& fragment)
{
    return initWithShaders(gfxDefaultVertexShader, fragment);
}

bool GfxFilter::initWithShaders(const juce::String& vertex, const juce::String& fragment)
{
    // Initialising again keeps the existing output texture, so targets holding its id stay
    // connected.
    if (outputTexture == 0)
        createOutputTexture();
    renderingBlocked = false;
    rotation = 0;
    setBackgroundColour(0.0f, 0.0f, 0.0f, 0.0f);
    const GfxContextScope contextScope;

    program = getProgramForShaders(vertex, fragment);
    // The program may come from the cache already linked. Attribute locations take effect only at
    // linking, so they are bound just for an unlinked one. An override of getProgramForShaders
    // must return a program, as it is used here straight away.
    if (!program->isLinked())
        bindAttributes();
    if (!ensureProgramLinked())
    {
        // GLProgram::link has logged why; a filter without a program never draws nor reads back.
        gfxReportFailure(juce::String(getClassName()) + ": no usable shader program");
        program.reset();
        return false;
    }

    // Locations are fixed by linking, so they can be asked for only from here on.
    positionAttribute = program->getAttributeIndex("position");
    textureCoordinateAttribute = program->getAttributeIndex("inputTextureCoordinate");
    inputImageTextureUniform = program->getUniformLocation("inputImageTexture");
    program->use();
    return true;
}

// Done on demand rather than in the constructor, where the virtual getClassName would still give
// the base class's name. A key set before initialisation is kept.
void GfxFilter::ensureCacheKey()
{
    if (cacheKey.isEmpty())
        cacheKey = stripClassPrefix(getClassName());
}

std::shared_ptr<GLProgram> GfxFilter::getProgramForShaders(const juce::String& vertex, const juce::String& fragment)
{
    ensureCacheKey();
    return ProgramCache::obtainProgram(cacheKey, useProgramCache, replaceCachedProgram, vertex, fragment);
}

bool GfxFilter::ensureProgramLinked()
{
    if (program == nullptr)
        return false;
    // A shared program that is already linked is not linked a second time.
    return program->isLinked() || program->link();
}

void GfxFilter::releaseProgram()
{
    if (program == nullptr)
        return;
    const GfxContextScope contextScope; // the last share deletes the program
    program.reset();
}

void GfxFilter::bindAttributes()
{
    program->addAttribute("position");
    program->addAttribute("inputTextureCoordinate");
}

// With rotation 1, 640 x 480 becomes 480 x 640.
GfxSize GfxFilter::getRotatedSize(GfxSize size, int index)
{
    if (swapsSides(rotation))
        return {size.height, size.width};
    return size;
}

// Rotation 1 takes (0.25, 0) to (1, 0.25), and rotation 2 takes that back to (0.25, 0); 3, 4 and 5
// each undo themselves. Unlike textureCoordinatesForRotation, a value outside 0 to 5 is treated as
// unchanged.
GfxPoint GfxFilter::rotateTextureCoordinate(GfxPoint p, int rotationToApply)
{
    switch (rotationToApply)
    {
    case 1:
        return {1.0f - p.y, p.x};
    case 2:
        return {p.y, 1.0f - p.x};
    case 3:
        return {p.x, 1.0f - p.y};
    case 4:
        return {1.0f - p.x, p.y};
    case 5:
        return {p.y, p.x};
    default:
        return p;
    }
}

//==================================================================================================
void GfxFilter::inputSizeChanged()
{
    const GfxContextScope contextScope;
    // Deleting first also clears framebufferFailed, which gives a filter that failed at the old
    // size a fresh attempt at the new one.
    deleteFramebuffer();
    bindFramebuffer();
}

// The storage is replaced under the same texture id, so a target that holds the id samples the new
// image without being given another. The null data only reserves memory: the contents are
// undefined until the first clear or draw.
GLuint GfxFilter::makeFramebufferFor(GLuint texture, GfxSize size, const char* owner)
{
    GLuint newFramebuffer = 0;
    glGenFramebuffers(1, &newFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, newFramebuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(size.width), GLsizei(size.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (gfxCheckBoundFramebuffer(owner))
        return newFramebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &newFramebuffer);
    // A refused allocation can leave its own GL error behind, which the next gfxCheckNoError would
    // pin on an unrelated call.
    gfxClearErrors();
    return 0;
}

bool GfxFilter::createFramebuffer(GfxSize size)
{
    // glBindTexture acts on the active unit, so working on unit 1 leaves the input bound on unit 2
    // undisturbed.
    glActiveTexture(GL_TEXTURE1);
    framebuffer = makeFramebufferFor(outputTexture, size, getClassName());
    return framebuffer != 0;
}

void GfxFilter::deleteFramebuffer()
{
    // Reset ahead of the early return, because after a failure there is no framebuffer and the
    // flag would otherwise stay set.
    framebufferFailed = false;
    if (framebuffer == 0)
        return;
    const GfxContextScope contextScope;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

bool GfxFilter::useProgramNow()
{
    if (program == nullptr)
        return false;
    program->use();
    return true;
}

// Either id may be 0 on its own. The failure flag is cleared first for the same reason as in
// deleteFramebuffer.
void GfxFilter::deleteFramebufferPair(GLuint& secondFramebuffer)
{
    framebufferFailed = false;
    if (framebuffer == 0 && secondFramebuffer == 0)
        return;
    const GfxContextScope contextScope;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    if (secondFramebuffer != 0)
        glDeleteFramebuffers(1, &secondFramebuffer);
    framebuffer = 0;
    secondFramebuffer = 0;
}

bool GfxFilter::bindFramebuffer()
{
    if (inputSize.width == 0.0f || inputSize.height == 0.0f || framebufferFailed)
        return false;
    if (framebuffer == 0)
    {
        const GfxSize size = getFramebufferSize();
        if (!createFramebuffer(size))
        {
            // Reported once; tried again only at a new size.
            deleteFramebuffer();
            // Must follow deleteFramebuffer, which clears the flag; in the other order every draw
            // would try again and report again.
            framebufferFailed = true;
            return false;
        }
        // Runs only when the framebuffer has just been made, so uniforms that depend on the size
        // are staged once per size rather than per draw.
        setupForSize(size);
    }
    const GfxSize size = getFramebufferSize();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The viewport is context state shared by all filters, so it is set on each bind and not just
    // when the framebuffer is made.
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    return true;
}

// With a non-zero framebuffer stored, bindFramebuffer goes straight to binding: it allocates no
// storage and does not call setupForSize. The size is cut to whole pixels, 639.8 becoming 639.
void GfxFilter::setExternalFramebuffer(GLuint externalFramebuffer, GLuint texture, GfxSize size)
{
    framebuffer = externalFramebuffer;
    outputTexture = texture;
    inputSize = {float(int(size.width)), float(int(size.height))};
}

// The framebuffer comes before the uniforms because making it can call setupForSize, whose staged
// values must be part of this draw.
bool GfxFilter::beginRender()
{
    if (renderingBlocked || program == nullptr)
        return false;
    if (!bindFramebuffer())
        return false; // no input size yet: drawing now would land in some other filter's framebuffer
    program->use();
    applyUniforms();
    return true;
}

void GfxFilter::clearToBackground()
{
    glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2], backgroundColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The sampler takes the unit's number (2), not the GL_TEXTURE2 constant. The uniform goes to the
// program in use, so beginRender must have run.
void GfxFilter::bindInputTexture(int unit, GLuint texture)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(inputImageTextureUniform, unit);
}

void GfxFilter::setStripAttributes(const float* vertices, const float* textureCoordinates)
{
    // Client-side arrays: a buffer left bound by another renderer would turn them into offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(positionAttribute));
    glEnableVertexAttribArray(GLuint(textureCoordinateAttribute));
    // GL reads client-side arrays only when drawing, so both pointers must stay valid until
    // glDrawArrays returns. Stride 0 means tightly packed pairs of floats.
    glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLuint(textureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
}

void GfxFilter::renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture)
{
    const GfxContextScope contextScope;
    if (!beginRender())
        return;
    // Clearing acts on whichever framebuffer is bound, so it has to wait until beginRender has
    // succeeded. The four strip vertices then form two triangles that share the diagonal.
    clearToBackground();
    bindInputTexture(2, texture);
    setStripAttributes(vertices, textureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GfxFilter::notifyTargets()
{
    const GfxSize size = getOutputFrameSize();
    // Copy: a target's render may not change our list, but the loop must not depend on that.
    const auto targetsNow = targets;
    const auto indicesNow = targetTextureIndices;
    // The two lists run in parallel: entry i of the indices is the input slot used on target i.
    for (size_t i = 0; i < targetsNow.size(); ++i)
    {
        if (targetsNow[i] == targetToIgnoreForUpdates)
            continue;
        // The size goes first so that the target's framebuffer fits before it renders. renderFrame
        // notifies that target's own targets in turn, so one branch finishes before the next
        // starts.
        targetsNow[i]->setInputSize(size, indicesNow[i]);
        targetsNow[i]->renderFrame();
    }
}

void GfxFilter::setBackgroundColour(float red, float green, float blue, float alpha)
{
    backgroundColour[0] = red;
    backgroundColour[1] = green;
    backgroundColour[2] = blue;
    backgroundColour[3] = alpha;
}

//==================================================================================================
void GfxFilter::StagedUniforms::stageInteger(int value, const juce::String& name)
{
    // An earlier entry is removed and the new one appended, which keeps values and names at
    // matching positions. Staging a = 1, b = 2, a = 3 leaves b = 2, a = 3.
    const int existing = integerNames.indexOf(name);
    if (existing >= 0)
    {
        integers.erase(integers.begin() + existing);
        integerNames.remove(existing);
    }
    integers.push_back(value);
    integerNames.add(name);
}

void GfxFilter::StagedUniforms::stageFloat(float value, const juce::String& name)
{
    // Each type has its own list, so a name staged as both integer and float stays in both, and
    // applyTo sends the float later.
    const int existing = floatNames.indexOf(name);
    if (existing >= 0)
    {
        floats.erase(floats.begin() + existing);
        floatNames.remove(existing);
    }
    floats.push_back(value);
    floatNames.add(name);
}

void GfxFilter::StagedUniforms::stagePoint(GfxPoint value, const juce::String& name)
{
    const int existing = pointNames.indexOf(name);
    if (existing >= 0)
    {
        points.erase(points.begin() + existing);
        pointNames.remove(existing);
    }
    points.push_back(value);
    pointNames.add(name);
}

// Looks locations up by name on each call, so staged values carry over to a newly made program.
// Nothing is removed, so the same values go out again with the next draw. GL ignores a uniform set
// at location -1.
void GfxFilter::StagedUniforms::applyTo(GLProgram& target) const
{
    target.use();
    for (size_t i = 0; i < integers.size(); ++i)
        glUniform1i(target.getUniformLocation(integerNames[int(i)]), integers[i]);
    for (size_t i = 0; i < floats.size(); ++i)
        glUniform1f(target.getUniformLocation(floatNames[int(i)]), floats[i]);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const GLfloat value[2] = {points[i].x, points[i].y};
        glUniform2fv(target.getUniformLocation(pointNames[int(i)]), 1, value);
    }
}

// Staging touches no GL state, so it needs neither a context nor a linked program.
void GfxFilter::setIntegerUniform(int value, const juce::String& name)
{
    staged.stageInteger(value, name);
}

void GfxFilter::setFloatUniform(float value, const juce::String& name)
{
    staged.stageFloat(value, name);
}

void GfxFilter::setPointUniform(GfxPoint value, const juce::String& name)
{
    staged.stagePoint(value, name);
}

void GfxFilter::applyUniforms()
{
    // A scope of its own, since this can be called outside a draw; within beginRender it nests in
    // the caller's.
    const GfxContextScope contextScope;
    if (program != nullptr)
        staged.applyTo(*program);
}
