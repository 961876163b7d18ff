/*
 * Draws lists of textured sprites in batches, on the CPU or with OpenGL ES, optionally modulated
 * by a paper texture. render picks the path; on the GPU the canvas is cut into tiles the device
 * can hold, and drawBatches takes each through target, atlas, uniforms, quads and read-back.
 * Subclasses change the look through the shader getters, setExtraUniforms, releaseExtraTextures
 * and cpuShading. The current tile's origin and background region are members, as are the GL ids
 * that carry over between passes without read-back. A simpler renderer at the end sets the paper
 * strength as a uniform per sprite.
 */
#include "strokes/SpriteRendererVBOTextured.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTiledRunner.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteRenderPath.h"
#include "strokes/SpriteShaders.h"
#include "strokes/VectorMath.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// The enum goes to glActiveTexture and the index to the sampler uniform, so each pair must name
// the same unit. Subclasses bind textures of their own for the same draw, so theirs must not land
// on the atlas unit.
constexpr GLenum atlasTextureUnit = GL_TEXTURE4;
constexpr int atlasTextureUnitIndex = 4;
constexpr GLenum paperTextureUnit = GL_TEXTURE2;
constexpr int paperTextureUnitIndex = 2;

// Attribute locations follow this order (GLProgram binds each name to its position).
enum Attribute
{
    position,
    pivot,
    translation,
    orientation,
    texCoord,
    colour,
    opacity,
    options,
    textureStrength,
    attributeCount
};

// Floats per vertex, in the order of Attribute; the two have to change together. A sprite has four
// vertices, so its colour takes 4 x 4 = 16 floats.
const int componentCounts[attributeCount] = {2, 2, 2, 1, 2, 4, 1, 3, 1};

std::vector<const char*> programAttributes(bool withPaper)
{
    std::vector<const char*> names = {"a_position", "a_pivot", "a_translation", "a_orientation",
                                      "a_texcoord", "a_color", "a_opacity",     "a_options"};
    // The paper strength comes last, so leaving it out does not shift the locations of the others.
    if (withPaper)
        names.push_back("a_TextureStrength");
    return names;
}

/** Whether a sprite's quad can reach into the inclusive canvas rectangle: a disc around its pivot
    that holds all four corners, with a pixel to spare. NaN positions are never culled. */
bool mayTouch(const Sprite& s, const SxRect& r)
{
    // Corners are measured from the pivot, so the disc holds at any orientation. For a 20 by 10
    // quad with its pivot in the middle they lie 10 and 5 away, and reach is sqrt(125) + 2, about
    // 13.2.
    const SxPoint p = s.getPivot();
    const float x0 = s.quadOrigin.x - p.x, x1 = s.quadOrigin.x + s.size.x - p.x;
    const float y0 = s.quadOrigin.y - p.y, y1 = s.quadOrigin.y + s.size.y - p.y;
    const float reach = std::sqrt(std::max(x0 * x0, x1 * x1) + std::max(y0 * y0, y1 * y1)) + 2.0f;
    const float cx = s.translation.x + p.x, cy = s.translation.y + p.y;
    // right and bottom are the last pixels inside, hence the + 1 for their far edges. The test is
    // a negated rejection because comparisons with NaN are false, which then keeps the sprite.
    return !(cx + reach < r.left || cx - reach > r.right + 1.0f || cy + reach < r.top || cy - reach > r.bottom + 1.0f);
}
} // namespace

// Returns a new texture id that the caller has to delete, as releaseExtraTextures does with
// readBack.
int uploadCanvasTexture(const SxImageAlphaByte& paper)
{
    // Opaque grey, R = G = B = the paper value; an empty paper reads as full tooth (black).
    const bool empty = paper.data == nullptr || paper.width <= 0 || paper.height <= 0;
    // An empty paper becomes a single texel, so GL is not asked for a texture without area;
    // bindPaperUniforms reports the matching size of 1 by 1.
    const int width = empty ? 1 : paper.width, height = empty ? 1 : paper.height;
    std::unique_ptr<uint8_t[]> grey(new uint8_t[size_t(width) * size_t(height) * 4]);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = empty ? nullptr : paper.getLinePointer(y);
        uint8_t* out = grey.get() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4)
        {
            const uint8_t v = in != nullptr ? in[x] : 0;
            out[0] = out[1] = out[2] = v;
            out[3] = 255;
        }
    }
    glActiveTexture(paperTextureUnit);
    return int(createClampedRgbaTexture(grey.get(), width, height));
}

