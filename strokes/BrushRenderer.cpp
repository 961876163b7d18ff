/*
 * Paints sprites one at a time on the GPU into an off-screen texture, then copies the result into
 * a CPU image. Both render methods take the same path: bindTarget keeps or makes the target,
 * missing textures and the shader program are made, drawSpritesOneByOne blends the list, and
 * readTextureIntoImage fills the canvas. GL names stay in plain members between calls, 0 meaning
 * no texture and -1 no framebuffer, so a sequence of calls adds to one target. GL work runs under
 * gpuRenderLock while a GfxContextScope is alive.
 */
#include "strokes/BrushRenderer.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteRenderer.h"
#include "strokes/SpriteShaders.h"
#include "strokes/SpriteSheet.h"
#include "strokes/VectorMath.h"

#include <GLES2/gl2.h>

#include <memory>

namespace
{
// glActiveTexture takes the enum while a sampler uniform takes the plain index, so each unit is
// written twice and both forms must change together. Atlas and source use different units because
// the source-copy pass sets both samplers for the same draw.
constexpr GLenum atlasTextureUnit = GL_TEXTURE4;
constexpr int atlasTextureUnitIndex = 4;
constexpr GLenum sourceTextureUnit = GL_TEXTURE3;
constexpr int sourceTextureUnitIndex = 3;

// Clearing the name makes a second call harmless, and the zero is what tells render to upload
// again.
void deleteTexture(unsigned int& texture)
{
    if (texture == 0)
        return;
    GLuint id = GLuint(texture);
    glDeleteTextures(1, &id);
    texture = 0;
}

// Width and height keep their old values. That cannot cause a false reuse, because bindTarget also
// requires framebuffer > 0.
void deleteTarget(int& framebuffer, unsigned int& texture)
{
    deleteTexture(texture);
    if (framebuffer > 0)
    {
        GLuint id = GLuint(framebuffer);
        glDeleteFramebuffers(1, &id);
    }
    framebuffer = -1;
}

/** Binds the target of this call, making a new one when the call starts a sequence or the held
    target cannot serve the canvas (none, or another size). A fresh target starts as the
    background (premultiplied) or transparent black. False when GL cannot make it. */
bool bindTarget(int& framebuffer, unsigned int& texture, int& width, int& height, const SxImageRgbaBytes& canvas,
                const SxImageRgbaBytes* background, bool freshTarget, bool& madeNew)
{
    madeNew = false;
    // An 800 x 600 target asked to serve an 800 x 601 canvas is replaced, and the strokes it held
    // are not carried over.
    const bool reuse = !freshTarget && framebuffer > 0 && width == canvas.width && height == canvas.height;
    if (reuse)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        if (background != nullptr)
            drawImageIntoFramebuffer(framebuffer, *background);
        return true;
    }

    // The old target goes first, so if creation fails below, the members already say that none is
    // held and the next call starts anew.
    deleteTarget(framebuffer, texture);
    std::unique_ptr<uint8_t[]> start;
    int startWidth = 0, startHeight = 0;
    if (background != nullptr)
        start = makePremultipliedRgba(*background, nullptr, startWidth, startHeight);
    // A background that converts to the canvas's size becomes the texture's first content. One of
    // 400 x 300 for an 800 x 600 canvas has 480,000 bytes where the upload reads 1,920,000, so
    // zeros are uploaded instead and the background is drawn in afterwards.
    const bool startFits = start != nullptr && startWidth == canvas.width && startHeight == canvas.height;
    // Without a background the target starts cleared; a zero-filled start is one upload.
    if (start == nullptr || !startFits)
        start.reset(new uint8_t[size_t(canvas.width) * size_t(canvas.height) * 4]());
    // Creation writes to locals, so the held names change only once it has succeeded.
    int frame = -1, tex = 0;
    if (!createFramebufferTexture(frame, tex, canvas.width, canvas.height, start.get()))
        return false;
    framebuffer = frame;
    texture = unsigned(tex);
    madeNew = true;
    width = canvas.width;
    height = canvas.height;
    if (background != nullptr && !startFits) // a background of another size is stretched over it
        drawImageIntoFramebuffer(framebuffer, *background);
    return true;
}

/** The atlas of the sheet as a texture on unit 4 (a 1 x 1 transparent texel without one). */
unsigned int uploadAtlas(const SpriteSheet* sheet)
{
    // Selected before the texture is made, so that the binding needed for the upload lands on the
    // atlas unit.
    glActiveTexture(atlasTextureUnit);
    const SxImageRgbaBytes* atlas = sheet != nullptr ? sheet->atlas : nullptr;
    if (atlas == nullptr || atlas->data == nullptr || atlas->width <= 0 || atlas->height <= 0)
    {
        const uint8_t none[4] = {0, 0, 0, 0};
        return createClampedRgbaTexture(none, 1, 1);
    }
    return createClampedRgbaTexture(atlas->data, atlas->width, atlas->height);
}

