#pragma once
// Side textures that filters upload next to their input (sources, lookups, direction fields).
#include <GLES2/gl2.h>

#include <cstdint>

/** Uploads width x height pixels into a new clamp-to-edge texture bound on texture unit `unit`,
    filtered with `filter` (GL_LINEAR or GL_NEAREST). format: GL_RGBA (4-byte pixels, rows of
    4-byte alignment) or a smaller one such as GL_LUMINANCE_ALPHA or GL_ALPHA (rows packed). The
    caller holds a context scope and deletes the texture. */
GLuint gfxUploadTexture(int unit, const uint8_t* pixels, int width, int height, GLint filter = GL_LINEAR,
                        GLenum format = GL_RGBA);

/** Deletes the texture unless it is 0, and sets it to 0. */
void gfxDeleteTexture(GLuint& texture);
