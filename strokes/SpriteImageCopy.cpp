/*
 * Converts pictures between images stored A, R, G, B and premultiplied R, G, B, A, on the GPU and
 * on the processor. The drawing functions upload the bytes as a texture and draw one quad through
 * a cached program. Reading back wraps the texture in a temporary framebuffer, reads straight into
 * the image and then converts it in place. The two file-level CopyProgram objects are shared by
 * all calls and keep their attribute and uniform locations between them.
 */
#include "strokes/SpriteImageCopy.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxRect.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/ProgramCache.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// Corners in triangle strip order; entry n pairs with entry n of quadTexCoords, so the two arrays
// must be reordered together.
const GLfloat quadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat quadTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

/** One copy program, built on first use and kept in the program cache (which outlives every
    caller) under its own key. */
struct CopyProgram
{
    explicit CopyProgram(const char* key) : cacheKey(key) {}

    const char* cacheKey;
    std::shared_ptr<GLProgram> program;
    GLint positionAttribute = 0;
    GLint texCoordAttribute = 1;
    GLint textureUniform = -1;

    /** False (reported by the link) when the program does not link. */
    bool use(const char* fragmentText)
    {
        // After a failed link the program is asked for and linked again on the next call; a linked
        // one skips all of this.
        if (program == nullptr || !program->isLinked())
        {
            program = ProgramCache::obtainProgram(cacheKey, true, false, gfxDefaultVertexShader, fragmentText);
            // The cache can hand back a program that is already linked, in which case only the
            // locations below are looked up again.
            if (!program->isLinked())
            {
                program->addAttribute("position");
                program->addAttribute("inputTextureCoordinate");
                if (!program->link())
                    return false;
            }
            positionAttribute = program->getAttributeIndex("position");
            texCoordAttribute = program->getAttributeIndex("inputTextureCoordinate");
            textureUniform = program->getUniformLocation("inputImageTexture");
        }
        program->use();
        return true;
    }

    /** Draws the quad sampling the texture bound on unit 1. */
    void drawQuad() const
    {
        // With a buffer bound, glVertexAttribPointer would take the two array addresses below as
        // offsets into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUniform1i(textureUniform, 1);
        glEnableVertexAttribArray(GLuint(positionAttribute));
        glEnableVertexAttribArray(GLuint(texCoordAttribute));
        glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, quadPositions);
        glVertexAttribPointer(GLuint(texCoordAttribute), 2, GL_FLOAT, GL_FALSE, 0, quadTexCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(GLuint(positionAttribute));
        glDisableVertexAttribArray(GLuint(texCoordAttribute));
    }
};

// Constructing these only stores the key, so no GL context is needed until the first use().
CopyProgram premultiplyProgram("SpritePremultiplyCopy");
CopyProgram regionPremultiplyProgram("SpriteRegionPremultiplyCopy");

GLuint uploadImageTexture(const uint8_t* pixels, int width, int height)
{
    glActiveTexture(GL_TEXTURE1);
    return createClampedRgbaTexture(pixels, width, height);
}

