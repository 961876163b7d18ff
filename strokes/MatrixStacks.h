#pragma once
// The three process-wide matrix stacks of the fixed-function matrix modes (model-view, projection,
// texture), kept for code written in that style. They belong to one thread: nothing is locked.
#include "strokes/VectorMath.h"

/** A growable stack of matrices; top points at slot count - 1 (null while empty). */
struct MatrixStack
{
    int capacity;
    int count;
    Mat4* top;
    Mat4* storage;
};

constexpr int matrixModeModelView = 5888;  // 0x1700
constexpr int matrixModeProjection = 5889; // 0x1701
constexpr int matrixModeTexture = 5890;    // 0x1702

/** Storage for 30 matrices, count 0, no top. */
void matrixStackInit(MatrixStack* stack);
/** Copies the matrix on top; once count reaches the capacity, the storage grows by 50 matrices. */
void matrixStackPush(MatrixStack* stack, const Mat4* matrix);
/** Drops the top; an empty stack stays empty. */
void matrixStackPop(MatrixStack* stack);
/** Frees the storage; capacity, count and top become 0. */
void matrixStackRelease(MatrixStack* stack);

// The operations below set the three stacks up on first use (one identity each, model-view
// current) and work on the current stack.

/** Selects the model-view, projection or texture stack; any other value changes nothing. */
void matrixMode(int mode);
/** Pushes a copy of the current top. */
void pushMatrix();
/** Drops the current top; the last entry of a stack is kept. */
void popMatrix();
void loadIdentity();
void loadMatrix(const Mat4* matrix);
/** top = top m. */
void multMatrix(const Mat4* m);
void translateMatrix(float x, float y, float z);
void rotateMatrix(float degrees, float x, float y, float z);
void scaleMatrix(float x, float y, float z);
/** Copies the top of the given mode's stack into out; another mode copies nothing. */
void getMatrix(int mode, Mat4* out);
/** Releases the three stacks; the next stack operation sets them up again. */
void freeMatrixStacks();
