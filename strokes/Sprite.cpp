/*
 * Holds the values of one stamp and draws it alone through OpenGL ES 2. The model matrix, corners
 * and colour are worked out from the fields at each drawWithUniforms call; scale multiplies what
 * is already stored, so it belongs after setSize and setTranslation. Both draw paths share the
 * matrix and uniforms, and need the caller to have the program in use and the two attribute arrays
 * enabled.
 */
#include "strokes/Sprite.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GLProgram.h"
#include "strokes/SpriteSheet.h"
#include "strokes/VectorMath.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>

void Sprite::scale(float factor)
{
    size.x *= factor;
    size.y *= factor;
    translation.x *= factor;
    translation.y *= factor;
}

void Sprite::setTextureStrength(float strength)
{
    textureStrength = strength;
}
float Sprite::getTextureStrength() const
{
    return textureStrength;
}
void Sprite::setRotationCentre(float x, float y)
{
    rotationCentre = {x, y};
}

void Sprite::setOptions(float a, float b, float c)
{
    options[0] = a;
    options[1] = b;
    options[2] = c;
}

void Sprite::setSize(float width, float height)
{
    size = {width, height};
}
void Sprite::setOrientation(float radians)
{
    orientation = radians;
}
void Sprite::setOpacity(float value)
{
    opacity = value;
}
void Sprite::setTranslation(float x, float y)
{
    translation = {x, y};
}
void Sprite::setPivotOffset(float x, float y)
{
    pivotOffset = {x, y};
}
void Sprite::setQuadOrigin(float x, float y)
{
    quadOrigin = {x, y};
}
void Sprite::setColour(uint32_t packedColour)
{
    colour = packedColour;
}

void Sprite::setName(const std::string& newName)
{
    if (&newName != &name)
        name = newName;
}

bool Sprite::setSheetIndex(const SpriteSheet& sheet, int index)
{
    sheetIndex = index;
    return sheet.getEntryTexCoords(index, texCoords);
}

void Sprite::drawWithUniforms(GLProgram&, const SxImageRgbaBytes&, const SpriteSheet& sheet, int positionAttribute,
                              int texCoordAttribute, int modelMatrixUniform, int, int colourUniform, int opacityUniform,
                              int positionUniform, bool useSheetBuffers) const
{
    const SpriteSheetEntry* entry = nullptr;
    if (useSheetBuffers)
    {
        // Leaves before any uniform is set; the size test also keeps the scaling below from
        // dividing by zero.
        entry = sheet.getEntry(sheetIndex);
        if (entry == nullptr || entry->pixelWidth() <= 0 || entry->pixelHeight() <= 0)
            return;
    }

    const SxPoint pivot = getPivot();
    Mat4 model, step;
    // Each step is multiplied on the right, so a vertex meets them in reverse order: scaling,
    // shift by -pivot, rotation, shift onto the canvas. A 100 x 50 stamp at translation (10, 20)
    // without pivot offset has its pivot (50, 25) land on (60, 45) at any orientation.
    mat4Translation(&model, translation.x + pivot.x, translation.y + pivot.y, 0.0f);
    if (std::fabs(orientation) > 0.00001f)
        mat4Multiply(&model, &model, mat4RotationZ(&step, orientation));
    mat4Multiply(&model, &model, mat4Translation(&step, -pivot.x, -pivot.y, 0.0f));
    // An entry 64 pixels wide drawn at size.x 128 gets factor 2; the client-memory corners already
    // contain the size.
    if (useSheetBuffers)
        mat4Multiply(
            &model, &model,
            mat4Scaling(&step, size.x / float(entry->pixelWidth()), size.y / float(entry->pixelHeight()), 0.0f));

    // Alpha sits in the lowest byte but goes last in the vector: the default colour 255 gives (0,
    // 0, 0, 1).
    const float rgba[4] = {float((colour >> 8) & 0xff) / 255.0f, float((colour >> 16) & 0xff) / 255.0f,
                           float((colour >> 24) & 0xff) / 255.0f, float(colour & 0xff) / 255.0f};
    glUniform4fv(colourUniform, 1, rgba);
    glUniform1f(opacityUniform, opacity);
    glUniformMatrix4fv(modelMatrixUniform, 1, GL_FALSE, model.m);
    glUniform2f(positionUniform, translation.x, translation.y);

    if (useSheetBuffers)
    {
        // The sheet's vertices are whole (x, y, u, v) records in the bound array buffer.
        const GLsizei stride = GLsizei(sizeof(SpriteSheetVertex));
        // With an array buffer bound, the pointer arguments are byte offsets into it: 0 for x, y
        // and 8 for u, v.
        glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        glVertexAttribPointer(GLuint(texCoordAttribute), 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(2 * sizeof(float)));
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(size_t(4) * size_t(entry->firstIndex)));
        return;
    }

    const float corners[8] = {quadOrigin.x, quadOrigin.y,          quadOrigin.x + size.x,
                              quadOrigin.y, quadOrigin.x + size.x, quadOrigin.y + size.y,
                              quadOrigin.x, quadOrigin.y + size.y};
    static const GLubyte quadIndices[6] = {0, 1, 2, 2, 3, 0};
    // GL reads client arrays during the draw call, so corners must live until then. No element
    // array buffer may be bound either, or quadIndices would be taken as an offset.
    glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, corners);
    glVertexAttribPointer(GLuint(texCoordAttribute), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, quadIndices);
}
