/*
 * Implements the small linear algebra library: scalars, column-major 3 x 3 and 4 x 4 matrices,
 * quaternions, vectors, planes, boxes and 2-D ray tests. Matrices multiply column vectors, so in a
 * product a * b the right factor acts first and a 4 x 4 translation sits in elements 12 to 14.
 * Functions write through their first pointer and mostly return it so that calls can be nested;
 * several return null or 0 when there is no result. The code keeps no changing state, and compound
 * operations are built from the simpler ones, so a change to a sign or to the layout spreads
 * widely.
 */
#include "strokes/VectorMath.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr float tol = vectorMathTolerance;
constexpr float libraryPi = 3.141592f;

// Maps (row, column) to the column-major array: row 1, column 3 is element 4 * 3 + 1 = 13, the y
// translation.
inline float& el(Mat4* m, int row, int column)
{
    return m->m[4 * column + row];
}
inline float el(const Mat4* m, int row, int column)
{
    return m->m[4 * column + row];
}

// Rotation matrices of the library, 3 x 3 in the column-major layout.
void rotationX3(float* r, float angle)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    const float v[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    std::memcpy(r, v, sizeof v);
}

// The first triple (c, 0, -s) is the image of x, so a quarter turn sends x to -z and z to x. The
// minus sign sits in the first column here, unlike the X and Z versions.
void rotationY3(float* r, float angle)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    const float v[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    std::memcpy(r, v, sizeof v);
}

void rotationZ3(float* r, float angle) // the sense of mat4RotationZ
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    const float v[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::memcpy(r, v, sizeof v);
}

// A 3 x 3 rotation as the upper left of an otherwise identity 4 x 4 matrix.
Mat4* embedRotation(Mat4* out, const float* r)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int row = 0; row < 3; ++row)
            out->m[4 * c + row] = r[3 * c + row];
        out->m[4 * c + 3] = 0.0f;
    }
    out->m[12] = out->m[13] = out->m[14] = 0.0f;
    out->m[15] = 1.0f;
    return out;
}

void multiply3(float* out, const float* a, const float* b)
{
    // The product is gathered in a temporary because out may be one of the factors, as in
    // mat4RotationAngles, where the running product is both.
    float t[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            t[3 * c + r] = a[r] * b[3 * c] + a[3 + r] * b[3 * c + 1] + a[6 + r] * b[3 * c + 2];
    std::memcpy(out, t, sizeof t);
}
} // namespace

//==================================================================================================
// Scalars

float squareScalar(float x)
{
    return x * x;
}
float minScalar(float a, float b)
{
    return a < b ? a : b;
}
float maxScalar(float a, float b)
{
    return a > b ? a : b;
}
// The tolerance is absolute and exclusive, not scaled to the size of the values. A NaN on either
// side compares as different, since both comparisons then fail.
int almostEqual(float a, float b)
{
    return (a + tol > b && b > a - tol) ? 1 : 0;
}
float degreesToRadians(float degrees)
{
    // The factor is rounded to six decimals, so 180 degrees gives 3.14154, and a round trip
    // through radiansToDegrees returns about 179.997. Do not expect exact quarter turns from it.
    return degrees * 0.017453f;
}
float radiansToDegrees(float radians)
{
    return radians * 57.29578f;
}

//==================================================================================================
// 4 x 4 matrices

Mat4* mat4Identity(Mat4* out)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
    return out;
}

// Computes a * b, which applies b first and then a when the result transforms a column vector. The
// temporary lets out be a or b; mat4LookAt relies on this.
Mat4* mat4Multiply(Mat4* out, const Mat4* a, const Mat4* b)
{
    float t[16];
    const float* x = a->m;
    const float* y = b->m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[4 * c + r] =
                x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2] + x[12 + r] * y[4 * c + 3];
    std::memcpy(out->m, t, sizeof t);
    return out;
}

Mat4* mat4RotationZ(Mat4* out, float angle)
{
    float r[9];
    rotationZ3(r, angle);
    return embedRotation(out, r);
}

Mat4* mat4Scaling(Mat4* out, float x, float y, float z)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = x;
    out->m[5] = y;
    out->m[10] = z;
    out->m[15] = 1.0f;
    return out;
}

Mat4* mat4Translation(Mat4* out, float x, float y, float z)
{
    mat4Identity(out);
    out->m[12] = x;
    out->m[13] = y;
    out->m[14] = z;
    return out;
}

// Maps the box linearly to -1 .. 1 on each axis, with z = -nearZ going to -1 and z = -farZ to 1.
// With left = 0 and right = 200, m[0] is 0.01 and m[12] is -1, so x = 50 lands at -0.5. The two
// limits of a pair must differ, because their difference is a divisor.
Mat4* mat4Orthographic(Mat4* out, float left, float right, float bottom, float top, float nearZ, float farZ)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = 2.0f / (right - left);
    out->m[5] = 2.0f / (top - bottom);
    out->m[10] = -2.0f / (farZ - nearZ);
    out->m[12] = -(right + left) / (right - left);
    out->m[13] = -(top + bottom) / (top - bottom);
    out->m[14] = -(farZ + nearZ) / (farZ - nearZ);
    out->m[15] = 1.0f;
    return out;
}

Mat4* mat4Fill(Mat4* out, const float* sixteenValues)
{
    // memmove rather than memcpy permits the source values to overlap the matrix being written.
    std::memmove(out->m, sixteenValues, sizeof out->m);
    return out;
}

Mat4* mat4Assign(Mat4* out, const Mat4* in)
{
    std::memmove(out->m, in->m, sizeof out->m);
    return out;
}

// Compares exactly, unlike mat4AreEqual: a matrix that is an identity apart from rounding error
// gives 0.
int mat4IsIdentity(const Mat4* m)
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        if (m->m[i] != identity[i])
            return 0;
    return 1;
}

int mat4AreEqual(const Mat4* a, const Mat4* b)
{
    for (int i = 0; i < 16; ++i)
        if (!almostEqual(a->m[i], b->m[i]))
            return 0;
    return 1;
}

// out must be a different matrix from in. The elements are written while others are still to be
// read, so transposing in place would overwrite half of the source.
Mat4* mat4Transpose(Mat4* out, const Mat4* in)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[4 * i + j] = in->m[4 * j + i];
    return out;
}

