#pragma once
// One brush stamp of a drawing: a textured quad placed, sized, rotated and coloured on the canvas.
#include "foundation/SxPoint.h"

#include <cstdint>
#include <string>
#include <vector>

class GLProgram;
class SpriteSheet;
class SxImageRgbaBytes;

/** A stamp cut from a sprite sheet's atlas.

    Geometry: the local quad runs from quadOrigin over size; the pivot is size / 2 + pivotOffset.
    A local point p lands on the canvas at translation + pivot + R(orientation) (p - pivot), where
    R turns x towards y. Canvas y grows downwards (row 0 is the top), so a positive orientation
    turns a stamp clockwise on screen. With quadOrigin and pivotOffset at 0 the stamp turns about
    its centre and, unrotated, its top-left corner sits at translation.

    A plain value owned by whoever holds its sprite list (renderers never free sprites); the
    renderers read the fields directly. */
class Sprite
{
public:
    std::string name;
    SxPoint pivotOffset;
    SxPoint translation;
    float orientation = 0.0f; ///< radians
    SxPoint quadOrigin;
    SxPoint size;          ///< width in x, height in y, in canvas pixels
    uint32_t colour = 255; ///< packed A, R, G, B (see SxPixel): opaque black
    float opacity = 1.0f;
    float texCoords[8] = {}; ///< u, v of the top-left, top-right, bottom-right, bottom-left corners
    float textureStrength = 0.0f;
    SxPoint rotationCentre; ///< stored only; no renderer reads it
    float options[3] = {};  ///< free shader parameters ("a_options")
    int sheetIndex = 0;

    Sprite() = default;
    virtual ~Sprite() = default;

    /** Size and translation times the factor; everything else unchanged. */
    virtual void scale(float factor);
    virtual void setTextureStrength(float strength);
    virtual float getTextureStrength() const;
    virtual void setRotationCentre(float x, float y);
    virtual void setOptions(float a, float b, float c);

    void setSize(float width, float height);
    void setOrientation(float radians);
    void setOpacity(float value);
    void setTranslation(float x, float y);
    void setPivotOffset(float x, float y);
    void setQuadOrigin(float x, float y);
    void setColour(uint32_t packedColour);
    void setName(const std::string& newName);

    /** Stores the index and copies that entry's texture coordinates from the sheet. An index
        outside the sheet stores the index, zeroes the coordinates and returns false. */
    bool setSheetIndex(const SpriteSheet& sheet, int index);

    /** Draws this sprite alone with the current program (per-sprite render paths).

        Model matrix: translation to (translation + pivot), a rotation about z when |orientation|
        exceeds 1e-5, translation by -pivot; uniforms "u_color", "u_opacity", "u_model_mat" and
        "u_pos" take the given locations. With useSheetBuffers the quad comes from the sheet's
        vertex and index buffers bound by the caller (SpriteRenderer::uploadBuffers), scaled from
        the entry's size to this sprite's; a sheetIndex outside the sheet draws nothing. Otherwise
        the corners and texture coordinates go from client memory.
        Needs the GPU context current and no array buffer bound for the client-memory path. */
    void drawWithUniforms(GLProgram& program, const SxImageRgbaBytes& canvas, const SpriteSheet& sheet,
                          int positionAttribute, int texCoordAttribute, int modelMatrixUniform, int textureUniform,
                          int colourUniform, int opacityUniform, int positionUniform, bool useSheetBuffers) const;

    /** The pivot in local quad coordinates. */
    SxPoint getPivot() const noexcept { return {size.x * 0.5f + pivotOffset.x, size.y * 0.5f + pivotOffset.y}; }
};

/** The ordered list handed to a renderer; the caller owns the list and the sprites. Null entries
    are skipped by the batch renderers. */
using SpriteList = std::vector<Sprite*>;
