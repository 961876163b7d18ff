/*
 * Uploads pixels from memory into the output texture, then pushes size and render calls down the
 * chain; upload first, since processData passes on the stored size and draws from whatever the
 * texture holds.
 */
#include "gpu/GfxRawDataInput.h"

#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"

void GfxRawDataInput::uploadBytes(const uint8_t* bytes, float width, float height)
{
    if (outputTexture == 0)
        createOutputTexture();
    imageSize = {width, height};
    upload(bytes);
}

void GfxRawDataInput::updateBytes(const uint8_t* bytes, float width, float height)
{
    imageSize = {width, height};
    upload(bytes);
}

void GfxRawDataInput::upload(const uint8_t* bytes)
{
    const GfxContextScope contextScope;
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    // Rows of 4-byte pixels are multiples of 4 bytes long, so this alignment adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Drops older errors so that the check below speaks for this upload alone.
    gfxClearErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(imageSize.width), GLsizei(imageSize.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, bytes);
    gfxCheckNoError("GfxRawDataInput", "texture upload"); // reported: the operation's watch sees it
}

void GfxRawDataInput::processData()
{
    // Iterates over copies, so a target list changed during a render does not disturb the loop.
    const auto targetsNow = targets;
    const auto indicesNow = targetTextureIndices;
    for (size_t i = 0; i < targetsNow.size(); ++i)
    {
        targetsNow[i]->setInputSize(imageSize, indicesNow[i]);
        targetsNow[i]->renderFrame();
    }
}

void GfxRawDataInput::releaseResources()
{
    removeAllTargets();
    deleteOutputTexture();
}