/** Builds the per-sprite program; null (the failure reported by the link) when it does not link. */
std::unique_ptr<GLProgram> buildSpriteProgram(const char* fragmentText)
{
    // Needs the GPU context to be current. A null result leaves the caller's member empty, so the
    // next render tries the build again.
    auto program = std::make_unique<GLProgram>(spriteVertexShader, fragmentText);
    program->addAttribute("a_position");
    program->addAttribute("a_tex_coords");
    if (!program->link())
        return nullptr;
    return program;
}

/** Draws the sprites in order with the program in use, under a pixel projection of the target,
    blended "over" onto the premultiplied target. */
void drawSpritesOneByOne(GLProgram& program, const SxImageRgbaBytes& canvas, const SpriteSheet* sheet,
                         const SpriteList& sprites)
{
    // Uniforms go to the program in use, so the caller must have called use() first. The
    // projection maps pixels to clip space: on a canvas 200 wide, x = 0, 100 and 200 become -1, 0
    // and 1.
    Mat4 projection;
    mat4Identity(&projection);
    mat4Orthographic(&projection, 0.0f, float(canvas.width), 0.0f, float(canvas.height), -1.0f, 1.0f);
    glUniformMatrix4fv(program.getUniformLocation("u_projection_mat"), 1, GL_FALSE, projection.m);
    glUniform2f(program.getUniformLocation("u_resolution"), float(canvas.width), float(canvas.height));
    const int textureUniform = program.getUniformLocation("u_texture");
    const int modelUniform = program.getUniformLocation("u_model_mat");
    const int colourUniform = program.getUniformLocation("u_color");
    const int opacityUniform = program.getUniformLocation("u_opacity");
    const int positionUniform = program.getUniformLocation("u_pos");
    const int positionAttribute = program.getAttributeIndex("a_position");
    const int texCoordAttribute = program.getAttributeIndex("a_tex_coords");

    glEnable(GL_BLEND);
    // Treats the sprite's colour as straight and the target as premultiplied. Red at alpha 0.5
    // over a target holding red 0.5 and alpha 0.5 gives red 1 x 0.5 + 0.5 x 0.5 = 0.75 and alpha
    // 0.5 x (1 - 0.5) + 0.5 = 0.75, which is premultiplied again.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    // With no buffer bound, GL takes attribute and index pointers as client memory addresses; a
    // leftover binding would turn them into offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(positionAttribute));
    glEnableVertexAttribArray(GLuint(texCoordAttribute));
    // Stands in for a null sheet, since the sprites take theirs by reference.
    const SpriteSheet emptySheet;
    const SpriteSheet& drawSheet = sheet != nullptr ? *sheet : emptySheet;
    for (const Sprite* sprite : sprites)
        if (sprite != nullptr)
            sprite->drawWithUniforms(program, canvas, drawSheet, positionAttribute, texCoordAttribute, modelUniform,
                                     textureUniform, colourUniform, opacityUniform, positionUniform, false);
    // Blending and enabled arrays are context state, so they are switched off here rather than
    // left for the next draw in this context.
    glDisableVertexAttribArray(GLuint(positionAttribute));
    glDisableVertexAttribArray(GLuint(texCoordAttribute));
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
} // namespace

//==================================================================================================

BrushRenderer::BrushRenderer(SpriteSheet* spriteSheet) : sheet(spriteSheet)
{
}

