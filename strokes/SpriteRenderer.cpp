/*
 * Draws a list of sprites into an offscreen framebuffer, one draw call per sprite, and copies the
 * pixels back into a canvas image. A render can be spread over several calls: the fresh one makes
 * the target and atlas texture, later ones draw onto them, and the one with readBack reads and
 * deletes them. A region render instead makes a target of its own on each call, just large enough
 * for the clip and the sprites that pass its tests. Both share the set-up, the sprite hooks and
 * the GL ids kept in the members. Free helpers create targets and stream vertex data.
 */
#include "strokes/SpriteRenderer.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteShaders.h"
#include "strokes/VectorMath.h"

#include <GLES2/gl2.h>

#include <vector>

#include <algorithm>
#include <cstring>

namespace
{
// Both constants must name the same unit: glActiveTexture takes the enum, while a sampler uniform
// takes the plain index.
constexpr GLenum spriteAtlasTextureUnit = GL_TEXTURE4;
constexpr int spriteAtlasTextureUnitIndex = 4;

/** The list positions a pass draws. */
void listRange(size_t count, float startFraction, float endFraction, size_t& first, size_t& end)
{
    // Truncation makes neighbouring passes meet exactly: with 10 sprites, 0 to 0.25 gives
    // positions 0 and 1, and 0.25 to 0.75 gives 2 to 6, so no sprite is drawn twice or missed. A
    // start beyond the end gives an empty loop in render.
    const double n = double(count);
    first = startFraction == 0.0f ? 0 : size_t(std::clamp(n * double(startFraction), 0.0, n));
    end = endFraction == 1.0f ? count : size_t(std::clamp(n * double(endFraction), 0.0, n));
}
} // namespace

SpriteRenderer::SpriteRenderer(SpriteSheet* spriteSheet) : sheet(spriteSheet)
{
}

SpriteRenderer::~SpriteRenderer()
{
    // A renderer that never built a program takes neither the lock nor the context. Otherwise both
    // must be held before the reset, which deletes a GL object.
    if (program != nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
        const GfxContextScope contextScope;
        program.reset();
    }
}

juce::String SpriteRenderer::vertexShaderSource() const
{
    return spriteVertexShader;
}
juce::String SpriteRenderer::fragmentShaderSource() const
{
    return spriteFragmentShader;
}
void SpriteRenderer::setExtraUniforms(const SxImageRgbaBytes&, bool)
{
}
void SpriteRenderer::prepareSprite(const Sprite&)
{
}
void SpriteRenderer::releaseExtraTextures(bool)
{
}

bool SpriteRenderer::buildProgram(const std::vector<const char*>& attributes)
{
    // The shader texts come from virtual methods, so the program is built at the first draw and
    // not in the constructor, where a subclass's override would not be reached yet.
    program = std::make_unique<GLProgram>(vertexShaderSource(), fragmentShaderSource());
    for (const char* name : attributes)
        program->addAttribute(name);
    if (program->link())
        return true;
    // Dropping the failed program leaves the pointer null, so the next render tries to build again
    // instead of using an unlinked one.
    program.reset();
    return false;
}

