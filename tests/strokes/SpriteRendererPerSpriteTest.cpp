/*
 * Draws small sprite lists through the per-sprite GL renderer and checks the pixels, the changed
 * rectangle and the list afterwards. One test uses the batch renderer as its reference, while
 * others compare with values worked out by hand. The last two go a level lower: one draws a sheet
 * entry from uploaded buffers with its own GL program, the other calls the stream upload functions
 * directly. Those two manage GL state themselves, so their order of binding, drawing, reading back
 * and deleting matters.
 */
#include "gpu/GLProgram.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteRenderPath.h"
#include "strokes/SpriteRendererVBOTextured.h"
#include "strokes/SpriteShaders.h"
#include "strokes/VectorMath.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <GLES2/gl2.h>

#include <random>

namespace
{
constexpr uint32_t opaqueRed = sxPackColour(255, 255, 0, 0);

/** Shows the ids of the sheet buffers that uploadBuffers made. */
struct SheetBufferRenderer : SpriteRendererTextured
{
    using SpriteRendererTextured::SpriteRendererTextured;
    GLuint vertexBufferId() const { return GLuint(vertexBuffer); }
    GLuint indexBufferId() const { return GLuint(indexBuffer); }
};

// Meant for a 64 x 40 canvas: corners start within 50 x 30 and sizes reach 25 x 11, so sprites can
// overlap and cross the right or bottom edge. The sheet must have entries 0 and 1.
void addRandomSprites(OwnedSprites& sprites, const SpriteSheet& sheet, int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        Sprite& s = sprites.add(
            sheet, int(random() % 2), unit(random) * 50, unit(random) * 30, 5 + unit(random) * 20, 3 + unit(random) * 8,
            unit(random) * 6.3f,
            sxPackColour(uint8_t(100 + random() % 156), uint8_t(random()), uint8_t(random()), uint8_t(random())));
        s.setOpacity(0.3f + unit(random) * 0.7f);
    }
}
} // namespace

using SpriteRendererPerSprite = GpuTest;

// Both renderers get the same list and arguments, so a difference can come only from how they
// place and blend the quads. Translucent sprites that overlap also make the drawing order show in
// the picture.
TEST_F(SpriteRendererPerSprite, DrawsTheSamePictureAsTheBatches)
{
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    addRandomSprites(sprites, *sheet, 60, 8);

    // Both GL paths: the CPU sprite renderer is compared with the batches in its own test.
    const ScopedSpriteRenderPath throughGl(SpriteRenderPath::gpu);
    ImagePtr batched(new SxImageRgbaBytes(64, 40));
    SpriteRendererVBOTextured batch(sheet.get(), nullptr, 1.0f);
    batch.render(*batched, sprites.list, 64, 40, true, nullptr, true, true, 0.0f, 1.0f);

    ImagePtr single(new SxImageRgbaBytes(64, 40));
    SpriteRendererTextured perSprite(sheet.get(), nullptr, 1.0f);
    perSprite.render(*single, sprites.list, 64, 40, true, nullptr, true, true, 0.0f, 1.0f);

    // The two paths place vertices through different arithmetic (a model matrix against the
    // shader's own rotation), so an edge pixel may round differently.
    expectSameUpToEdgeRounding(*batched, *single, 1 << 20);
}

