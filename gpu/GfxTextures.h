#pragma once
// Side textures that filters upload next to their input (sources, lookups, direction fields).
#include <GLES2/gl2.h>

#include <cstdint>

/** Uploads width x height 4-byte pixels into a new clamp-to-edge texture bound on texture unit
    `unit`, filtered with `filter` (GL_LINEAR or GL_NEAREST). The caller holds a context scope and
    deletes the texture. */
GLuint gfxUploadTexture(int unit, const uint8_t* pixels, int width, int height, GLint filter = GL_LINEAR);

/** Deletes the texture unless it is 0, and sets it to 0. */
void gfxDeleteTexture(GLuint& texture);