// Solves a * X = b by Gauss-Jordan elimination with full pivoting, in place: on success a holds
// its own inverse and b holds X. Returns 0 as soon as the chosen pivot is exactly zero, leaving
// both matrices partly reduced, so callers that need the originals must pass copies, as
// mat4Inverse does.
int mat4GaussJordan(Mat4* a, Mat4* b)
{
    int columnOfStep[4] = {0, 0, 0, 0};
    int rowOfStep[4] = {0, 0, 0, 0};
    int used[4] = {0, 0, 0, 0};

    for (int step = 0; step < 4; ++step)
    {
        float biggest = 0.0f;
        int pivotRow = 0, pivotColumn = 0;
        for (int j = 0; j < 4; ++j)
        {
            if (used[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k)
            {
                if (used[k] != 0)
                    continue;
                const float v = std::fabs(el(a, j, k));
                // The comparison must accept equality. If the remaining entries are all zero, it
                // still picks an unused row and column, and the zero test below then reports the
                // singular matrix; with a strict comparison the indices would stay at 0, 0, which
                // may already have been used.
                if (v >= biggest)
                {
                    biggest = v;
                    pivotRow = j;
                    pivotColumn = k;
                }
            }
        }
        ++used[pivotColumn];

        // Swapping rows brings the pivot onto the diagonal. Both matrices get the same swap so
        // that they still describe the same equations; the column exchange this implies for the
        // inverse is recorded and undone at the end.
        if (pivotRow != pivotColumn)
            for (int l = 0; l < 4; ++l)
            {
                std::swap(el(a, pivotRow, l), el(a, pivotColumn, l));
                std::swap(el(b, pivotRow, l), el(b, pivotColumn, l));
            }
        rowOfStep[step] = pivotRow;
        columnOfStep[step] = pivotColumn;

        if (el(a, pivotColumn, pivotColumn) == 0.0f)
            return 0;
        const float reciprocal = 1.0f / el(a, pivotColumn, pivotColumn);
        // The pivot is replaced by 1 before its row is scaled, which leaves the reciprocal in its
        // place. That builds the inverse inside a without a second matrix: a pivot of 2 becomes 1
        // and then 0.5.
        el(a, pivotColumn, pivotColumn) = 1.0f;
        for (int l = 0; l < 4; ++l)
        {
            el(a, pivotColumn, l) *= reciprocal;
            el(b, pivotColumn, l) *= reciprocal;
        }

        for (int row = 0; row < 4; ++row)
        {
            if (row == pivotColumn)
                continue;
            const float factor = el(a, row, pivotColumn);
            // Clearing the element after saving it in factor makes the subtraction below leave the
            // inverse's entry there, not the zero of a plain elimination. The order of these two
            // lines matters.
            el(a, row, pivotColumn) = 0.0f;
            for (int l = 0; l < 4; ++l)
            {
                el(a, row, l) -= el(a, pivotColumn, l) * factor;
                el(b, row, l) -= el(b, pivotColumn, l) * factor;
            }
        }
    }

    // The row swaps left the columns of the inverse permuted. They are exchanged back in reverse
    // order of the steps, because later swaps were made on top of earlier ones; b needs no such
    // repair.
    for (int step = 3; step >= 0; --step)
        if (rowOfStep[step] != columnOfStep[step])
            for (int k = 0; k < 4; ++k)
                std::swap(el(a, k, rowOfStep[step]), el(a, k, columnOfStep[step]));
    return 1;
}

// Works on local copies, so out may be in. For a singular matrix it returns null and leaves out
// unchanged, so check the result before chaining it into another call.
Mat4* mat4Inverse(Mat4* out, const Mat4* in)
{
    Mat4 reduced, rightHandSide;
    mat4Assign(&reduced, in);
    mat4Identity(&rightHandSide);
    if (!mat4GaussJordan(&reduced, &rightHandSide))
        return nullptr;
    return mat4Assign(out, &reduced);
}

float mat4GetElement(const Mat4* m, int row, int column)
{
    return el(m, row, column);
}
void mat4SetElement(Mat4* m, int row, int column, float value)
{
    el(m, row, column) = value;
}

void mat4SwapElements(Mat4* m, int row1, int column1, int row2, int column2)
{
    std::swap(el(m, row1, column1), el(m, row2, column2));
}

Mat4* mat4RotationX(Mat4* out, float angle)
{
    float r[9];
    rotationX3(r, angle);
    return embedRotation(out, r);
}

Mat4* mat4RotationY(Mat4* out, float angle)
{
    float r[9];
    rotationY3(r, angle);
    return embedRotation(out, r);
}

// The angle is in radians and the axis may have any nonzero length, as it is normalised here;
// mat3RotationAxisAngle expects a unit axis instead. A zero axis turns the elements into NaN.
Mat4* mat4RotationAxisAngle(Mat4* out, const Vec3* axis, float angle)
{
    Vec3 n;
    vec3Normalize(&n, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = n.x, y = n.y, z = n.z;
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = x * x * t + c;
    out->m[1] = y * x * t + z * s;
    out->m[2] = z * x * t - y * s;
    out->m[4] = x * y * t - z * s;
    out->m[5] = y * y * t + c;
    out->m[6] = y * z * t + x * s;
    out->m[8] = x * z * t + y * s;
    out->m[9] = y * z * t - x * s;
    out->m[10] = z * z * t + c;
    out->m[15] = 1.0f;
    return out;
}

// The angles are radians about x, y and z. The product is formed as Z * Y * X.
Mat4* mat4RotationAngles(Mat4* out, float a, float b, float c)
{
    float rx[9], ry[9], rz[9], product[9];
    rotationX3(rx, a);
    rotationY3(ry, b);
    rotationZ3(rz, c);
    multiply3(product, ry, rx);
    multiply3(product, rz, product);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            out->m[4 * col + row] = product[3 * row + col];
    out->m[3] = out->m[7] = out->m[11] = 0.0f;
    out->m[15] = 1.0f;
    return out;
}

// The quaternion must have unit length, because the formula does not divide by it. This has the
// same sense as quaternionMultiplyVec3 and is undone by quaternionRotationMatrix, up to the sign
// of the quaternion.
Mat4* mat4RotationQuaternion(Mat4* out, const Quaternion* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = 1.0f - 2.0f * (y * y + z * z);
    out->m[1] = 2.0f * (x * y + w * z);
    out->m[2] = 2.0f * (x * z - w * y);
    out->m[4] = 2.0f * (x * y - w * z);
    out->m[5] = 1.0f - 2.0f * (x * x + z * z);
    out->m[6] = 2.0f * (y * z + w * x);
    out->m[8] = 2.0f * (x * z + w * y);
    out->m[9] = 2.0f * (y * z - w * x);
    out->m[10] = 1.0f - 2.0f * (x * x + y * y);
    out->m[15] = 1.0f;
    return out;
}

// Rotates first and translates afterwards, since the translation goes into the last column
// unrotated.
Mat4* mat4RotationTranslation(Mat4* out, const Mat3* rotation, const Vec3* translation)
{
    embedRotation(out, rotation->m);
    out->m[12] = translation->x;
    out->m[13] = translation->y;
    out->m[14] = translation->z;
    return out;
}

// Builds a view matrix that moves the eye to the origin and looks along -z. For an eye at (0, 0,
// 5), a centre at the origin and up = y, the axes stay as they are and the centre lands at (0, 0,
// -5). The eye must differ from the centre and up must not be parallel to the viewing direction,
// or a zero vector is normalised and NaN results.
Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* centre, const Vec3* up)
{
    Vec3 f, s, u, upN;
    vec3Subtract(&f, centre, eye);
    vec3Normalize(&f, &f);
    vec3Normalize(&upN, up);
    vec3Cross(&s, &f, &upN);
    vec3Normalize(&s, &s);
    vec3Cross(&u, &s, &f);

    std::memset(out->m, 0, sizeof out->m);
    // The side, up and backward vectors go into the rows, not the columns. This is the transpose
    // of the camera's orientation and hence its inverse.
    out->m[0] = s.x;
    out->m[4] = s.y;
    out->m[8] = s.z;
    out->m[1] = u.x;
    out->m[5] = u.y;
    out->m[9] = u.z;
    out->m[2] = -f.x;
    out->m[6] = -f.y;
    out->m[10] = -f.z;
    out->m[15] = 1.0f;

    Mat4 back;
    mat4Translation(&back, -eye->x, -eye->y, -eye->z);
    // The translation is the right factor so that it acts first: points are made relative to the
    // eye before they are rotated.
    return mat4Multiply(out, out, &back);
}

// The vertical field of view is in degrees, unlike the radians of the rotation builders. At 90
// degrees cot is about 1, and an aspect of 2 then gives m[0] of about 0.5. Null is returned, with
// out untouched, when a divisor would be zero.
Mat4* mat4Perspective(Mat4* out, float fovYDegrees, float aspect, float nearZ, float farZ)
{
    const float half = degreesToRadians(fovYDegrees / 2.0f);
    const float s = std::sin(half);
    if (farZ == nearZ || s == 0.0f || aspect == 0.0f)
        return nullptr;
    const float cot = std::cos(half) / s;
    std::memset(out->m, 0, sizeof out->m);
    out->m[5] = cot;
    out->m[0] = cot / aspect;
    out->m[10] = -(nearZ + farZ) / (farZ - nearZ);
    // Puts -z into w, so the later division by w shrinks distant points. With m[10] and m[14], z =
    // -nearZ then comes out as -1 and z = -farZ as 1.
    out->m[11] = -1.0f;
    out->m[14] = -2.0f * nearZ * farZ / (farZ - nearZ);
    out->m[15] = 0.0f;
    return out;
}

// Takes column 0, the direction to which the matrix sends the x axis, and removes its scale. The
// up and forward variants do the same with columns 1 and 2, so forward here means +z. In a
// mat4LookAt result the camera axes are in the rows, so these functions do not return them.
Vec3* mat4GetRightVec3(Vec3* out, const Mat4* m)
{
    vec3Fill(out, m->m[0], m->m[1], m->m[2]);
    return vec3Normalize(out, out);
}

Vec3* mat4GetUpVec3(Vec3* out, const Mat4* m)
{
    vec3Fill(out, m->m[4], m->m[5], m->m[6]);
    return vec3Normalize(out, out);
}

Vec3* mat4GetForwardVec3(Vec3* out, const Mat4* m)
{
    vec3Fill(out, m->m[8], m->m[9], m->m[10]);
    return vec3Normalize(out, out);
}

// Copies the upper left 3 x 3 part as it stands, including any scale. Callers that need a pure
// rotation, such as mat4ToAxisAngle, must pass a matrix without scale.
Mat3* mat4ExtractRotation(Mat3* out, const Mat4* m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out->m[3 * c + r] = m->m[4 * c + r];
    return out;
}

// Derives a clipping plane from a projection matrix by adding a row to the fourth row or
// subtracting it. Even numbers give the -1 side and odd numbers the +1 side of x, y and z in turn,
// so 0 stands for x >= -w and 5 for z <= w. Points inside have a positive distance. With the
// identity, 0 gives (1, 0, 0, 1), the plane x = -1.
Plane* mat4ExtractPlane(Plane* out, const Mat4* m, int which)
{
    if (which < 0 || which > 5)
        return nullptr;
    const int row = which / 2;
    const float sign = (which % 2 == 0) ? 1.0f : -1.0f;
    const float* e = m->m;
    out->a = e[3] + sign * e[row];
    out->b = e[7] + sign * e[4 + row];
    out->c = e[11] + sign * e[8 + row];
    out->d = e[15] + sign * e[12 + row];
    // Dividing d together with the normal keeps the plane in place and makes planeSignedDistance
    // return true distances.
    const float length = std::sqrt(out->a * out->a + out->b * out->b + out->c * out->c);
    out->a /= length;
    out->b /= length;
    out->c /= length;
    out->d /= length;
    return out;
}

void mat4ToAxisAngle(Vec3* axis, float* angle, const Mat4* m)
{
    Mat3 rotation;
    Quaternion q;
    mat4ExtractRotation(&rotation, m);
    quaternionRotationMatrix(&q, &rotation);
    quaternionToAxisAngle(&q, axis, angle);
}

//==================================================================================================
// 3 x 3 matrices

Mat3* mat3Assign(Mat3* out, const Mat3* in)
{
    std::memmove(out->m, in->m, sizeof out->m);
    return out;
}

Mat3* mat3Copy(Mat3* out, const Mat3* in)
{
    return mat3Assign(out, in);
}

Mat3* mat3Identity(Mat3* out)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = out->m[4] = out->m[8] = 1.0f;
    return out;
}