namespace
{
void bindPaperUniforms(GLProgram& program, int texture, const SxImageAlphaByte& paper, float scale)
{
    glActiveTexture(paperTextureUnit);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glUniform1i(program.getUniformLocation("u_canvasTexture"), paperTextureUnitIndex);
    const bool empty = paper.data == nullptr || paper.width <= 0 || paper.height <= 0;
    glUniform2f(program.getUniformLocation("u_canvasTextureResolution"), empty ? 1.0f : float(paper.width),
                empty ? 1.0f : float(paper.height));
    glUniform1f(program.getUniformLocation("u_canvasTextureScale"), scale);
}

/** Draws the background, or the region of it when one is given, into the framebuffer. */
void drawBackground(int framebuffer, const SxImageRgbaBytes& background, const SxRect* region)
{
    if (region != nullptr)
        drawImageRegionIntoFramebuffer(framebuffer, background, region->left, region->top, region->right,
                                       region->bottom);
    else
        drawImageIntoFramebuffer(framebuffer, background);
}

// Zeroing the id makes a second call harmless and lets setExtraUniforms see that it has to upload
// again.
void deleteTexture(int& id)
{
    if (id == 0)
        return;
    GLuint texture = GLuint(id);
    glDeleteTextures(1, &texture);
    id = 0;
}
} // namespace

//==================================================================================================

SpriteRendererVBOTextured::SpriteRendererVBOTextured(SpriteSheet* spriteSheet, const SxImageAlphaByte* paper,
                                                     float paperScale)
    : SpriteRenderer(spriteSheet), canvasTexture(paper), canvasTextureScale(paperScale)
{
}

SpriteRendererVBOTextured::~SpriteRendererVBOTextured() = default;

juce::String SpriteRendererVBOTextured::vertexShaderSource() const
{
    return canvasTexture != nullptr ? spriteBatchCanvasVertexShader : spriteBatchVertexShader;
}

juce::String SpriteRendererVBOTextured::fragmentShaderSource() const
{
    return canvasTexture != nullptr ? spriteBatchCanvasFragmentShader : spriteBatchFragmentShader;
}

juce::Result SpriteRendererVBOTextured::render(SxImageRgbaBytes& canvas, SpriteList& list, int, int, bool colourMode,
                                               const SxImageRgbaBytes* background, bool, bool, float, float)
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock); // the caller normally holds it already
    // The longer side relative to 1024 pixels: 2048 by 1536 gives 2. Set here from the whole
    // canvas, since later calls may see just a tile.
    sizeScale = float(std::max(canvas.width, canvas.height)) / 1024.0f;
    // A background of another size goes to the GPU path, which has a way to draw one; the path
    // choice is then not even asked for.
    const bool backgroundFits =
        background == nullptr || (background->width == canvas.width && background->height == canvas.height);
    if (backgroundFits && chooseSpriteRenderPath() == SpriteRenderPath::cpu)
        return renderOnCpu(canvas, list, colourMode, background);
    return renderTiled(canvas, list, colourMode, background);
}

juce::Result SpriteRendererVBOTextured::renderOnCpu(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                    const SxImageRgbaBytes* background)
{
    renderSpritesOnCpu(canvas, list, sheet, cpuShading(canvas, colourMode), background);
    return juce::Result::ok();
}

SpriteCpuShading SpriteRendererVBOTextured::cpuShading(const SxImageRgbaBytes&, bool colourMode) const
{
    SpriteCpuShading shading;
    shading.colourMode = colourMode;
    shading.stamp = canvasTexture != nullptr ? SpriteCpuShading::Stamp::paper : SpriteCpuShading::Stamp::plain;
    shading.withPaper = canvasTexture != nullptr;
    shading.paper = canvasTexture;
    shading.paperScale = canvasTextureScale;
    return shading;
}

