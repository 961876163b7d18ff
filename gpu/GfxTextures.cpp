/*
 * Creates and deletes the textures that filters read beside their input; an upload leaves its unit
 * active and its texture bound there.
 */
#include "gpu/GfxTextures.h"

GLuint gfxUploadTexture(int unit, const uint8_t* pixels, int width, int height, GLint filter, GLenum format)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Smaller formats have packed rows: a GL_ALPHA row of 5 pixels would be read as 8 bytes at
    // alignment 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, format == GL_RGBA ? 4 : 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // Back to GL's default for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

void gfxDeleteTexture(GLuint& texture)
{
    if (texture != 0)
        glDeleteTextures(1, &texture);
    texture = 0;
}