TEST_F(SpriteRendererPerSprite, FractionsSelectPartOfTheList)
{
    // Ten sprites in a row, one per 4-pixel cell: 0.5 .. 1 draws sprites 5 to 9.
    auto sheet = makeTestSheet();
    OwnedSprites sprites;
    for (int i = 0; i < 10; ++i)
        sprites.add(*sheet, 0, float(4 * i), 0, 4, 4, 0, opaqueRed);
    ImagePtr canvas(new SxImageRgbaBytes(40, 4));
    SpriteRendererTextured renderer(sheet.get(), nullptr, 1.0f);
    renderer.render(*canvas, sprites.list, 40, 4, true, nullptr, true, true, 0.5f, 1.0f);
    // Half of ten sprites puts the start at index 5. Each probe is the middle of a 4-pixel cell,
    // such as x = 22 for sprite 5, away from edges where rounding could matter.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(canvas->getPixel(4 * i + 2, 2).toPacked(), i >= 5 ? opaqueRed : 0u) << i;

    // A pass split in two: fresh target for the first half, read back after the second.
    ImagePtr split(new SxImageRgbaBytes(40, 4));
    // Both halves must go through one renderer. The first call leaves its result in the render
    // target without reading it back, and the second adds to that target because it does not ask
    // for a fresh one.
    renderer.render(*split, sprites.list, 40, 4, true, nullptr, true, false, 0.0f, 0.5f);
    renderer.render(*split, sprites.list, 40, 4, true, nullptr, false, true, 0.5f, 1.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(split->getPixel(4 * i + 2, 2).toPacked(), opaqueRed) << i;
}

TEST_F(SpriteRendererPerSprite, TexturedPathFollowsEachSpritesStrength)
{
    auto sheet = makeTestSheet();
    MaskPtr paper = makeUniformMask(16, 16, 191); // darkness 0.251
    OwnedSprites sprites;
    sprites.add(*sheet, 0, 0, 0, 8, 8, 0, opaqueRed).setTextureStrength(0.0f);
    sprites.add(*sheet, 0, 8, 0, 8, 8, 0, opaqueRed).setTextureStrength(0.7f);
    ImagePtr canvas(new SxImageRgbaBytes(16, 8));
    SpriteRendererTextured renderer(sheet.get(), paper.get(), 1.0f);
    renderer.render(*canvas, sprites.list, 16, 8, true, nullptr, true, true, 0.0f, 1.0f);
    EXPECT_EQ(canvas->getPixel(4, 4).a, 255);
    const float darkness = 1.0f - 191.0f / 255.0f;
    // Strength 0.7 gives a contrast of 1 + 0.7 / 8 = 1.0875 and a gain of 2 - 0.7 / 2 = 1.65.
    // Darkness 0.251 becomes 0.229 and then 0.378, so the expected alpha is about 96.
    const float factor = std::min(((darkness - 0.5f) * 1.0875f + 0.5f) * 1.65f, 1.0f);
    EXPECT_NEAR(canvas->getPixel(12, 4).a, factor * 255.0f, 1.0f);
}

TEST_F(SpriteRendererPerSprite, RegionRenderDrawsQualifyingSpritesIntoTheirArea)
{
    auto sheet = makeTestSheet();
    MaskPtr mask = makeUniformMask(64, 40, 255);
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 64; ++x)
            mask->getLinePointer(y)[x] = 10; // sprites anchored here do not qualify

    OwnedSprites sprites;
    sprites.add(*sheet, 0, 10, 10, 6, 4, 0, opaqueRed); // drawn
    sprites.add(*sheet, 0, 45, 10, 6, 4, 0, opaqueRed); // masked out
    sprites.add(*sheet, 0, 10, 30, 6, 4, 0, opaqueRed); // outside the clip
    // A null entry must be passed over and kept: of the four entries only the drawn one goes,
    // which leaves three.
    sprites.list.push_back(nullptr);
    ImagePtr canvas(new SxImageRgbaBytes(64, 40));
    // Blue is neither the sprite colour nor the cleared value, so the checks can tell drawn,
    // cleared and untouched pixels apart.
    canvas->fill(sxPackColour(255, 0, 0, 255));

    SpriteRendererTextured renderer(sheet.get(), nullptr, 1.0f);
    SxRect dirty;
    renderer.renderRegion(dirty, *canvas, sprites.list, *mask, true, SxRect(0, 0, 50, 20), true, true, true);
    // The clip rectangle grown by the drawn sprite's box, clipped to the canvas.
    EXPECT_EQ(dirty, SxRect(0, 0, 50, 20));
    EXPECT_EQ(canvas->getPixel(12, 11).toPacked(), opaqueRed);
    EXPECT_EQ(canvas->getPixel(47, 11).toPacked(), 0u); // in the region, cleared, nothing drawn
    EXPECT_EQ(canvas->getPixel(12, 31).toPacked(), sxPackColour(255, 0, 0, 255)); // outside the region: kept
    EXPECT_EQ(canvas->getPixel(55, 11).toPacked(), sxPackColour(255, 0, 0, 255));
    // removeDrawn took the drawn sprite out of the list (and deleted it).
    ASSERT_EQ(sprites.list.size(), 3u);
    // The sprite is already deleted, so its owner must let go of the pointer or it would be
    // deleted a second time.
    sprites.owned[0].release();
    EXPECT_EQ(sprites.list[0], sprites.owned[1].get());

    // A sprite near the clip's corner grows the region beyond it.
    OwnedSprites corner;
    // The sprite covers columns 20 to 27 and rows 18 to 23, which gives the expected 27 and 23.
    // Pixel (25, 22) lies outside the 20 x 20 clip and must still be drawn.
    corner.add(*sheet, 0, 20, 18, 8, 6, 0, opaqueRed);
    renderer.renderRegion(dirty, *canvas, corner.list, *mask, true, SxRect(0, 0, 20, 20), true, true, false);
    EXPECT_EQ(dirty, SxRect(0, 0, 27, 23));
    EXPECT_EQ(canvas->getPixel(25, 22).toPacked(), opaqueRed);
    EXPECT_EQ(corner.list.size(), 1u);
    EXPECT_EQ(corner.list[0]->translation.x, 20.0f);
}

