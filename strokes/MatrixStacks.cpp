/*
 * Keeps three growable matrix stacks in file-level state, with a pointer to the current one.
 * Operations on the current stack reach ensureStacks first, which allocates all three and puts an
 * identity on each, so top can be dereferenced without a null check. popMatrix upholds this by
 * leaving the bottom entry. The matrixStack functions work on whatever stack they are given, which
 * needs matrixStackInit before its first push.
 */
#include "strokes/MatrixStacks.h"

#include <cstring>
#include <initializer_list>

namespace
{
constexpr int initialCapacity = 30;
constexpr int growth = 50;

MatrixStack modelViewStack{};
MatrixStack projectionStack{};
MatrixStack textureStack{};
MatrixStack* currentStack = nullptr;
bool stacksSetUp = false;

void ensureStacks()
{
    if (stacksSetUp)
        return;
    Mat4 identity;
    mat4Identity(&identity);
    for (MatrixStack* stack : {&modelViewStack, &projectionStack, &textureStack})
    {
        matrixStackInit(stack);
        matrixStackPush(stack, &identity);
    }
    currentStack = &modelViewStack;
    stacksSetUp = true;
}

MatrixStack* stackOfMode(int mode)
{
    switch (mode)
    {
    case matrixModeModelView:
        return &modelViewStack;
    case matrixModeProjection:
        return &projectionStack;
    case matrixModeTexture:
        return &textureStack;
    default:
        return nullptr;
    }
}
} // namespace

// Overwrites the storage pointer without freeing it, so a stack already in use must go through
// matrixStackRelease first.
void matrixStackInit(MatrixStack* stack)
{
    stack->storage = new Mat4[initialCapacity];
    stack->capacity = initialCapacity;
    stack->count = 0;
    stack->top = nullptr;
}

void matrixStackPush(MatrixStack* stack, const Mat4* matrix)
{
    // A free slot exists here because the growth below runs as soon as the storage is full, not at
    // the next push: the 30th push fills slot 29 and the capacity goes from 30 to 80 at once.
    stack->storage[stack->count] = *matrix;
    stack->top = stack->storage + stack->count;
    ++stack->count;
    if (stack->count >= stack->capacity)
    {
        const int newCapacity = stack->capacity + growth;
        Mat4* newStorage = new Mat4[newCapacity];
        std::memcpy(newStorage, stack->storage, sizeof(Mat4) * size_t(stack->count));
        delete[] stack->storage;
        stack->storage = newStorage;
        stack->capacity = newCapacity;
        // top still points into the freed block, so it moves to the same slot of the new one.
        stack->top = stack->storage + stack->count - 1;
    }
}

void matrixStackPop(MatrixStack* stack)
{
    if (stack->count <= 0)
        return;
    --stack->count;
    stack->top = stack->count > 0 ? stack->storage + stack->count - 1 : nullptr;
}

void matrixStackRelease(MatrixStack* stack)
{
    delete[] stack->storage;
    stack->storage = nullptr;
    stack->capacity = 0;
    stack->count = 0;
    stack->top = nullptr;
}

void matrixMode(int mode)
{
    ensureStacks();
    if (MatrixStack* stack = stackOfMode(mode))
        currentStack = stack;
}

void pushMatrix()
{
    ensureStacks();
    const Mat4 top = *currentStack->top; // the push may move the storage
    matrixStackPush(currentStack, &top);
}

void popMatrix()
{
    ensureStacks();
    if (currentStack->count > 1) // the bottom entry stays: every operation works on the top
        matrixStackPop(currentStack);
}

void loadIdentity()
{
    ensureStacks();
    mat4Identity(currentStack->top);
}

void loadMatrix(const Mat4* matrix)
{
    ensureStacks();
    mat4Assign(currentStack->top, matrix);
}

void multMatrix(const Mat4* m)
{
    ensureStacks();
    // The new factor goes on the right: a translation followed by a rotation leaves T R on top.
    mat4Multiply(currentStack->top, currentStack->top, m);
}

void translateMatrix(float x, float y, float z)
{
    Mat4 t;
    mat4Translation(&t, x, y, z);
    multMatrix(&t);
}

void rotateMatrix(float degrees, float x, float y, float z)
{
    const Vec3 axis = {x, y, z};
    Mat4 r;
    mat4RotationAxisAngle(&r, &axis, degreesToRadians(degrees));
    multMatrix(&r);
}

void scaleMatrix(float x, float y, float z)
{
    Mat4 s;
    mat4Scaling(&s, x, y, z);
    multMatrix(&s);
}

void getMatrix(int mode, Mat4* out)
{
    ensureStacks();
    if (MatrixStack* stack = stackOfMode(mode))
        *out = *stack->top;
}

// Also works before the first set-up: the zero-initialised storage pointers are null, which
// delete[] ignores.
void freeMatrixStacks()
{
    matrixStackRelease(&modelViewStack);
    matrixStackRelease(&projectionStack);
    matrixStackRelease(&textureStack);
    currentStack = nullptr;
    stacksSetUp = false;
}