bool drawPixelsIntoFramebuffer(CopyProgram& copy, int framebuffer, const uint8_t* pixels, int width, int height)
{
    if (!copy.use(premultiplyFragmentShader))
        return false;
    // The bytes go up in memory order, so the sampler's red channel holds alpha and the fragment
    // text has to reorder as well as premultiply.
    const GLuint texture = uploadImageTexture(pixels, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glViewport(0, 0, width, height);
    // Blending would alter the copied values instead of storing them. It is left off afterwards,
    // so a later pass that blends has to enable it again.
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    copy.drawQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return true;
}

/** Reads the texture's R, G, B, A bytes into the image and reorders them to A, R, G, B, dividing
    the colour by alpha when asked. False, the image untouched, when the texture cannot be read. */
bool readTexture(int texture, SxImageRgbaBytes& image, bool unpremultiply)
{
    // The image must already have the texture's size, as its own dimensions decide how much is
    // read.
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    const bool complete = gfxCheckBoundFramebuffer("sprite read-back");
    if (complete)
    {
        // Rows of four-byte pixels are always a multiple of four bytes long, so this alignment
        // adds no padding between them.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    if (!complete)
        return false;

    const uint8_t* table = unpremultiplyTable();
    const int width = image.width;
    sxParallelBands(image.height, sxMinRowsPerBand(width),
                    [&](int firstRow, int endRow)
                    {
                        for (int y = firstRow; y < endRow; ++y)
                        {
                            uint8_t* p = image.getLinePointer(y);
                            for (int x = 0; x < width; ++x, p += 4)
                            {
                                // All four bytes are copied out first because the result
                                // overwrites the same pixel in another order.
                                const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
                                if (unpremultiply)
                                {
                                    // Alpha picks the row of 256 entries: with a = 128, a stored
                                    // 64 comes back as 128.
                                    const uint8_t* row = table + size_t(a) * 256;
                                    p[0] = a;
                                    p[1] = row[r];
                                    p[2] = row[g];
                                    p[3] = row[b];
                                }
                                else
                                {
                                    p[0] = a;
                                    p[1] = r;
                                    p[2] = g;
                                    p[3] = b;
                                }
                            }
                        }
                    });
    return true;
}
} // namespace

const uint8_t* unpremultiplyTable()
{
    // The initialiser of a function-level static runs once even when several threads arrive
    // together.
    static const std::unique_ptr<uint8_t[]> table = []
    {
        std::unique_ptr<uint8_t[]> t(new uint8_t[256 * 256]);
        // Adding a / 2 before the division rounds to nearest: c = 64, a = 128 gives (16320 + 64) /
        // 128 = 128. A colour above its alpha, such as c = 200 here, gives 398 and is capped at
        // 255; a = 0 gets zeros instead of a division by zero.
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                t[a * 256 + c] = a == 0 ? 0 : uint8_t(std::min((c * 255 + a / 2) / a, 255));
        return t;
    }();
    return table.get();
}

unsigned int createClampedRgbaTexture(const uint8_t* pixels, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps; with only the one level uploaded below, the
    // texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool drawImageIntoFramebuffer(int framebuffer, const SxImageRgbaBytes& image)
{
    // An empty image counts as success, since false is kept for GPU failures; the framebuffer is
    // then neither bound nor cleared.
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return true;
    return drawPixelsIntoFramebuffer(premultiplyProgram, framebuffer, image.data, image.width, image.height);
}

bool drawImageRegionIntoFramebuffer(int framebuffer, const SxImageRgbaBytes& image, float left, float top, float right,
                                    float bottom)
{
    if (image.data == nullptr)
        return true;
    // The conversion to int drops the fraction and both ends are included: left 2.7 and right 5.9
    // give columns 2 to 5, width 4. A right edge at or past image.width ends at the last column.
    const int x0 = std::max(int(left), 0), y0 = std::max(int(top), 0);
    const int x1 = std::min(int(right), image.width - 1), y1 = std::min(int(bottom), image.height - 1);
    const int width = x1 - x0 + 1, height = y1 - y0 + 1;
    if (width <= 0 || height <= 0)
        return true;
    // After clipping, equal sizes can only mean the whole image, which is uploaded without an
    // intermediate copy.
    if (width == image.width && height == image.height)
        return drawPixelsIntoFramebuffer(regionPremultiplyProgram, framebuffer, image.data, width, height);
    SxImageRgbaBytes region(width, height);
    region.blitFrom(image, float(x0), float(y0), float(x1), float(y1), 0.0f, 0.0f);
    return drawPixelsIntoFramebuffer(regionPremultiplyProgram, framebuffer, region.data, width, height);
}

bool readTextureIntoImage(int, int texture, SxImageRgbaBytes& image)
{
    return readTexture(texture, image, true);
}

bool readTextureIntoImageRaw(int, int texture, SxImageRgbaBytes& image)
{
    return readTexture(texture, image, false);
}

std::unique_ptr<uint8_t[]> makePremultipliedRgba(const SxImageRgbaBytes& image, const SxRect* region, int& width,
                                                 int& height)
{
    // Zeroed first so that each null return also reports an empty size.
    width = height = 0;
    if (image.data == nullptr)
        return nullptr;
    int x0 = 0, y0 = 0, x1 = image.width - 1, y1 = image.height - 1;
    if (region != nullptr)
    {
        x0 = std::max(int(region->left), 0);
        y0 = std::max(int(region->top), 0);
        x1 = std::min(int(region->right), x1);
        y1 = std::min(int(region->bottom), y1);
    }
    if (x1 < x0 || y1 < y0)
        return nullptr;
    width = x1 - x0 + 1;
    height = y1 - y0 + 1;
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[size_t(width) * size_t(height) * 4]);
    const int w = width;
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int firstRow, int endRow)
                    {
                        for (int y = firstRow; y < endRow; ++y)
                        {
                            // Output rows are counted from the region's top and input rows from
                            // the image's, hence the offsets on this side only.
                            const uint8_t* in = image.getLinePointer(y0 + y) + size_t(x0) * 4;
                            uint8_t* out = rgba.get() + size_t(y) * size_t(w) * 4;
                            for (int x = 0; x < w; ++x, in += 4, out += 4)
                            {
                                // Alpha comes first in the image and last in the output. For c =
                                // 200 and a = 128 the colour becomes (25600 + 127) / 255 = 100.
                                const int a = in[0];
                                // (v + 127) / 255 is round(c x a / 255): c x a / 255 is never halfway.
                                out[0] = uint8_t((in[1] * a + 127) / 255);
                                out[1] = uint8_t((in[2] * a + 127) / 255);
                                out[2] = uint8_t((in[3] * a + 127) / 255);
                                out[3] = uint8_t(a);
                            }
                        }
                    });
    return rgba;
}
