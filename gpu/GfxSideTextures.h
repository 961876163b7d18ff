#pragma once
// Filters that sample more textures than their input (edge maps, noise maps, lookup tables), and
// the tile origin of filters whose result depends on the absolute picture position.
#include "foundation/SxRect.h"
#include "gpu/GfxFilter.h"
#include "gpu/GfxOpenGLESContext.h"

#include <vector>

/** Base with side textures: each is bound on its texture unit at the start of every frame, so that
    uploads in between (a tile's source, another filter's framebuffer) cannot leave another texture
    there. Units 0, 1 and 2 belong to the filter and its input; use 3 to 5. The textures are not
    owned; the sampler uniform is the caller's (setIntegerUniform). */
template <typename Base> class GfxWithSideTextures : public Base
{
public:
    void setSideTexture(int unit, GLuint texture)
    {
        for (auto& side : sides)
            if (side.unit == unit)
            {
                side.texture = texture;
                return;
            }
        sides.push_back({unit, texture});
    }

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override
    {
        const GfxContextScope contextScope;
        for (const auto& side : sides)
        {
            glActiveTexture(GLenum(GL_TEXTURE0 + side.unit));
            glBindTexture(GL_TEXTURE_2D, side.texture);
        }
        Base::renderToTexture(vertices, textureCoordinates, texture);
    }

private:
    struct Side
    {
        int unit;
        GLuint texture;
    };
    std::vector<Side> sides;
};

/** Stages "tileOrigin" (gfxPicturePositionLibrary) as the top-left of the tile's enlarged
    rectangle. */
inline void gfxSetTileOrigin(GfxFilter& filter, const SxRect& enlarged)
{
    filter.setPointUniform({enlarged.left, enlarged.top}, "tileOrigin");
}