TEST_F(SpriteRendererPerSprite, SheetBuffersDrawTheEntryScaledToTheSprite)
{
    // The sheet's own quads, uploaded once, drawn by index with a model matrix that scales the
    // entry's size to the sprite's.
    auto sheet = makeTestSheet();
    SheetBufferRenderer renderer(sheet.get(), nullptr, 1.0f);
    renderer.uploadBuffers(sheet->vertices, sheet->indices);

    int framebuffer = 0, texture = 0;
    // Nothing below binds the framebuffer, so the clear and the draws rely on this call leaving it
    // bound.
    createFramebufferTexture(framebuffer, texture, 40, 30);
    glViewport(0, 0, 40, 30);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    GLuint atlas = 0;
    glActiveTexture(GL_TEXTURE4);
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // Only level 0 is uploaded, while the default minifying filter needs mipmaps. Without this
    // line the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sheet->atlas->width, sheet->atlas->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 sheet->atlas->data);

    GLProgram program(spriteVertexShader, spriteFragmentShader);
    // Attributes are added before linking because their locations are fixed at link time. The draw
    // counts on a_position being 0 and a_tex_coords 1, the two arrays enabled below.
    program.addAttribute("a_position");
    program.addAttribute("a_tex_coords");
    ASSERT_TRUE(program.link());
    program.use();
    Mat4 projection;
    mat4Orthographic(mat4Identity(&projection), 0, 40, 0, 30, -1, 1);
    glUniformMatrix4fv(program.getUniformLocation("u_projection_mat"), 1, GL_FALSE, projection.m);
    glUniform1i(program.getUniformLocation("u_texture"), 4);
    glUniform1i(program.getUniformLocation("u_do_use_grey_scale"), 1);
    glEnable(GL_BLEND);
    // Alpha builds up as source x (1 - target) + target. Over the cleared target an opaque source
    // gives exactly 255, so the final check can ask for equality.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);

    Sprite sprite;
    sprite.setSheetIndex(*sheet, 0);
    sprite.setSize(12, 6);
    sprite.setTranslation(5, 7);
    sprite.setColour(opaqueRed);
    ImagePtr target(new SxImageRgbaBytes(40, 30));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0); // uploadBuffers leaves the targets unbound
    const GLuint names[2] = {renderer.vertexBufferId(), renderer.indexBufferId()};
    ASSERT_TRUE(glIsBuffer(names[0]));
    ASSERT_TRUE(glIsBuffer(names[1]));
    // An indexed draw from buffers uses those bound at the time, and uploadBuffers left none, so
    // both are bound again here.
    glBindBuffer(GL_ARRAY_BUFFER, names[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    sprite.drawWithUniforms(program, *target, *sheet, 0, 1, program.getUniformLocation("u_model_mat"),
                            program.getUniformLocation("u_texture"), program.getUniformLocation("u_color"),
                            program.getUniformLocation("u_opacity"), program.getUniformLocation("u_pos"), true);
    sprite.sheetIndex = 7; // outside the sheet: nothing drawn
    sprite.drawWithUniforms(program, *target, *sheet, 0, 1, program.getUniformLocation("u_model_mat"),
                            program.getUniformLocation("u_texture"), program.getUniformLocation("u_color"),
                            program.getUniformLocation("u_opacity"), program.getUniformLocation("u_pos"), true);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    readTextureIntoImage(framebuffer, texture, *target);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // The ranges are half-open: 5 + 12 = 17 and 7 + 6 = 13, so columns 5 to 16 and rows 7
            // to 12 are red.
            const bool inside = x >= 5 && x < 17 && y >= 7 && y < 13;
            ASSERT_EQ(target->getPixel(x, y).toPacked(), inside ? opaqueRed : 0u) << x << "," << y;
        }
    glDeleteBuffers(2, names);
    GLuint t = GLuint(texture), f = GLuint(framebuffer);
    glDeleteTextures(1, &t);
    glDeleteTextures(1, &atlas);
    glDeleteFramebuffers(1, &f);
}

TEST_F(SpriteRendererPerSprite, StreamedBuffersGrowForLargerBatches)
{
    // An id of -1 means that no buffer exists yet. The id and capacity live with the caller, so
    // the same pair must accompany each upload to one buffer.
    int buffer = -1;
    size_t capacity = 0;
    uploadVertexBufferStream(nullptr, 0, buffer, capacity);
    EXPECT_EQ(buffer, -1);

    const std::vector<float> small(8, 1.0f), large(40, 2.0f);
    uploadVertexBufferStream(small.data(), small.size(), buffer, capacity);
    ASSERT_NE(buffer, -1);
    GLint size = 0;
    // The query reads whichever buffer is bound, so it relies on the upload leaving its buffer
    // bound. Sizes are in bytes: 8 floats take 32 and 40 floats take 160.
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 32);
    uploadVertexBufferStream(large.data(), large.size(), buffer, capacity);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 160);
    uploadVertexBufferStream(small.data(), small.size(), buffer, capacity);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 160); // a smaller batch reuses the storage
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    int indexBuffer = -1;
    size_t indexCapacity = 0;
    const std::vector<uint16_t> few(6, 0), many(60, 0);
    uploadIndexBufferStream(few.data(), few.size(), indexBuffer, indexCapacity);
    // Grows the same buffer from 6 to 60 indices of 2 bytes each, hence the 120 expected below.
    uploadIndexBufferStream(many.data(), many.size(), indexBuffer, indexCapacity);
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 120);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    GLuint ids[2] = {GLuint(buffer), GLuint(indexBuffer)};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, ids);
}