int mat3IsIdentity(const Mat3* m)
{
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        if (m->m[i] != identity[i])
            return 0;
    return 1;
}

// The same pointer counts as equal without looking at the elements, even if they contain NaN,
// which the comparison below would reject.
int mat3AreEqual(const Mat3* a, const Mat3* b)
{
    if (a == b)
        return 1;
    for (int i = 0; i < 9; ++i)
        if (!almostEqual(a->m[i], b->m[i]))
            return 0;
    return 1;
}

// As with mat4Transpose, out must not be in.
Mat3* mat3Transpose(Mat3* out, const Mat3* in)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out->m[3 * i + j] = in->m[3 * j + i];
    return out;
}

float mat3Determinant(const Mat3* m)
{
    const float* e = m->m;
    return e[0] * e[4] * e[8] + e[1] * e[5] * e[6] + e[2] * e[3] * e[7] -
           (e[0] * e[5] * e[7] + e[2] * e[4] * e[6] + e[1] * e[3] * e[8]);
}

// out must not be in, because the source is read through e while the results are stored.
// mat3Inverse uses a local matrix for this reason.
Mat3* mat3Adjugate(Mat3* out, const Mat3* in)
{
    // Element (r, c) of the adjugate is the cofactor of (c, r).
    const float* e = in->m;
    auto at = [e](int row, int column) { return e[3 * column + row]; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // For r = 0 and c = 1 the rows are 2, 0 and the columns 1, 2, which gives at(2, 1) *
            // at(0, 2) - at(2, 2) * at(0, 1), already with the negative sign of that cofactor.
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3; // rows of the minor of (c, r)
            const int c0 = (r + 1) % 3, c1 = (r + 2) % 3; // its columns
            // Cyclic order makes the sign of the cofactor come out of the 2 x 2 determinant.
            out->m[3 * c + r] = at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
        }
    return out;
}