void SpriteRendererVBOTextured::setExtraUniforms(const SxImageRgbaBytes&, bool freshTarget)
{
    if (canvasTexture == nullptr)
        return;
    // A fresh target uploads the paper; a continued one reuses the id kept from the pass before,
    // which releaseExtraTextures leaves alone until read-back.
    if (freshTarget || canvasTextureId == 0)
        canvasTextureId = uploadCanvasTexture(*canvasTexture);
    bindPaperUniforms(*program, canvasTextureId, *canvasTexture, canvasTextureScale);
}

void SpriteRendererVBOTextured::releaseExtraTextures(bool readBack)
{
    if (readBack && canvasTexture != nullptr)
        deleteTexture(canvasTextureId);
}

juce::Result SpriteRendererVBOTextured::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                    const SxImageRgbaBytes* background)
{
    return renderInTiles(canvas, list, colourMode, background, nullptr, nullptr);
}

// Runs each tile as a complete pass of its own: fresh target, its sprites, read-back. beforeTile
// gets the tile's inclusive bounds, or null when the canvas is drawn in one piece, and runs after
// tileOrigin is set and before drawing; either callback may be empty.
juce::Result SpriteRendererVBOTextured::renderInTiles(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                      const SxImageRgbaBytes* background,
                                                      const std::function<void(const SxRect*)>& beforeTile,
                                                      const std::function<void()>& afterTile)
{
    const GfxContextScope contextScope;
    const GfxFailureWatch watch;
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);

    // At least 1, so a size query that leaves 0 behind cannot give a zero tile size.
    const int tile = std::max(1, std::min(int(maxTextureSize), maxTileSize));
    int columns = 0, rows = 0;
    getTileCounts(float(canvas.width), float(canvas.height), tile, columns, rows);
    if (canvas.data == nullptr || columns <= 0 || rows <= 0)
        return juce::Result::ok();

    if (columns == 1 && rows == 1)
    {
        tileOrigin = {0.0f, 0.0f};
        backgroundRegion = nullptr;
        if (beforeTile)
            beforeTile(nullptr);
        drawBatches(canvas, list, colourMode, background, true, true, 0.0f, 1.0f);
        if (afterTile)
            afterTile();
        return watch.result("sprite render");
    }

    // One buffer, as large as the largest tile, serves every tile.
    const int bufferWidth = std::min(tile, canvas.width), bufferHeight = std::min(tile, canvas.height);
    // Reuse works because a tile is copied to the canvas before the next is drawn; the size_t
    // casts keep large products from overflowing int.
    std::unique_ptr<uint8_t[]> tilePixels(new uint8_t[size_t(bufferWidth) * size_t(bufferHeight) * 4]);

    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
        {
            const SxRect bounds = getTileBounds(float(canvas.width), float(canvas.height), tile, c, r);
            // Bounds are inclusive, so a tile from 2048 to 2999 is 2999 - 2048 + 1 = 952 pixels
            // wide.
            const int left = int(bounds.left), top = int(bounds.top);
            const int width = int(bounds.right) - left + 1, height = int(bounds.bottom) - top + 1;
            SxImageRgbaBytes tileImage(width, height, tilePixels.get());

            // Only sprites that reach into the tile are drawn there; the others cover none of it.
            tileList.clear();
            for (Sprite* s : list)
                if (s != nullptr && mayTouch(*s, bounds))
                    tileList.push_back(s);
            // Moves the caller's own sprites into tile coordinates, so the list must not be read
            // elsewhere during a render. Selection is finished by now, as mayTouch compares canvas
            // positions.
            for (Sprite* s : tileList)
            {
                s->translation.x -= float(left);
                s->translation.y -= float(top);
            }

            // Tells the shaders, through u_tileOrigin, where the tile lies on the canvas, now that
            // the sprites no longer carry it.
            tileOrigin = {float(left), float(top)};
            backgroundRegion = &bounds;
            if (beforeTile)
                beforeTile(&bounds);
            const bool drawn = drawBatches(tileImage, tileList, colourMode, background, true, true, 0.0f, 1.0f);
            if (afterTile)
                afterTile();
            backgroundRegion = nullptr;
            tileOrigin = {0.0f, 0.0f};

            // Undone before the failure check, so a failed tile also gives the sprites back in
            // canvas coordinates.
            for (Sprite* s : tileList)
            {
                s->translation.x += float(left);
                s->translation.y += float(top);
            }
            // Stops at the first failed tile. Tiles finished before it are already on the canvas
            // and stay there.
            if (!drawn || watch.anyFailed())
            {
                tileList.clear();
                return watch.result("sprite render");
            }
            canvas.blitFrom(tileImage, 0.0f, 0.0f, float(width - 1), float(height - 1), float(left), float(top));
        }
    tileList.clear();
    return juce::Result::ok();
}

