/*
 * Supplies a photo, or just the part of it under one tile, to a sprite program as a texture, with
 * the scale and origin that relate canvas positions to its pixels. chooseFor picks the pixels,
 * bind uploads them and sets the uniforms, and release(true) clears both; a bind with no choice
 * made takes the whole photo.
 */
#include "strokes/SpritePhotoSource.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"
#include "gpu/GLProgram.h"
#include "strokes/SpriteImageCopy.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace
{
// The unit's GL name and the plain index the sampler uniform takes; the two must change together.
constexpr GLenum photoTextureUnit = GL_TEXTURE5;
constexpr int photoTextureUnitIndex = 5;
// Texels kept around a tile's part of the photo so that filtering at the tile's edge sees the
// same neighbours as in a one-piece render.
constexpr int photoCropMargin = 2;
} // namespace

SpritePhotoSource::~SpritePhotoSource() = default;

bool SpritePhotoSource::isUsable() const noexcept
{
    return photo != nullptr && photo->data != nullptr && photo->width > 0 && photo->height > 0;
}

void SpritePhotoSource::chooseFor(float canvasWidth, float canvasHeight, const SxRect* tileBounds)
{
    // Set even when nothing can be chosen, so that bind then returns false instead of falling back
    // to the whole photo.
    chosen = true;
    passPhoto = nullptr;
    crop.reset();
    if (!isUsable() || !(canvasWidth > 0.0f) || !(canvasHeight > 0.0f))
        return;

    const float sx = float(photo->width) / canvasWidth;
    const float sy = float(photo->height) / canvasHeight;
    passScale = {sx, sy};
    if (tileBounds == nullptr)
    {
        passPhoto = photo;
        passOrigin = {0.0f, 0.0f};
        return;
    }

    // The part of the photo under the tile, in photo pixels.
    const int x0 = std::max(int(std::floor(tileBounds->left * sx)) - photoCropMargin, 0);
    const int y0 = std::max(int(std::floor(tileBounds->top * sy)) - photoCropMargin, 0);
    // The tile's bounds are inclusive, so its far edge is right + 1. With a scale of 2, a tile
    // from 100 to 199 takes photo columns 198 to 402, margin included, unless the photo ends
    // sooner.
    const int x1 = std::min(int(std::ceil((tileBounds->right + 1.0f) * sx)) + photoCropMargin, photo->width - 1);
    const int y1 = std::min(int(std::ceil((tileBounds->bottom + 1.0f) * sy)) + photoCropMargin, photo->height - 1);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0)
        return;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    // The buffer only grows, so later tiles of the same size or smaller reuse it.
    if (bytes > cropCapacity)
    {
        cropPixels.reset(new uint8_t[bytes]);
        cropCapacity = bytes;
    }
    crop.reset(new SxImageRgbaBytes(w, h, cropPixels.get()));
    crop->blitFrom(*photo, float(x0), float(y0), float(x1), float(y1), 0.0f, 0.0f);
    passPhoto = crop.get();
    passOrigin = {float(x0), float(y0)};
}

// The program must already be in use, as glUniform calls act on the current one. After a new
// chooseFor, freshTarget has to be true unless release(true) came between; otherwise the old
// texture would be paired with the new origin.
bool SpritePhotoSource::bind(GLProgram& program, float canvasWidth, float canvasHeight, bool freshTarget)
{
    if (!chosen)
        chooseFor(canvasWidth, canvasHeight, nullptr); // a pass outside a tiled render
    if (passPhoto == nullptr)
        return false;

    glActiveTexture(photoTextureUnit);
    if (freshTarget || textureId == 0)
    {
        if (textureId != 0)
        {
            GLuint old = GLuint(textureId);
            glDeleteTextures(1, &old);
        }
        textureId = int(createClampedRgbaTexture(passPhoto->data, passPhoto->width, passPhoto->height));
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(textureId));
    glUniform1i(program.getUniformLocation("u_origImage"), photoTextureUnitIndex);
    glUniform2f(program.getUniformLocation("u_origImageTextureResolution"), float(passPhoto->width),
                float(passPhoto->height));
    glUniform2f(program.getUniformLocation("u_photoScale"), passScale.x, passScale.y);
    glUniform2f(program.getUniformLocation("u_photoOrigin"), passOrigin.x, passOrigin.y);
    return true;
}

// With readBack false the choice and the texture stay for the next pass.
void SpritePhotoSource::release(bool readBack)
{
    if (!readBack)
        return;
    if (textureId != 0)
    {
        GLuint texture = GLuint(textureId);
        glDeleteTextures(1, &texture);
        textureId = 0;
    }
    chosen = false;
    passPhoto = nullptr;
    crop.reset();
}