void SpriteRenderer::uploadAtlasTexture(bool alphaOnly)
{
    GLuint texture = 0;
    glActiveTexture(spriteAtlasTextureUnit);
    glGenTextures(1, &texture);
    atlasTexture = int(texture);
    if (sheet != nullptr)
        sheet->atlasTexture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps, and none are made here; without this setting
    // the texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const SxImageRgbaBytes* atlas = sheet != nullptr ? sheet->atlas : nullptr;
    if (atlas != nullptr && atlas->data != nullptr && atlas->width > 0 && atlas->height > 0)
    {
        if (alphaOnly)
        {
            // The atlas is in R, G, B, A order once loaded.
            std::vector<uint8_t> alpha(size_t(atlas->width) * size_t(atlas->height));
            // Each pixel takes four bytes with alpha last, so the alpha of pixel 2 is byte 2 x 4 +
            // 3 = 11.
            for (size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = atlas->data[i * 4 + 3];
            // The alpha rows are packed without padding. With an alignment of 4, GL would step 8
            // bytes per row for an atlas 5 wide, shearing the image and reading past the vector.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlas->width, atlas->height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                         alpha.data());
        }
        else
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas->width, atlas->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         atlas->data);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SpriteRenderer::uploadBuffers(const std::vector<SpriteSheetVertex>& sheetVertices,
                                   const std::vector<int32_t>& sheetIndices)
{
    GLuint ids[2] = {0, 0};
    glGenBuffers(2, ids);
    vertexBuffer = int(ids[0]);
    indexBuffer = int(ids[1]);
    glBindBuffer(GL_ARRAY_BUFFER, ids[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sheetVertices.size() * sizeof(SpriteSheetVertex)), sheetVertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ids[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sheetIndices.size() * sizeof(int32_t)), sheetIndices.data(),
                 GL_STATIC_DRAW);
    // Left bound, these buffers would make later client-side vertex and index pointers count as
    // offsets into them.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    clearGLError();
}

SpriteRenderer::SpriteDrawLocations SpriteRenderer::beginSpriteDraw(const SxImageRgbaBytes& canvas, int targetWidth,
                                                                    int targetHeight, bool colourMode, bool freshTarget)
{
    Mat4 projection;
    mat4Identity(&projection);
    // Sprite positions are target pixels: in a target 512 wide, x = 256 lands in the middle. Row 0
    // of the drawing is also row 0 of glReadPixels, so the read-back needs no vertical flip.
    mat4Orthographic(&projection, 0.0f, float(targetWidth), 0.0f, float(targetHeight), -1.0f, 1.0f);

    SpriteDrawLocations at;
    program->use();
    glUniform1i(program->getUniformLocation("u_do_use_grey_scale"), colourMode ? 1 : 0);
    glUniformMatrix4fv(program->getUniformLocation("u_projection_mat"), 1, GL_FALSE, projection.m);
    glActiveTexture(spriteAtlasTextureUnit);
    glBindTexture(GL_TEXTURE_2D, GLuint(atlasTexture));
    at.textureUniform = program->getUniformLocation("u_texture");
    glUniform1i(at.textureUniform, spriteAtlasTextureUnitIndex);
    glEnable(GL_BLEND);
    // Colour is blended by the source alpha, but alpha accumulates by its own rule: 0.5 drawn over
    // 0.5 gives 0.5 x (1 - 0.5) + 0.5 = 0.75. Using the colour factors for alpha as well would
    // give only 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    // This is the size of the canvas, not of the target; in renderRegion the two differ.
    glUniform2f(program->getUniformLocation("u_resolution"), float(canvas.width), float(canvas.height));
    at.modelUniform = program->getUniformLocation("u_model_mat");
    at.colourUniform = program->getUniformLocation("u_color");
    at.opacityUniform = program->getUniformLocation("u_opacity");
    at.positionUniform = program->getUniformLocation("u_pos");
    setExtraUniforms(canvas, freshTarget);

    at.positionAttribute = program->getAttributeIndex("a_position");
    at.texCoordAttribute = program->getAttributeIndex("a_tex_coords");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(at.positionAttribute));
    glEnableVertexAttribArray(GLuint(at.texCoordAttribute));
    return at;
}

void SpriteRenderer::endSpriteDraw(const SpriteDrawLocations& at)
{
    glDisableVertexAttribArray(GLuint(at.positionAttribute));
    glDisableVertexAttribArray(GLuint(at.texCoordAttribute));
    glDisable(GL_BLEND);
}

// GL ignores the name 0, so a second call does nothing. The zero also tells renderRegion to upload
// the atlas again.
void SpriteRenderer::deleteAtlasTexture()
{
    GLuint id = GLuint(atlasTexture);
    glDeleteTextures(1, &id);
    atlasTexture = 0;
}

void SpriteRenderer::deleteRenderTarget()
{
    GLuint texture = GLuint(framebufferTexture), frame = GLuint(framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &frame);
    framebufferTexture = 0;
    framebuffer = -1;
}

juce::Result SpriteRenderer::render(SxImageRgbaBytes& canvas, SpriteList& list, int width, int height, bool colourMode,
                                    const SxImageRgbaBytes* background, bool freshTarget, bool readBack,
                                    float startFraction, float endFraction)
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock); // the caller normally holds it already
    const GfxContextScope contextScope;
    // The watch must exist before the first GL step, because its result is what reports a failure
    // from any of the steps below.
    const GfxFailureWatch watch;
    sizeScale = float(std::max(canvas.width, canvas.height)) / 1024.0f;

    // Shared by the early exits. The tests matter because an exit can come before the atlas is
    // uploaded or after createFramebufferTexture has left its ids at 0.
    const auto endPass = [&]
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (atlasTexture != 0)
            deleteAtlasTexture();
        if (framebuffer > 0)
            deleteRenderTarget();
        releaseExtraTextures(true);
        return watch.result("sprite render");
    };

    if (freshTarget)
    {
        if (!createFramebufferTexture(framebuffer, framebufferTexture, width, height))
            return endPass();
    }
    else
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    if (background != nullptr)
        drawImageIntoFramebuffer(framebuffer, *background);
    // Set after the background, so the sprites do not depend on the viewport that drawing left
    // behind.
    glViewport(0, 0, width, height);

    if (freshTarget)
        uploadAtlasTexture();
    else if (sheet != nullptr)
        sheet->atlasTexture = GLuint(atlasTexture);

    // A new target's contents are undefined, so it needs either a background or a clear. A
    // continuing call must not clear, or it would lose the sprites already drawn.
    if (background == nullptr && freshTarget)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    if (program == nullptr && !buildProgram({"a_position", "a_tex_coords"}))
        return endPass();
    const SpriteDrawLocations at = beginSpriteDraw(canvas, width, height, colourMode, freshTarget);

    size_t first = 0, end = 0;
    listRange(list.size(), startFraction, endFraction, first, end);
    const SpriteSheet emptySheet;
    const SpriteSheet& drawSheet = sheet != nullptr ? *sheet : emptySheet;
    for (size_t i = first; i < end; ++i)
    {
        // Null entries draw nothing but still count as list positions, so they do not shift the
        // range.
        if (list[i] == nullptr)
            continue;
        prepareSprite(*list[i]);
        list[i]->drawWithUniforms(*program, canvas, drawSheet, at.positionAttribute, at.texCoordAttribute,
                                  at.modelUniform, at.textureUniform, at.colourUniform, at.opacityUniform,
                                  at.positionUniform, false);
    }

    endSpriteDraw(at);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));

    if (readBack)
    {
        deleteAtlasTexture();
        const bool failed = watch.anyFailed(); // nothing of a failed pass reaches the canvas
        if (!failed && colourMode)
            readTextureIntoImage(framebuffer, framebufferTexture, canvas);
        else if (!failed && canvas.data != nullptr)
        {
            // Rows of four-byte pixels are always a multiple of 4 bytes long, so this alignment
            // adds no padding.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, std::min(width, canvas.width), std::min(height, canvas.height), GL_RGBA,
                         GL_UNSIGNED_BYTE, canvas.data);
        }
    }

    // These go at the end of every call, with or without readBack, so whoever uses uploadBuffers
    // must upload again for the next one. The -1 is also what the stream helpers take as "no
    // buffer yet".
    for (int* buffer : {&vertexBuffer, &indexBuffer})
        if (*buffer > 0 && glIsBuffer(GLuint(*buffer)))
        {
            GLuint id = GLuint(*buffer);
            glDeleteBuffers(1, &id);
            *buffer = -1;
        }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (readBack)
        deleteRenderTarget();
    releaseExtraTextures(readBack);
    return watch.result("sprite render");
}