// One pass over a fraction of the list. freshTarget makes the target and textures, readBack copies
// the result into canvas and frees them, so a picture can be built over several calls: the first
// fresh, the last reading back. Returns false on a failure seen before read-back, and the canvas
// is then untouched.
bool SpriteRendererVBOTextured::drawBatches(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                            const SxImageRgbaBytes* background, bool freshTarget, bool readBack,
                                            float startFraction, float endFraction)
{
    const GfxContextScope contextScope;
    const GfxFailureWatch watch;
    // Frees whatever the pass has made so far and resets the ids; it returns false so that a
    // failing step can return it directly.
    const auto abandonPass = [&]
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteTexture(atlasTexture);
        deleteTexture(framebufferTexture);
        if (framebuffer > 0)
        {
            GLuint frame = GLuint(framebuffer);
            glDeleteFramebuffers(1, &frame);
        }
        framebuffer = -1;
        releaseExtraTextures(true);
        return false;
    };

    const int width = canvas.width, height = canvas.height;
    if (freshTarget)
    {
        // A fresh target starts as the premultiplied background: one upload instead of a texture
        // drawn into the framebuffer, which matters for pictures of many megapixels.
        std::unique_ptr<uint8_t[]> start;
        if (background != nullptr)
        {
            int startWidth = 0, startHeight = 0;
            start = makePremultipliedRgba(*background, backgroundRegion, startWidth, startHeight);
            // Pixels that differ in size from the target cannot fill its storage, so they are
            // dropped and drawBackground takes over below.
            if (startWidth != width || startHeight != height)
                start.reset();
        }
        if (!createFramebufferTexture(framebuffer, framebufferTexture, width, height, start.get()))
            return abandonPass();
        if (background != nullptr && start == nullptr) // a background of another size
            drawBackground(framebuffer, *background, backgroundRegion);
    }
    else
    {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        if (background != nullptr)
            drawBackground(framebuffer, *background, backgroundRegion);
    }

    if (freshTarget)
        uploadAtlasTexture(samplesAtlasAlphaOnly(colourMode));
    else if (sheet != nullptr)
        sheet->atlasTexture = GLuint(atlasTexture);

    const bool withPaper = canvasTexture != nullptr;
    if (program == nullptr && !buildProgram(programAttributes(withPaper)))
        return abandonPass();
    program->use();
    glUniform1i(program->getUniformLocation("u_do_use_grey_scale"), colourMode ? 1 : 0);
    glActiveTexture(atlasTextureUnit);
    glBindTexture(GL_TEXTURE_2D, GLuint(atlasTexture));
    glUniform1i(program->getUniformLocation("u_texture"), atlasTextureUnitIndex);
    glEnable(GL_BLEND);
    // Colour becomes source x alpha + target x (1 - alpha), which keeps the target premultiplied;
    // alpha becomes sa x (1 - da) + da. Two stamps of alpha 0.5 on an empty target give 0.5 and
    // then 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    const SxImageRgbaBytes* atlas = sheet != nullptr ? sheet->atlas : nullptr;
    glUniform2f(program->getUniformLocation("u_brush_tex_resolution"), atlas != nullptr ? float(atlas->width) : 1.0f,
                atlas != nullptr ? float(atlas->height) : 1.0f);

    // Has to follow program->use, as uniforms go to the current program. Texture uploads in it may
    // change bindings, so the framebuffer is bound again afterwards.
    setExtraUniforms(canvas, freshTarget);

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    if (background == nullptr && freshTarget)
    {
        // Storage created without pixels has undefined contents in GL, so it is cleared; with a
        // background this would wipe it out.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Per pass rather than per batch: the target does not change between batches.
    glViewport(0, 0, width, height);
    glUniform2f(program->getUniformLocation("u_resolution"), float(width), float(height));
    glUniform2f(program->getUniformLocation("u_tileOrigin"), tileOrigin.x, tileOrigin.y);
    Mat4 projection;
    mat4Identity(&projection);
    mat4Orthographic(&projection, 0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f);
    glUniformMatrix4fv(program->getUniformLocation("u_projection_mat"), 1, GL_FALSE, projection.m);

    const size_t n = list.size();
    // Both ends truncate alike, so a pass ending at 0.25 and one starting there meet without gap
    // or overlap: 10 sprites give 2.5, hence index 2. Exactly 0 and 1 skip the arithmetic and take
    // the list's own ends.
    const size_t first =
        startFraction == 0.0f ? 0 : size_t(std::clamp(double(n) * double(startFraction), 0.0, double(n)));
    const size_t end = endFraction == 1.0f ? n : size_t(std::clamp(double(n) * double(endFraction), 0.0, double(n)));

    // One stream buffer per attribute; a batch larger than any before (null entries make the first
    // batch short) gets larger storage, so no sprite is lost and no draw reads past the data.
    const int usedAttributes = withPaper ? attributeCount : attributeCount - 1;
    int buffers[attributeCount];
    size_t capacities[attributeCount];
    for (int a = 0; a < attributeCount; ++a)
    {
        buffers[a] = -1;
        capacities[a] = 0;
        // Room for a full batch, since the fill loop below writes through bare pointers without
        // checking. The vectors are members and keep their size for later passes.
        const size_t needed = size_t(maxSpritesPerBatch) * 4 * size_t(componentCounts[a]);
        if (attributeData[a].size() < needed)
            attributeData[a].resize(needed);
    }
    int elementBuffer = -1;
    size_t elementCapacity = 0;
    // The index pattern is the same for every batch: built once, uploaded once per pass.
    if (batchIndices.empty())
    {
        batchIndices.resize(size_t(maxSpritesPerBatch) * 6);
        // Each quad is two triangles over its four corners, 0 1 2 and 2 3 0; the second quad gets
        // 4 5 6 6 7 4. Indices are 16 bit, so maxSpritesPerBatch must not exceed 65536 / 4 =
        // 16384.
        for (int q = 0; q < maxSpritesPerBatch; ++q)
            for (int k = 0; k < 6; ++k)
                batchIndices[size_t(q) * 6 + size_t(k)] = uint16_t(4 * q + (k < 3 ? k : (k == 5 ? 0 : k - 1)));
    }

    for (size_t i = first; i < end;)
    {
        // A batch is a range of list entries, null ones included; the inner loop advances i, so a
        // batch of nulls can be skipped without looping forever.
        const size_t batchEnd = std::min(end, i + size_t(maxSpritesPerBatch));
        float* pos = attributeData[position].data();
        float* piv = attributeData[pivot].data();
        float* tra = attributeData[translation].data();
        float* ori = attributeData[orientation].data();
        float* tex = attributeData[texCoord].data();
        float* col = attributeData[colour].data();
        float* opa = attributeData[opacity].data();
        float* opt = attributeData[options].data();
        float* str = attributeData[textureStrength].data();
        int q = 0;
        for (; i < batchEnd; ++i)
        {
            const Sprite* s = list[i];
            if (s == nullptr)
                continue;
            const float x0 = s->quadOrigin.x, y0 = s->quadOrigin.y;
            const float x1 = x0 + s->size.x, y1 = y0 + s->size.y;
            // Corners run round the quad, the order the index pattern expects; texCoords are
            // copied as they are and must follow the same order.
            const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
            std::memcpy(pos, corners, sizeof corners);
            pos += 8;
            std::memcpy(tex, s->texCoords, sizeof s->texCoords);
            tex += 8;
            const SxPoint p = s->getPivot();
            // Packed with alpha in the lowest byte, then red, green, blue: 0x80ff00ff gives (0, 1,
            // 0.502, 1).
            const float rgba[4] = {float((s->colour >> 8) & 0xff) / 255.0f, float((s->colour >> 16) & 0xff) / 255.0f,
                                   float((s->colour >> 24) & 0xff) / 255.0f, float(s->colour & 0xff) / 255.0f};
            // Core OpenGL ES 2 has no per-instance attributes, so values shared by the sprite are
            // repeated for its four vertices.
            for (int v = 0; v < 4; ++v)
            {
                *piv++ = p.x;
                *piv++ = p.y;
                *tra++ = s->translation.x;
                *tra++ = s->translation.y;
                *ori++ = s->orientation;
                std::memcpy(col, rgba, sizeof rgba);
                col += 4;
                *opa++ = s->opacity;
                std::memcpy(opt, s->options, sizeof s->options);
                opt += 3;
                *str++ = s->textureStrength;
            }
            ++q;
        }
        if (q == 0)
            continue;

        for (int a = 0; a < usedAttributes; ++a)
        {
            const size_t floats = size_t(q) * 4 * size_t(componentCounts[a]);
            uploadVertexBufferStream(attributeData[a].data(), floats, buffers[a], capacities[a]);
            glEnableVertexAttribArray(GLuint(a));
            glVertexAttribPointer(GLuint(a), componentCounts[a], GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        if (elementBuffer == -1)
            uploadIndexBufferStream(batchIndices.data(), batchIndices.size(), elementBuffer, elementCapacity);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
        // The index buffer holds the pattern for a full batch; a short one draws its first q x 6
        // indices.
        glDrawElements(GL_TRIANGLES, q * 6, GL_UNSIGNED_SHORT, nullptr);
        // No glFinish per batch: the driver bounds its own queue, and finishing each batch would
        // keep the next batch's vertex work from overlapping this one's rasterisation.
    }

    for (int a = 0; a < usedAttributes; ++a)
        if (buffers[a] != -1)
        {
            // Enabled arrays are context state: left on, they would carry over into later draws by
            // other code.
            glDisableVertexAttribArray(GLuint(a));
            GLuint id = GLuint(buffers[a]);
            glDeleteBuffers(1, &id);
        }
    if (elementBuffer != -1)
    {
        GLuint id = GLuint(elementBuffer);
        glDeleteBuffers(1, &id);
    }
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    const bool failed = watch.anyFailed();
    if (readBack)
    {
        if (!failed) // nothing of a failed pass reaches the canvas
            readTextureIntoImage(framebuffer, framebufferTexture, canvas);
        deleteTexture(atlasTexture);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (readBack)
    {
        deleteTexture(framebufferTexture);
        GLuint frame = GLuint(framebuffer);
        glDeleteFramebuffers(1, &frame);
        framebuffer = -1;
    }
    releaseExtraTextures(readBack);
    return !failed;
}

//==================================================================================================

SpriteRendererTextured::SpriteRendererTextured(SpriteSheet* spriteSheet, const SxImageAlphaByte* paper,
                                               float paperScale)
    : SpriteRenderer(spriteSheet), canvasTexture(paper), canvasTextureScale(paperScale)
{
}

juce::String SpriteRendererTextured::vertexShaderSource() const
{
    // One shader pair serves both cases; whether the paper counts is decided by u_useTexture.
    return spriteVertexShader;
}
juce::String SpriteRendererTextured::fragmentShaderSource() const
{
    return spriteTexturedFragmentShader;
}

void SpriteRendererTextured::setExtraUniforms(const SxImageRgbaBytes&, bool freshTarget)
{
    // Looked up once per pass and reused by prepareSprite, so this has to run before the first
    // sprite.
    useTextureUniform = program->getUniformLocation("u_useTexture");
    if (canvasTexture == nullptr)
    {
        // Without a paper the strength stays 0: the stamps are drawn plain.
        glUniform1f(useTextureUniform, 0.0f);
        return;
    }
    if (freshTarget || canvasTextureId == 0)
        canvasTextureId = uploadCanvasTexture(*canvasTexture);
    bindPaperUniforms(*program, canvasTextureId, *canvasTexture, canvasTextureScale);
}

// Sets the strength sprite by sprite, where the batched renderer carries it as a vertex attribute.
void SpriteRendererTextured::prepareSprite(const Sprite& sprite)
{
    if (canvasTexture != nullptr)
        glUniform1f(useTextureUniform, sprite.getTextureStrength());
}

void SpriteRendererTextured::releaseExtraTextures(bool readBack)
{
    if (readBack)
        deleteTexture(canvasTextureId);
}