// The caller supplies the determinant, normally from mat3Determinant of the same matrix; a
// different value merely scales the result wrongly without being noticed. Exactly zero returns
// null and leaves out alone. out may be in.
Mat3* mat3Inverse(Mat3* out, float determinant, const Mat3* in)
{
    if (determinant == 0.0f)
        return nullptr;
    Mat3 adjugate;
    mat3Adjugate(&adjugate, in);
    return mat3ScalarMultiply(out, &adjugate, float(1.0 / double(determinant)));
}

Mat3* mat3Multiply(Mat3* out, const Mat3* a, const Mat3* b)
{
    multiply3(out->m, a->m, b->m);
    return out;
}

Mat3* mat3ScalarMultiply(Mat3* out, const Mat3* in, float factor)
{
    for (int i = 0; i < 9; ++i)
        out->m[i] = in->m[i] * factor;
    return out;
}

Mat3* mat3RotationX(Mat3* out, float angle)
{
    rotationX3(out->m, angle);
    return out;
}

Mat3* mat3RotationY(Mat3* out, float angle)
{
    rotationY3(out->m, angle);
    return out;
}

// The sine signs are the reverse of rotationZ3, so this turns the opposite way to mat3Rotation2D
// and mat4RotationZ: a quarter turn sends x to -y. The functions are not interchangeable.
Mat3* mat3RotationZ(Mat3* out, float angle)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = c;
    out->m[1] = -s;
    out->m[3] = s;
    out->m[4] = c;
    out->m[8] = 1.0f;
    return out;
}

Mat3* mat3Rotation2D(Mat3* out, float angle)
{
    rotationZ3(out->m, angle);
    return out;
}

Mat3* mat3Scaling2D(Mat3* out, float x, float y)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = x;
    out->m[4] = y;
    out->m[8] = 1.0f;
    return out;
}

// Treats the matrix as a 2-D transform in homogeneous coordinates, with the offset in the third
// column, where vec2Transform reads it.
Mat3* mat3Translation2D(Mat3* out, float x, float y)
{
    mat3Identity(out);
    out->m[6] = x;
    out->m[7] = y;
    return out;
}

// Uses the axis as given, so it must have unit length; otherwise the matrix is not a rotation.
Mat3* mat3RotationAxisAngle(Mat3* out, const Vec3* axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis->x, y = axis->y, z = axis->z;
    out->m[0] = x * x * t + c;
    out->m[1] = y * x * t + z * s;
    out->m[2] = z * x * t - y * s;
    out->m[3] = x * y * t - z * s;
    out->m[4] = y * y * t + c;
    out->m[5] = z * y * t + x * s;
    out->m[6] = z * x * t + y * s;
    out->m[7] = z * y * t - x * s;
    out->m[8] = z * z * t + c;
    return out;
}

// The off-diagonal signs are opposite to those in mat4RotationQuaternion, so in this column-major
// layout the result is its transpose, the inverse rotation. Feeding it to quaternionRotationMatrix
// yields the conjugate of q, up to sign.
Mat3* mat3RotationQuaternion(Mat3* out, const Quaternion* q)
{
    if (out == nullptr || q == nullptr)
        return nullptr;
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    out->m[0] = 1.0f - 2.0f * (y * y + z * z);
    out->m[1] = 2.0f * (x * y - w * z);
    out->m[2] = 2.0f * (x * z + w * y);
    out->m[3] = 2.0f * (x * y + w * z);
    out->m[4] = 1.0f - 2.0f * (x * x + z * z);
    out->m[5] = 2.0f * (y * z - w * x);
    out->m[6] = 2.0f * (x * z - w * y);
    out->m[7] = 2.0f * (y * z + w * x);
    out->m[8] = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

void mat3ToAxisAngle(Vec3* axis, float* angle, const Mat3* m)
{
    Quaternion q;
    quaternionRotationMatrix(&q, m);
    quaternionToAxisAngle(&q, axis, angle);
}

//==================================================================================================
// Quaternions

Quaternion* quaternionFill(Quaternion* out, float x, float y, float z, float w)
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = w;
    return out;
}