juce::Result SpriteRenderer::renderRegion(SxRect& dirty, SxImageRgbaBytes& canvas, SpriteList& list,
                                          const SxImageAlphaByte& mask, bool colourMode, const SxRect& clip,
                                          bool freshTarget, bool readBack, bool removeDrawn)
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    dirty = clip;
    // An unset or all-zero rectangle counts as no clip given, and then no sprite qualifies.
    const bool clipSet =
        !clip.isUnset() && !(clip.left == 0.0f && clip.top == 0.0f && clip.right == 0.0f && clip.bottom == 0.0f);
    auto qualifies = [&](const Sprite* s)
    {
        if (s == nullptr || !clipSet)
            return false;
        const float x = s->translation.x, y = s->translation.y;
        // Written as a negated test so that a NaN position fails it too, before the conversion to
        // int below.
        if (!(x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom))
            return false;
        // The mask is read at the truncated position: a sprite at (10.7, 3.2) looks at column 10
        // of row 3.
        const int mx = int(x), my = int(y);
        if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height)
            return false;
        return mask.getLinePointer(my)[mx] > 20;
    };
    // The region must be known before its target can be made, so the list is walked twice with the
    // same test. A sprite at x = 100 with width 20 extends the region to 80 through 119.
    for (const Sprite* s : list)
        if (qualifies(s))
            dirty.extendToIncludeRect(s->translation.x - s->size.x, s->translation.y - s->size.y,
                                      s->translation.x + s->size.x - 1.0f, s->translation.y + s->size.y - 1.0f);
    dirty.clipTo(0.0f, 0.0f, float(canvas.width - 1), float(canvas.height - 1));
    const float left = dirty.left, top = dirty.top;
    // Both edges are inclusive, hence the 1: 80 through 119 is 40 pixels.
    const int regionWidth = int(dirty.right - dirty.left + 1.0f);
    const int regionHeight = int(dirty.bottom - dirty.top + 1.0f);
    if (regionWidth <= 0 || regionHeight <= 0 || canvas.data == nullptr)
        return juce::Result::ok();

    const GfxContextScope contextScope;
    const GfxFailureWatch watch;
    // The region's size changes from call to call, so its target is made here and deleted at the
    // end even without readBack; only the atlas and program can carry over.
    if (!createFramebufferTexture(framebuffer, framebufferTexture, regionWidth, regionHeight))
        return watch.result("sprite region render");
    glViewport(0, 0, regionWidth, regionHeight);
    if (freshTarget || atlasTexture == 0)
        uploadAtlasTexture();
    else if (sheet != nullptr)
        sheet->atlasTexture = GLuint(atlasTexture);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    if ((freshTarget || program == nullptr) && !buildProgram({"a_position", "a_tex_coords"}))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteAtlasTexture();
        deleteRenderTarget();
        releaseExtraTextures(true);
        return watch.result("sprite region render");
    }
    const SpriteDrawLocations at = beginSpriteDraw(canvas, regionWidth, regionHeight, colourMode, freshTarget);

    const SpriteSheet emptySheet;
    const SpriteSheet& drawSheet = sheet != nullptr ? *sheet : emptySheet;
    for (size_t i = 0; i < list.size();)
    {
        Sprite* s = list[i];
        if (!qualifies(s))
        {
            ++i;
            continue;
        }
        // The target's origin is the region's corner, so with left = 80 a sprite at x = 100 is
        // drawn at 20. The shift is undone after the draw because a sprite that stays in the list
        // must keep its canvas position.
        s->translation.x -= left;
        s->translation.y -= top;
        prepareSprite(*s);
        s->drawWithUniforms(*program, canvas, drawSheet, at.positionAttribute, at.texCoordAttribute, at.modelUniform,
                            at.textureUniform, at.colourUniform, at.opacityUniform, at.positionUniform, false);
        s->translation.x += left;
        s->translation.y += top;
        if (removeDrawn)
        {
            // The sprite must have come from new and be held by nobody else. Erasing moves the
            // next sprite to position i, so the index stays; advancing it would skip one.
            delete s;
            list.erase(list.begin() + std::ptrdiff_t(i));
        }
        else
            ++i;
    }

    endSpriteDraw(at);

    if (readBack && !watch.anyFailed()) // nothing of a failed pass reaches the canvas
    {
        deleteAtlasTexture();

        // The pixels go through an image of the region's size because glReadPixels here writes
        // consecutive rows and cannot step by the canvas's row length.
        SxImageRgbaBytes region(regionWidth, regionHeight);
        if (colourMode)
            readTextureIntoImage(framebuffer, framebufferTexture, region);
        else if (region.data != nullptr)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, regionWidth, regionHeight, GL_RGBA, GL_UNSIGNED_BYTE, region.data);
        }
        canvas.blitFrom(region, 0.0f, 0.0f, float(regionWidth - 1), float(regionHeight - 1), left, top);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteRenderTarget();
    releaseExtraTextures(readBack);
    if (readBack)
    {
        // After a successful read-back the atlas is already gone and this does nothing; after a
        // failed pass this is where it is deleted.
        deleteAtlasTexture();
        program.reset();
    }
    return watch.result("sprite region render");
}

