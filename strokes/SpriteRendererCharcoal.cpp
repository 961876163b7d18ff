#include "strokes/SpriteRendererCharcoal.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteShaders.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr GLenum photoTextureUnit = GL_TEXTURE5;
constexpr int photoTextureUnitIndex = 5;
// Texels kept around a tile's part of the photo so that filtering at the tile's edge sees the
// same neighbours as in a one-piece render.
constexpr int photoCropMargin = 2;
} // namespace

SpriteRendererCharcoal::SpriteRendererCharcoal(SpriteSheet* spriteSheet, const SxImageAlphaByte* paper,
                                               float paperScale, float canvasOffsetX, float canvasOffsetY,
                                               const SxImageRgbaBytes* photo, float spillAmount)
    : SpriteRendererVBOTextured(spriteSheet, paper, paperScale), canvasOffset(canvasOffsetX, canvasOffsetY),
      sourcePhoto(photo), spill(spillAmount)
{
}

SpriteRendererCharcoal::~SpriteRendererCharcoal() = default;

juce::String SpriteRendererCharcoal::vertexShaderSource() const
{
    return charcoalVertexShader;
}
juce::String SpriteRendererCharcoal::fragmentShaderSource() const
{
    return charcoalFragmentShader;
}

bool SpriteRendererCharcoal::hasUsablePhoto() const noexcept
{
    return sourcePhoto != nullptr && sourcePhoto->data != nullptr && sourcePhoto->width > 0 && sourcePhoto->height > 0;
}

void SpriteRendererCharcoal::choosePhotoFor(float canvasWidth, float canvasHeight, const SxRect* tileBounds)
{
    photoChosen = true;
    passPhoto = nullptr;
    crop.reset();
    if (!hasUsablePhoto() || !(canvasWidth > 0.0f) || !(canvasHeight > 0.0f))
        return;

    const float sx = float(sourcePhoto->width) / canvasWidth;
    const float sy = float(sourcePhoto->height) / canvasHeight;
    passPhotoScale = {sx, sy};
    if (tileBounds == nullptr)
    {
        passPhoto = sourcePhoto;
        passPhotoOrigin = {0.0f, 0.0f};
        return;
    }

    // The part of the photo under the tile, in photo pixels.
    const int x0 = std::max(int(std::floor(tileBounds->left * sx)) - photoCropMargin, 0);
    const int y0 = std::max(int(std::floor(tileBounds->top * sy)) - photoCropMargin, 0);
    const int x1 = std::min(int(std::ceil((tileBounds->right + 1.0f) * sx)) + photoCropMargin, sourcePhoto->width - 1);
    const int y1 =
        std::min(int(std::ceil((tileBounds->bottom + 1.0f) * sy)) + photoCropMargin, sourcePhoto->height - 1);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0)
        return;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (bytes > cropCapacity)
    {
        cropPixels.reset(new uint8_t[bytes]);
        cropCapacity = bytes;
    }
    crop.reset(new SxImageRgbaBytes(w, h, cropPixels.get()));
    crop->blitFrom(*sourcePhoto, float(x0), float(y0), float(x1), float(y1), 0.0f, 0.0f);
    passPhoto = crop.get();
    passPhotoOrigin = {float(x0), float(y0)};
}

void SpriteRendererCharcoal::setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget)
{
    SpriteRendererVBOTextured::setExtraUniforms(canvas, freshTarget);
    glUniform2f(program->getUniformLocation("canvasOffset"), canvasOffset.x, canvasOffset.y);

    if (!photoChosen)
        choosePhotoFor(float(canvas.width), float(canvas.height), nullptr); // a pass outside renderTiled

    if (passPhoto != nullptr && (freshTarget || photoTextureId == 0))
    {
        glActiveTexture(photoTextureUnit);
        photoTextureId = int(createClampedRgbaTexture(passPhoto->data, passPhoto->width, passPhoto->height));
    }
    if (passPhoto != nullptr)
    {
        glActiveTexture(photoTextureUnit);
        glBindTexture(GL_TEXTURE_2D, GLuint(photoTextureId));
        glUniform1i(program->getUniformLocation("u_origImage"), photoTextureUnitIndex);
        glUniform2f(program->getUniformLocation("u_origImageTextureResolution"), float(passPhoto->width),
                    float(passPhoto->height));
        glUniform2f(program->getUniformLocation("u_photoScale"), passPhotoScale.x, passPhotoScale.y);
        glUniform2f(program->getUniformLocation("u_photoOrigin"), passPhotoOrigin.x, passPhotoOrigin.y);
    }
    // Without a photo there is nothing to fade against.
    glUniform1f(program->getUniformLocation("u_spill"), passPhoto != nullptr ? spill : 0.0f);
}

void SpriteRendererCharcoal::releaseExtraTextures(bool readBack)
{
    SpriteRendererVBOTextured::releaseExtraTextures(readBack);
    if (readBack && photoTextureId != 0)
    {
        GLuint texture = GLuint(photoTextureId);
        glDeleteTextures(1, &texture);
        photoTextureId = 0;
    }
    if (readBack)
    {
        photoChosen = false;
        passPhoto = nullptr;
        crop.reset();
    }
}

juce::Result SpriteRendererCharcoal::renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                                 const SxImageRgbaBytes* background)
{
    const float canvasWidth = float(canvas.width), canvasHeight = float(canvas.height);
    return renderInTiles(
        canvas, list, colourMode, background,
        [&](const SxRect* bounds) { choosePhotoFor(canvasWidth, canvasHeight, bounds); }, nullptr);
}