Quaternion* quaternionAssign(Quaternion* out, const Quaternion* in)
{
    *out = *in;
    return out;
}

Quaternion* quaternionIdentity(Quaternion* out)
{
    return quaternionFill(out, 0.0f, 0.0f, 0.0f, 1.0f);
}

int quaternionIsIdentity(const Quaternion* q)
{
    return (q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f) ? 1 : 0;
}

Quaternion* quaternionAdd(Quaternion* out, const Quaternion* a, const Quaternion* b)
{
    return quaternionFill(out, a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w);
}

Quaternion* quaternionScale(Quaternion* out, const Quaternion* in, float factor)
{
    return quaternionFill(out, in->x * factor, in->y * factor, in->z * factor, in->w * factor);
}

float quaternionDot(const Quaternion* a, const Quaternion* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float quaternionLengthSq(const Quaternion* q)
{
    return quaternionDot(q, q);
}
float quaternionLength(const Quaternion* q)
{
    return std::sqrt(quaternionLengthSq(q));
}

Quaternion* quaternionConjugate(Quaternion* out, const Quaternion* in)
{
    return quaternionFill(out, -in->x, -in->y, -in->z, in->w);
}

Quaternion* quaternionNormalize(Quaternion* out, const Quaternion* in)
{
    return quaternionScale(out, in, 1.0f / quaternionLength(in));
}

Quaternion* quaternionInverse(Quaternion* out, const Quaternion* in)
{
    const float length = quaternionLength(in);
    // A quaternion of almost no length has no usable inverse; it yields four zeros instead of a
    // division by nearly zero.
    if (std::fabs(length) <= tol)
        return quaternionFill(out, 0.0f, 0.0f, 0.0f, 0.0f);
    return quaternionFill(out, -in->x / length, -in->y / length, -in->z / length, in->w / length);
}

// Hamilton product p * q: as a rotation, q acts first and then p. out must be neither p nor q,
// since w is stored before the other components read it.
Quaternion* quaternionMultiply(Quaternion* out, const Quaternion* p, const Quaternion* q)
{
    out->w = p->w * q->w - p->x * q->x - p->y * q->y - p->z * q->z;
    out->x = p->w * q->x + p->x * q->w + p->y * q->z - p->z * q->y;
    out->y = p->w * q->y - p->x * q->z + p->y * q->w + p->z * q->x;
    out->z = p->w * q->z + p->x * q->y - p->y * q->x + p->z * q->w;
    return out;
}

// The axis must have unit length, and the angle is in radians. Half the angle enters because a
// quaternion acts on both sides of the vector it rotates.
Quaternion* quaternionRotationAxis(Quaternion* out, const Vec3* axis, float angle)
{
    const float s = std::sin(angle / 2.0f);
    return quaternionFill(out, axis->x * s, axis->y * s, axis->z * s, std::cos(angle / 2.0f));
}

// Recovers a unit quaternion from a rotation matrix, dividing by the largest component where w is
// too small. The matrix must be free of scale. A null matrix returns null.
Quaternion* quaternionRotationMatrix(Quaternion* out, const Mat3* m)
{
    if (m == nullptr)
        return nullptr;
    const float* e = m->m;
    // For a rotation this sum equals 4 * w * w, so s below is 4 * w and the remaining components
    // follow from differences of mirrored elements. The identity gives 4, s = 4 and w = 1.
    const float trace = e[0] + e[4] + e[8] + 1.0f;
    if (trace > tol)
    {
        const float s = std::sqrt(trace) * 2.0f;
        return quaternionFill(out, (e[5] - e[7]) / s, (e[6] - e[2]) / s, (e[1] - e[3]) / s, s / 4.0f);
    }
    // Here w is close to zero, as for a half turn, and dividing by it would lose the result. The
    // largest diagonal element tells which of x, y and z is largest, and s becomes four times that
    // one, so the divisor stays well away from zero.
    if (e[0] > e[4] && e[0] > e[8])
    {
        const float s = std::sqrt(1.0f + e[0] - e[4] - e[8]) * 2.0f;
        return quaternionFill(out, s / 4.0f, (e[1] + e[3]) / s, (e[2] + e[6]) / s, (e[5] - e[7]) / s);
    }
    if (e[4] > e[8])
    {
        const float s = std::sqrt(1.0f + e[4] - e[0] - e[8]) * 2.0f;
        return quaternionFill(out, (e[1] + e[3]) / s, s / 4.0f, (e[5] + e[7]) / s, (e[6] - e[2]) / s);
    }
    const float s = std::sqrt(1.0f + e[8] - e[0] - e[4]) * 2.0f;
    return quaternionFill(out, (e[2] + e[6]) / s, (e[5] + e[7]) / s, s / 4.0f, (e[1] - e[3]) / s);
}

// The angles are in degrees, and a turns about y, b about x and c about z. The product is Z(c) *
// Y(a) * X(b), so the turn about x acts first. Both points differ from mat4RotationAngles, which
// takes radians in x, y, z order.
Quaternion* quaternionRotationAngles(Quaternion* out, float a, float b, float c)
{
    const float ha = degreesToRadians(a) / 2.0f, hb = degreesToRadians(b) / 2.0f, hc = degreesToRadians(c) / 2.0f;
    const float sa = std::sin(ha), ca = std::cos(ha);
    const float sb = std::sin(hb), cb = std::cos(hb);
    const float sc = std::sin(hc), cc = std::cos(hc);
    quaternionFill(out, cc * ca * sb - sc * sa * cb, ca * sb * sc + sa * cb * cc, ca * cb * sc - sa * sb * cc,
                   sc * sa * sb + cc * ca * cb);
    return quaternionNormalize(out, out);
}

void quaternionToAxisAngle(const Quaternion* q, Vec3* axis, float* angle)
{
    // For a unit quaternion this is the sine of half the angle. Near zero there is no rotation and
    // no defined axis, so the function reports angle 0 about z instead of dividing by s.
    const float s = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
    const float fullTurn = libraryPi * 2.0f;
    if ((s > -tol && s < tol) || (s > fullTurn - tol && s < fullTurn + tol))
    {
        *angle = 0.0f;
        vec3Fill(axis, 0.0f, 0.0f, 1.0f);
        return;
    }
    *angle = 2.0f * std::acos(q->w);
    vec3Fill(axis, q->x / s, q->y / s, q->z / s);
    vec3Normalize(axis, axis);
}

// Interpolates along the arc between two unit quaternions, from p at t = 0 to q at t = 1. For
// perpendicular p and q the dot is 0, theta is a quarter turn and k is 1, so t = 0.5 weights both
// by about 0.707.
Quaternion* quaternionSlerp(Quaternion* out, const Quaternion* p, const Quaternion* q, float t)
{
    // Equal inputs would make both the sines and k zero, and the weights 0 / 0.
    if (p->x == q->x && p->y == q->y && p->z == q->z && p->w == q->w)
        return quaternionAssign(out, p);
    const float c = quaternionDot(p, q);
    const float theta = std::acos(c);
    const float k = std::sqrt(1.0f - c * c);
    const float wp = std::sin((1.0f - t) * theta) / k;
    const float wq = std::sin(t * theta) / k;
    return quaternionFill(out, p->x * wp + q->x * wq, p->y * wp + q->y * wq, p->z * wp + q->z * wq,
                          p->w * wp + q->w * wq);
}

// Gives the shortest rotation that takes the direction of from to that of to; neither needs unit
// length, but both must be nonzero. fallbackAxis matters just for opposite directions, where it
// may be null; if given, it should be a unit vector perpendicular to from, because it is used
// without being normalised.
Quaternion* quaternionRotationBetweenVec3(Quaternion* out, const Vec3* from, const Vec3* to, const Vec3* fallbackAxis)
{
    Vec3 u, v;
    vec3Normalize(&u, from);
    vec3Normalize(&v, to);
    const float d = vec3Dot(&u, &v);
    if (d >= 1.0f)
        return quaternionIdentity(out);
    // For opposite directions the cross product vanishes and many axes would serve, so a half turn
    // about a chosen perpendicular axis is built directly. h is half of that turn's angle.
    if (d < -0.999999f)
    {
        const float h = 1.570796f;
        Vec3 axis;
        if (fallbackAxis != nullptr && vec3LengthSq(fallbackAxis) >= tol)
            axis = *fallbackAxis;
        else
        {
            const Vec3 unitX = {1.0f, 0.0f, 0.0f}, unitY = {0.0f, 1.0f, 0.0f};
            vec3Cross(&axis, &unitX, from);
            // The cross product with x is nearly zero when from lies along x; y is then certain
            // not to be parallel to it.
            if (vec3LengthSq(&axis) < tol)
                vec3Cross(&axis, &unitY, from);
            vec3Normalize(&axis, &axis);
        }
        const float s = std::sin(h);
        return quaternionFill(out, axis.x * s, axis.y * s, axis.z * s, std::cos(h));
    }
    // s is twice the cosine of half the angle, and the cross product has the length of the sine of
    // the full angle, so their quotient is the sine of half the angle along the axis. At 90
    // degrees d = 0 and s = 1.414, giving 0.707 for both parts.
    const float s = std::sqrt(2.0f * (1.0f + d));
    Vec3 cross;
    vec3Cross(&cross, &u, &v);
    quaternionFill(out, cross.x / s, cross.y / s, cross.z / s, s / 2.0f);
    return quaternionNormalize(out, out);
}

// Expands q * v * conjugate(q) into two cross products, which holds for unit quaternions. For a
// quarter turn about z, v = (1, 0, 0) gives a = (0, 0.707, 0) and b = (-0.5, 0, 0), and so the
// result (0, 1, 0).
Vec3* quaternionMultiplyVec3(Vec3* out, const Quaternion* q, const Vec3* v)
{
    const Vec3 r = {q->x, q->y, q->z};
    Vec3 a, b;
    vec3Cross(&a, &r, v);
    vec3Cross(&b, &r, &a);
    return vec3Fill(out, v->x + 2.0f * q->w * a.x + 2.0f * b.x, v->y + 2.0f * q->w * a.y + 2.0f * b.y,
                    v->z + 2.0f * q->w * a.z + 2.0f * b.z);
}

//==================================================================================================
// Vectors

Vec2* vec2Fill(Vec2* out, float x, float y)
{
    out->x = x;
    out->y = y;
    return out;
}

// The arguments arrive by value and are computed before the first store. This is what lets the
// callers below pass one vector as both input and output.
Vec3* vec3Fill(Vec3* out, float x, float y, float z)
{
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

Vec4* vec4Fill(Vec4* out, float x, float y, float z, float w)
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = w;
    return out;
}

Vec3* vec3Assign(Vec3* out, const Vec3* in)
{
    if (out != in)
        *out = *in;
    return out;
}

Vec4* vec4Assign(Vec4* out, const Vec4* in)
{
    *out = *in;
    return out;
}

Vec3* vec3Zero(Vec3* out)
{
    return vec3Fill(out, 0.0f, 0.0f, 0.0f);
}

Vec2* vec2Add(Vec2* out, const Vec2* a, const Vec2* b)
{
    return vec2Fill(out, a->x + b->x, a->y + b->y);
}
Vec3* vec3Add(Vec3* out, const Vec3* a, const Vec3* b)
{
    return vec3Fill(out, a->x + b->x, a->y + b->y, a->z + b->z);
}
Vec4* vec4Add(Vec4* out, const Vec4* a, const Vec4* b)
{
    return vec4Fill(out, a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w);
}

Vec2* vec2Subtract(Vec2* out, const Vec2* a, const Vec2* b)
{
    return vec2Fill(out, a->x - b->x, a->y - b->y);
}
Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b)
{
    return vec3Fill(out, a->x - b->x, a->y - b->y, a->z - b->z);
}
Vec4* vec4Subtract(Vec4* out, const Vec4* a, const Vec4* b)
{
    return vec4Fill(out, a->x - b->x, a->y - b->y, a->z - b->z, a->w - b->w);
}