//==================================================================================================

bool createFramebufferTexture(int& framebuffer, int& texture, int width, int height, const uint8_t* initialRgba)
{
    // The ids are overwritten, not deleted, so the caller must have released an earlier target.
    // They receive the new names only once the framebuffer has passed its check.
    framebuffer = 0;
    texture = 0;
    GLuint frame = 0, tex = 0;
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    clearGLError();
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    clearGLError();
    if (frame == 0 || tex == 0)
    {
        gfxReportFailure("sprite target: no framebuffer or texture name");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &frame);
        glDeleteTextures(1, &tex);
        return false;
    }
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL ES 2 samples textures whose sides are not powers of two only with clamped edges and
    // no mipmaps, and targets here can have any size.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    clearGLError();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, initialRgba);
    clearGLError();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    clearGLError();
    // The framebuffer keeps its attachment; unbinding just prevents the target from being sampled
    // while it is drawn to.
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!gfxCheckBoundFramebuffer("sprite target"))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &frame);
        glDeleteTextures(1, &tex);
        return false;
    }
    framebuffer = int(frame);
    texture = int(tex);
    return true;
}

namespace
{
template <typename T> void uploadStream(GLenum target, const T* data, size_t count, int& buffer, size_t& capacityBytes)
{
    if (data == nullptr || count == 0)
        return;
    // For example, 100 floats allocate 400 bytes, 60 floats then overwrite the first 240, and 150
    // floats allocate 600. Old data stays behind a shorter batch, so a draw must use the count of
    // its own batch.
    const size_t bytes = count * sizeof(T);
    if (buffer == -1)
    {
        GLuint id = 0;
        glGenBuffers(1, &id);
        buffer = int(id);
        // The caller may still hold the capacity of a deleted buffer; kept, it could send the
        // first upload to glBufferSubData on a buffer without storage.
        capacityBytes = 0;
    }
    glBindBuffer(target, GLuint(buffer));
    if (bytes > capacityBytes)
    {
        // A batch larger than any before gets storage of its own size.
        glBufferData(target, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        capacityBytes = bytes;
    }
    else
        glBufferSubData(target, 0, GLsizeiptr(bytes), data);
}
} // namespace

void uploadVertexBufferStream(const float* data, size_t count, int& buffer, size_t& capacityBytes)
{
    uploadStream(GL_ARRAY_BUFFER, data, count, buffer, capacityBytes);
}

// The index buffer needs its own id and capacity variables, since the capacity describes the
// storage of one buffer only.
void uploadIndexBufferStream(const uint16_t* data, size_t count, int& buffer, size_t& capacityBytes)
{
    uploadStream(GL_ELEMENT_ARRAY_BUFFER, data, count, buffer, capacityBytes);
}