BrushRenderer::~BrushRenderer()
{
    // A renderer that holds no GL objects is destroyed without taking the lock or touching the
    // context.
    if (program == nullptr && framebuffer <= 0 && atlasTexture == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope contextScope;
    // Reset by hand because the member's own destruction would come after this body, when the
    // context scope and the lock are gone.
    program.reset();
    deleteTarget(framebuffer, framebufferTexture);
    deleteTexture(atlasTexture);
}

void BrushRenderer::setSheet(SpriteSheet* newSheet)
{
    // The pointer decides: setting the held sheet again keeps the uploaded texture.
    if (newSheet != sheet && atlasTexture != 0)
    {
        std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
        const GfxContextScope contextScope;
        deleteTexture(atlasTexture);
    }
    sheet = newSheet;
}

juce::Result BrushRenderer::render(SxImageRgbaBytes& canvas, const SpriteList& sprites,
                                   const SxImageRgbaBytes* background, bool freshTarget, bool finish)
{
    // Rejected before any GL work, so a target held from an earlier call stays as it was, even
    // with finish set.
    if (canvas.data == nullptr || canvas.width <= 0 || canvas.height <= 0)
        return juce::Result::fail("brush render: no canvas");
    // The lock is declared before the context scope, so the context is let go while the lock is
    // still held.
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope contextScope;
    const GfxFailureWatch watch;

    bool madeNew = false;
    if (bindTarget(framebuffer, framebufferTexture, width, height, canvas, background, freshTarget, madeNew))
    {
        // Set after bindTarget, which may have drawn a background of its own.
        glViewport(0, 0, canvas.width, canvas.height);
        if (atlasTexture == 0)
            atlasTexture = uploadAtlas(sheet);
        // Written on every call, because another renderer given the same sheet stores its own
        // texture name in this field.
        if (sheet != nullptr)
            sheet->atlasTexture = atlasTexture;
        if (program == nullptr)
            program = buildSpriteProgram(spriteFragmentShader);
        if (program != nullptr)
        {
            // bindTarget's path for a new target has no bind call of its own, so the framebuffer
            // is bound here for both paths.
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
            program->use();
            glUniform1i(program->getUniformLocation("u_do_use_grey_scale"), 1);
            glActiveTexture(atlasTextureUnit);
            glBindTexture(GL_TEXTURE_2D, GLuint(atlasTexture));
            glUniform1i(program->getUniformLocation("u_texture"), atlasTextureUnitIndex);
            drawSpritesOneByOne(*program, canvas, sheet, sprites);
            if (!watch.anyFailed()) // nothing of a failed pass reaches the canvas
                readTextureIntoImage(framebuffer, int(framebufferTexture), canvas);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A failure also ends the sequence: the next call finds no target and starts from its
    // background or transparent black, even without freshTarget. The atlas and the program are
    // kept.
    if (finish || watch.anyFailed())
        deleteTarget(framebuffer, framebufferTexture);
    return watch.result("brush render");
}

//==================================================================================================

BrushRendererSrcCopy::BrushRendererSrcCopy(SpriteSheet* spriteSheet) : sheet(spriteSheet)
{
}

BrushRendererSrcCopy::~BrushRendererSrcCopy()
{
    if (program == nullptr && framebuffer <= 0 && atlasTexture == 0 && sourceTexture == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope contextScope;
    // Freed inside the body, as in BrushRenderer's destructor, while the context is still current.
    program.reset();
    deleteTarget(framebuffer, framebufferTexture);
    deleteTexture(atlasTexture);
    deleteTexture(sourceTexture);
}

juce::Result BrushRendererSrcCopy::render(SxImageRgbaBytes& canvas, const SxImageRgbaBytes& source,
                                          const SpriteList& sprites, const SxImageRgbaBytes* background,
                                          bool freshTarget, bool finish)
{
    if (canvas.data == nullptr || canvas.width <= 0 || canvas.height <= 0)
        return juce::Result::fail("source-copy brush render: no canvas");
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope contextScope;
    const GfxFailureWatch watch;

    bool madeNew = false;
    if (bindTarget(framebuffer, framebufferTexture, width, height, canvas, background, freshTarget, madeNew))
    {
        glViewport(0, 0, canvas.width, canvas.height);
        // A new target starts a sequence: its atlas and source are uploaded now and kept to its end.
        if (madeNew || atlasTexture == 0 || sourceTexture == 0)
        {
            // Textures left from an earlier sequence are released before their names are
            // overwritten; for a name of 0 this does nothing.
            deleteTexture(atlasTexture);
            deleteTexture(sourceTexture);
            atlasTexture = uploadAtlas(sheet);
            glActiveTexture(sourceTextureUnit);
            if (source.data != nullptr && source.width > 0 && source.height > 0)
                sourceTexture = createClampedRgbaTexture(source.data, source.width, source.height);
            else
            {
                // A source without pixels becomes one transparent texel, so the sampler still has
                // a valid texture.
                const uint8_t none[4] = {0, 0, 0, 0};
                sourceTexture = createClampedRgbaTexture(none, 1, 1);
            }
        }
        if (sheet != nullptr)
            sheet->atlasTexture = atlasTexture;
        if (program == nullptr)
            program = buildSpriteProgram(spriteSourceCopyFragmentShader);
        if (program != nullptr)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
            program->use();
            // Both textures are bound again on each call, because a call on a reused target
            // uploads nothing and other drawing may have changed these units since.
            glActiveTexture(atlasTextureUnit);
            glBindTexture(GL_TEXTURE_2D, GLuint(atlasTexture));
            glUniform1i(program->getUniformLocation("u_texture"), atlasTextureUnitIndex);
            glActiveTexture(sourceTextureUnit);
            glBindTexture(GL_TEXTURE_2D, GLuint(sourceTexture));
            glUniform1i(program->getUniformLocation("srcTexture"), sourceTextureUnitIndex);
            drawSpritesOneByOne(*program, canvas, sheet, sprites);
            if (!watch.anyFailed())
                readTextureIntoImage(framebuffer, int(framebufferTexture), canvas);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Unlike BrushRenderer, the atlas goes with the target here, so the next sequence uploads both
    // images afresh.
    if (finish || watch.anyFailed())
    {
        deleteTarget(framebuffer, framebufferTexture);
        deleteTexture(atlasTexture);
        deleteTexture(sourceTexture);
    }
    return watch.result("source-copy brush render");
}