Vec2* vec2Scale(Vec2* out, const Vec2* in, float f)
{
    return vec2Fill(out, in->x * f, in->y * f);
}
Vec3* vec3Scale(Vec3* out, const Vec3* in, float f)
{
    return vec3Fill(out, in->x * f, in->y * f, in->z * f);
}

float vec2Dot(const Vec2* a, const Vec2* b)
{
    return a->x * b->x + a->y * b->y;
}
float vec3Dot(const Vec3* a, const Vec3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
float vec4Dot(const Vec4* a, const Vec4* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float vec2LengthSq(const Vec2* v)
{
    return vec2Dot(v, v);
}
float vec3LengthSq(const Vec3* v)
{
    return vec3Dot(v, v);
}
float vec4LengthSq(const Vec4* v)
{
    return vec4Dot(v, v);
}
float vec2Length(const Vec2* v)
{
    return std::sqrt(vec2LengthSq(v));
}
float vec3Length(const Vec3* v)
{
    return std::sqrt(vec3LengthSq(v));
}
float vec4Length(const Vec4* v)
{
    return std::sqrt(vec4LengthSq(v));
}

Vec2* vec2Normalize(Vec2* out, const Vec2* in)
{
    const float l = vec2Length(in);
    return vec2Fill(out, in->x / l, in->y / l);
}

// The input must have a nonzero length; a zero vector gives 0 / 0 and thus NaN, which spreads into
// what is built from it. The 2-D and 4-D versions behave alike.
Vec3* vec3Normalize(Vec3* out, const Vec3* in)
{
    const float l = vec3Length(in);
    return vec3Fill(out, in->x / l, in->y / l, in->z / l);
}

Vec4* vec4Normalize(Vec4* out, const Vec4* in)
{
    const float l = vec4Length(in);
    return vec4Fill(out, in->x / l, in->y / l, in->z / l, in->w / l);
}

Vec4* vec4ScaleToLength(Vec4* out, const Vec4* in, float length)
{
    const float f = length / vec4Length(in);
    return vec4Fill(out, in->x * f, in->y * f, in->z * f, in->w * f);
}

// Right-handed: x cross y gives z. Swapping a and b reverses the result, which planeFromPoints and
// mat4LookAt depend on for their orientation.
Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b)
{
    return vec3Fill(out, a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}

int vec2AreEqual(const Vec2* a, const Vec2* b)
{
    return almostEqual(a->x, b->x) && almostEqual(a->y, b->y);
}
int vec3AreEqual(const Vec3* a, const Vec3* b)
{
    return almostEqual(a->x, b->x) && almostEqual(a->y, b->y) && almostEqual(a->z, b->z);
}
int vec4AreEqual(const Vec4* a, const Vec4* b)
{
    return almostEqual(a->x, b->x) && almostEqual(a->y, b->y) && almostEqual(a->z, b->z) && almostEqual(a->w, b->w);
}

Vec2* vec2Transform(Vec2* out, const Vec2* v, const Mat3* m)
{
    const float* e = m->m;
    return vec2Fill(out, e[0] * v->x + e[3] * v->y + e[6], e[1] * v->x + e[4] * v->y + e[7]);
}

// Takes v with w = 1 and ignores the fourth row, so it suits affine matrices; projections need
// vec3TransformProjective.
Vec3* vec3TransformPoint(Vec3* out, const Vec3* v, const Mat4* m)
{
    const float* e = m->m;
    return vec3Fill(out, e[0] * v->x + e[4] * v->y + e[8] * v->z + e[12],
                    e[1] * v->x + e[5] * v->y + e[9] * v->z + e[13], e[2] * v->x + e[6] * v->y + e[10] * v->z + e[14]);
}

Vec3* vec3TransformDirection(Vec3* out, const Vec3* v, const Mat4* m)
{
    const float* e = m->m;
    return vec3Fill(out, e[0] * v->x + e[4] * v->y + e[8] * v->z, e[1] * v->x + e[5] * v->y + e[9] * v->z,
                    e[2] * v->x + e[6] * v->y + e[10] * v->z);
}

// Divides by the transformed w, which must not be zero. With a mat4Perspective matrix w is -z, so
// points in the plane of the eye have no image.
Vec3* vec3TransformProjective(Vec3* out, const Vec3* v, const Mat4* m)
{
    const Vec4 in = {v->x, v->y, v->z, 1.0f};
    Vec4 r;
    vec4Transform(&r, &in, m);
    return vec3Fill(out, r.x / r.w, r.y / r.w, r.z / r.w);
}

// Undoes the steps of vec3TransformPoint in reverse: first the translation, then the rotation.
// With a quarter turn about z and a translation of (5, 0, 0), (1, 0, 0) goes to (5, 1, 0); the
// subtraction here gives (0, 1, 0) and the rotation back (1, 0, 0).
Vec3* vec3InverseTransformPoint(Vec3* out, const Vec3* v, const Mat4* m)
{
    const Vec3 d = {v->x - m->m[12], v->y - m->m[13], v->z - m->m[14]};
    return vec3InverseTransformDirection(out, &d, m);
}

// Multiplies by the transpose instead of computing an inverse. The two agree just when the upper
// left 3 x 3 part is a pure rotation; with scale in the matrix use mat4Inverse.
Vec3* vec3InverseTransformDirection(Vec3* out, const Vec3* v, const Mat4* m)
{
    const float* e = m->m;
    const Vec3 d = *v;
    return vec3Fill(out, e[0] * d.x + e[1] * d.y + e[2] * d.z, e[4] * d.x + e[5] * d.y + e[6] * d.z,
                    e[8] * d.x + e[9] * d.y + e[10] * d.z);
}

Vec4* vec4Transform(Vec4* out, const Vec4* v, const Mat4* m)
{
    const float* e = m->m;
    const Vec4 in = *v;
    return vec4Fill(out, e[0] * in.x + e[4] * in.y + e[8] * in.z + e[12] * in.w,
                    e[1] * in.x + e[5] * in.y + e[9] * in.z + e[13] * in.w,
                    e[2] * in.x + e[6] * in.y + e[10] * in.z + e[14] * in.w,
                    e[3] * in.x + e[7] * in.y + e[11] * in.z + e[15] * in.w);
}

// Strides count Vec4 elements, not bytes, so 1 means tightly packed. A count of zero or less does
// nothing. Working in place is fine with equal strides.
Vec4* vec4TransformArray(Vec4* out, int outStride, const Vec4* in, int inStride, const Mat4* m, int count)
{
    for (int i = 0; i < count; ++i)
        vec4Transform(out + i * outStride, in + i * inStride, m);
    return out;
}

//==================================================================================================
// Planes, boxes and 2-D rays

float planeDotVec4(const Plane* p, const Vec4* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}
float planeSignedDistance(const Plane* p, const Vec3* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
float planeDotDirection(const Plane* p, const Vec3* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

Plane* planeFromPointNormal(Plane* out, const Vec3* point, const Vec3* normal)
{
    out->a = normal->x;
    out->b = normal->y;
    out->c = normal->z;
    out->d = -vec3Dot(normal, point);
    return out;
}

// The normal follows the winding: the points run counterclockwise when seen from the side it
// points to. (0, 0, 0), (1, 0, 0), (0, 1, 0) give the normal (0, 0, 1). Points on one line have no
// normal and produce NaN.
Plane* planeFromPoints(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3)
{
    Vec3 e1, e2, n;
    vec3Subtract(&e1, p2, p1);
    vec3Subtract(&e2, p3, p1);
    vec3Cross(&n, &e1, &e2);
    vec3Normalize(&n, &n);
    return planeFromPointNormal(out, p1, &n);
}

// Scales d along with the normal so that the plane stays where it is: (0, 0, 2, 4) becomes (0, 0,
// 1, 2), still z = -2.
Plane* planeNormalize(Plane* out, const Plane* in)
{
    const float l = std::sqrt(in->a * in->a + in->b * in->b + in->c * in->c);
    out->a = in->a / l;
    out->b = in->b / l;
    out->c = in->c / l;
    out->d = in->d / l;
    return out;
}

// Returns 0 on the side of the normal, 1 behind the plane and 2 on it. The band of 0.001 is a
// distance only for a normalised plane; a longer normal makes it thinner.
int planeSideOfPoint(const Plane* p, const Vec3* point)
{
    const float s = planeSignedDistance(p, point);
    if (s > 0.001f)
        return 0;
    if (s < -0.001f)
        return 1;
    return 2;
}

// The faces count as inside. A box whose min exceeds its max on some axis contains no point.
int aabbContainsPoint(const Aabb* box, const Vec3* point)
{
    return (point->x >= box->min.x && point->x <= box->max.x && point->y >= box->min.y && point->y <= box->max.y &&
            point->z >= box->min.z && point->z <= box->max.z)
               ? 1
               : 0;
}

Aabb* aabbAssign(Aabb* out, const Aabb* in)
{
    *out = *in;
    return out;
}

// The ray is finite here: it ends at start + direction, so the length of direction matters.
// Returns 1 and the crossing, or 0 with out untouched.
int ray2IntersectSegment(const Ray2* ray, const Vec2* p1, const Vec2* p2, Vec2* out)
{
    const Vec2 s = ray->start;
    const Vec2 e = {ray->start.x + ray->direction.x, ray->start.y + ray->direction.y};
    // This is the cross product of the two directions, zero when they are parallel; overlapping
    // collinear segments therefore report no hit too. From (0, 0) along (10, 0) against (5, -5) to
    // (5, 5) it is 100, t is 50 / 100 and the crossing is (5, 0).
    const float den = (e.x - s.x) * (p2->y - p1->y) - (e.y - s.y) * (p2->x - p1->x);
    if (den > -tol && den < tol)
        return 0;
    const float t = ((s.y - p1->y) * (p2->x - p1->x) - (s.x - p1->x) * (p2->y - p1->y)) / den;
    const float x = s.x + (e.x - s.x) * t;
    const float y = s.y + (e.y - s.y) * t;

    // The crossing already lies on both lines, so checking it against each segment's bounding box
    // is enough. The tolerance is needed because a horizontal or vertical segment has a box of no
    // thickness, which rounding could miss.
    auto within = [](float v, float a, float b) { return v >= minScalar(a, b) - tol && v <= maxScalar(a, b) + tol; };
    if (!within(x, p1->x, p2->x) || !within(y, p1->y, p2->y) || !within(x, s.x, e.x) || !within(y, s.y, e.y))
        return 0;
    return vec2Fill(out, x, y) != nullptr ? 1 : 0;
}

// Tests the three edges and keeps the crossing nearest to the ray's start. normal may be null.
// Without a crossing it returns 0 and leaves both outputs as they were.
int ray2IntersectTriangle(const Ray2* ray, const Vec2* p1, const Vec2* p2, const Vec2* p3, Vec2* hit, Vec2* normal)
{
    const Vec2* edges[3][2] = {{p1, p2}, {p2, p3}, {p3, p1}};
    float best = 10000.0f;
    int result = 0;
    for (auto& edge : edges)
    {
        Vec2 crossing;
        if (!ray2IntersectSegment(ray, edge[0], edge[1], &crossing))
            continue;
        result = 1;
        Vec2 d;
        vec2Subtract(&d, &crossing, &ray->start);
        const float distance = vec2Length(&d);
        // The strict comparison keeps the earlier edge when two are equally near, as at a shared
        // corner, so the normal there is that of the first edge tested.
        if (distance < best)
        {
            best = distance;
            *hit = crossing;
            if (normal != nullptr)
                segment2Normal(edge[0], edge[1], normal);
        }
    }
    return result;
}

// Turns the direction from p1 to p2 by 90 degrees counterclockwise with y up: (0, 0) to (2, 0)
// gives (0, 1). Swapping the points flips the normal, and for a counterclockwise triangle it
// points inwards. The points must differ.
Vec2* segment2Normal(const Vec2* p1, const Vec2* p2, Vec2* out)
{
    const Vec2 n = {-(p2->y - p1->y), p2->x - p1->x};
    return vec2Normalize(out, &n);
}
