#pragma once
// Plain vectors, matrices, quaternions, planes and 2-D rays for the sprite renderers.
//
// Calling style: the output comes first, by pointer, and is returned so calls nest; inputs are
// pointers that are not modified. Predicates return int 1 or 0. Nothing allocates. Angles are
// radians unless a name says degrees. Every function is pure and may run on any thread.
//
// Matrices are column-major as in OpenGL: element (row r, column c) of a Mat4 is m[4c + r], the
// translation lies in m[12..14]; vectors are columns multiplied on the right (M v), so in A B the
// right factor acts first. The frame is right-handed: a positive angle about z turns x towards y.
//
// Approximate equality and the guards of the quaternion and ray code use the tolerance 1/64.

struct Vec2
{
    float x, y;
};

struct Vec3
{
    float x, y, z;
};

struct Vec4
{
    float x, y, z, w;
};

/** w is the scalar part; the identity is (0, 0, 0, 1). */
struct Quaternion
{
    float x, y, z, w;
};

struct Mat3
{
    float m[9];
};

struct Mat4
{
    float m[16];
};

/** The plane a x + b y + c z + d = 0. */
struct Plane
{
    float a, b, c, d;
};

struct Aabb
{
    Vec3 min, max;
};

/** A 2-D ray that ends at start + direction. */
struct Ray2
{
    Vec2 start, direction;
};

constexpr float vectorMathTolerance = 1.0f / 64.0f;

//==================================================================================================
// Scalars

float squareScalar(float x);
float minScalar(float a, float b);
float maxScalar(float a, float b);
/** a + 1/64 > b and b > a - 1/64. */
int almostEqual(float a, float b);
/** x * 0.017453 (so 180 degrees is 3.14154, not pi). */
float degreesToRadians(float degrees);
/** x * 57.29578. */
float radiansToDegrees(float radians);

//==================================================================================================
// 4 x 4 matrices

Mat4* mat4Identity(Mat4* out);
/** out = a b; out may be a or b. */
Mat4* mat4Multiply(Mat4* out, const Mat4* a, const Mat4* b);
/** Rotation about z; cos and sin formed in double precision. */
Mat4* mat4RotationZ(Mat4* out, float angle);
Mat4* mat4Scaling(Mat4* out, float x, float y, float z);
Mat4* mat4Translation(Mat4* out, float x, float y, float z);
/** Equal bounds give infinities. */
Mat4* mat4Orthographic(Mat4* out, float left, float right, float bottom, float top, float nearZ, float farZ);

Mat4* mat4Fill(Mat4* out, const float* sixteenValues);
Mat4* mat4Assign(Mat4* out, const Mat4* in);
/** 1 when the sixteen floats equal the identity exactly. */
int mat4IsIdentity(const Mat4* m);
/** 1 when all sixteen elements are approximately equal. */
int mat4AreEqual(const Mat4* a, const Mat4* b);
/** out must not be in. */
Mat4* mat4Transpose(Mat4* out, const Mat4* in);
/** Null (out untouched) when elimination meets a zero pivot. */
Mat4* mat4Inverse(Mat4* out, const Mat4* in);
/** Gauss-Jordan elimination with full pivoting of a, carrying b along. Returns 1 and leaves the
    inverse in a, or 0 at a zero pivot (a and b then hold partial results). */
int mat4GaussJordan(Mat4* a, Mat4* b);
float mat4GetElement(const Mat4* m, int row, int column);
void mat4SetElement(Mat4* m, int row, int column, float value);
void mat4SwapElements(Mat4* m, int row1, int column1, int row2, int column2);
Mat4* mat4RotationX(Mat4* out, float angle);
Mat4* mat4RotationY(Mat4* out, float angle);
/** Rotation about the normalised axis. */
Mat4* mat4RotationAxisAngle(Mat4* out, const Vec3* axis, float angle);
/** The transpose of Rz(c) Ry(b) Rx(a) in the upper-left 3 x 3; m[12..14] are kept. */
Mat4* mat4RotationAngles(Mat4* out, float a, float b, float c);
Mat4* mat4RotationQuaternion(Mat4* out, const Quaternion* q);
Mat4* mat4RotationTranslation(Mat4* out, const Mat3* rotation, const Vec3* translation);
Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* centre, const Vec3* up);
/** Null (out untouched) when far = near, the half angle's sine is 0 or aspect is 0. */
Mat4* mat4Perspective(Mat4* out, float fovYDegrees, float aspect, float nearZ, float farZ);
Vec3* mat4GetRightVec3(Vec3* out, const Mat4* m);
Vec3* mat4GetUpVec3(Vec3* out, const Mat4* m);
Vec3* mat4GetForwardVec3(Vec3* out, const Mat4* m);
Mat3* mat4ExtractRotation(Mat3* out, const Mat4* m);
/** Clip plane 0 to 5 (left, right, bottom, top, near, far), normalised by the length of (a, b, c).
    Another selector leaves out untouched and returns null. */
Plane* mat4ExtractPlane(Plane* out, const Mat4* m, int which);
void mat4ToAxisAngle(Vec3* axis, float* angle, const Mat4* m);

//==================================================================================================
// 3 x 3 matrices (element (r, c) is m[3c + r])

Mat3* mat3Assign(Mat3* out, const Mat3* in);
Mat3* mat3Copy(Mat3* out, const Mat3* in);
Mat3* mat3Identity(Mat3* out);
int mat3IsIdentity(const Mat3* m);
/** 1 when the pointers are equal or all nine elements are approximately equal. */
int mat3AreEqual(const Mat3* a, const Mat3* b);
/** out must not be in. */
Mat3* mat3Transpose(Mat3* out, const Mat3* in);
float mat3Determinant(const Mat3* m);
/** The transpose of the cofactor matrix; out must not be in. */
Mat3* mat3Adjugate(Mat3* out, const Mat3* in);
/** The caller passes the determinant; null (out untouched) when it is exactly 0. */
Mat3* mat3Inverse(Mat3* out, float determinant, const Mat3* in);
/** out = a b; out may be a or b. */
Mat3* mat3Multiply(Mat3* out, const Mat3* a, const Mat3* b);
Mat3* mat3ScalarMultiply(Mat3* out, const Mat3* in, float factor);
Mat3* mat3RotationX(Mat3* out, float angle);
Mat3* mat3RotationY(Mat3* out, float angle);
/** The opposite sense to mat4RotationZ: m[1] = -sin, m[3] = sin. */
Mat3* mat3RotationZ(Mat3* out, float angle);
Mat3* mat3Rotation2D(Mat3* out, float angle);
Mat3* mat3Scaling2D(Mat3* out, float x, float y);
Mat3* mat3Translation2D(Mat3* out, float x, float y);
/** As mat4RotationAxisAngle in the 3 x 3 layout, with the axis not normalised. */
Mat3* mat3RotationAxisAngle(Mat3* out, const Vec3* axis, float angle);
/** The transpose of mat4RotationQuaternion's rotation part; null when out or q is null. */
Mat3* mat3RotationQuaternion(Mat3* out, const Quaternion* q);
void mat3ToAxisAngle(Vec3* axis, float* angle, const Mat3* m);

//==================================================================================================
// Quaternions

Quaternion* quaternionFill(Quaternion* out, float x, float y, float z, float w);
Quaternion* quaternionAssign(Quaternion* out, const Quaternion* in);
Quaternion* quaternionIdentity(Quaternion* out);
int quaternionIsIdentity(const Quaternion* q);
Quaternion* quaternionAdd(Quaternion* out, const Quaternion* a, const Quaternion* b);
Quaternion* quaternionScale(Quaternion* out, const Quaternion* in, float factor);
float quaternionDot(const Quaternion* a, const Quaternion* b);
float quaternionLength(const Quaternion* q);
float quaternionLengthSq(const Quaternion* q);
Quaternion* quaternionConjugate(Quaternion* out, const Quaternion* in);
Quaternion* quaternionNormalize(Quaternion* out, const Quaternion* in);
/** All zero when the length is at most 1/64, else the conjugate divided by the length. */
Quaternion* quaternionInverse(Quaternion* out, const Quaternion* in);
/** The Hamilton product p q; out must not be p or q. */
Quaternion* quaternionMultiply(Quaternion* out, const Quaternion* p, const Quaternion* q);
/** (axis sin(angle / 2), cos(angle / 2)), the axis not normalised. */
Quaternion* quaternionRotationAxis(Quaternion* out, const Vec3* axis, float angle);
/** Null when m is null. */
Quaternion* quaternionRotationMatrix(Quaternion* out, const Mat3* m);
/** Normalised qz(c) qy(a) qx(b), angles in degrees. */
Quaternion* quaternionRotationAngles(Quaternion* out, float a, float b, float c);
/** Angle 0 about (0, 0, 1) for a near-zero or near-full-turn vector part. */
void quaternionToAxisAngle(const Quaternion* q, Vec3* axis, float* angle);
/** Spherical interpolation without a flip to the shorter arc. */
Quaternion* quaternionSlerp(Quaternion* out, const Quaternion* p, const Quaternion* q, float t);
/** The rotation taking from onto to; a half turn about the fallback axis (may be null) or an axis
    perpendicular to from when they point in opposite directions. */
Quaternion* quaternionRotationBetweenVec3(Quaternion* out, const Vec3* from, const Vec3* to, const Vec3* fallbackAxis);
Vec3* quaternionMultiplyVec3(Vec3* out, const Quaternion* q, const Vec3* v);

//==================================================================================================
// Vectors

Vec2* vec2Fill(Vec2* out, float x, float y);
Vec3* vec3Fill(Vec3* out, float x, float y, float z);
Vec4* vec4Fill(Vec4* out, float x, float y, float z, float w);
Vec3* vec3Assign(Vec3* out, const Vec3* in);
Vec4* vec4Assign(Vec4* out, const Vec4* in);
Vec3* vec3Zero(Vec3* out);
Vec2* vec2Add(Vec2* out, const Vec2* a, const Vec2* b);
Vec3* vec3Add(Vec3* out, const Vec3* a, const Vec3* b);
Vec4* vec4Add(Vec4* out, const Vec4* a, const Vec4* b);
/** a - b. */
Vec2* vec2Subtract(Vec2* out, const Vec2* a, const Vec2* b);
Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b);
Vec4* vec4Subtract(Vec4* out, const Vec4* a, const Vec4* b);
Vec2* vec2Scale(Vec2* out, const Vec2* in, float factor);
Vec3* vec3Scale(Vec3* out, const Vec3* in, float factor);
float vec2Dot(const Vec2* a, const Vec2* b);
float vec3Dot(const Vec3* a, const Vec3* b);
float vec4Dot(const Vec4* a, const Vec4* b);
float vec2Length(const Vec2* v);
float vec3Length(const Vec3* v);
float vec4Length(const Vec4* v);
float vec2LengthSq(const Vec2* v);
float vec3LengthSq(const Vec3* v);
float vec4LengthSq(const Vec4* v);
/** v / length; a zero vector gives NaNs. */
Vec2* vec2Normalize(Vec2* out, const Vec2* in);
Vec3* vec3Normalize(Vec3* out, const Vec3* in);
Vec4* vec4Normalize(Vec4* out, const Vec4* in);
Vec4* vec4ScaleToLength(Vec4* out, const Vec4* in, float length);
Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b);
int vec2AreEqual(const Vec2* a, const Vec2* b);
int vec3AreEqual(const Vec3* a, const Vec3* b);
int vec4AreEqual(const Vec4* a, const Vec4* b);
/** (m0 x + m3 y + m6, m1 x + m4 y + m7). */
Vec2* vec2Transform(Vec2* out, const Vec2* v, const Mat3* m);
/** The first three rows of m (x, y, z, 1), without division. */
Vec3* vec3TransformPoint(Vec3* out, const Vec3* v, const Mat4* m);
Vec3* vec3TransformDirection(Vec3* out, const Vec3* v, const Mat4* m);
/** m (x, y, z, 1) divided by its w. */
Vec3* vec3TransformProjective(Vec3* out, const Vec3* v, const Mat4* m);
/** Exact for a rotation plus translation. */
Vec3* vec3InverseTransformPoint(Vec3* out, const Vec3* v, const Mat4* m);
Vec3* vec3InverseTransformDirection(Vec3* out, const Vec3* v, const Mat4* m);
Vec4* vec4Transform(Vec4* out, const Vec4* v, const Mat4* m);
/** out[i * outStride] = m in[i * inStride] for i below count; strides count Vec4 elements. */
Vec4* vec4TransformArray(Vec4* out, int outStride, const Vec4* in, int inStride, const Mat4* m, int count);

//==================================================================================================
// Planes, boxes and 2-D rays

float planeDotVec4(const Plane* p, const Vec4* v);
float planeSignedDistance(const Plane* p, const Vec3* v);
float planeDotDirection(const Plane* p, const Vec3* v);
Plane* planeFromPointNormal(Plane* out, const Vec3* point, const Vec3* normal);
Plane* planeFromPoints(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3);
Plane* planeNormalize(Plane* out, const Plane* in);
/** 0 in front (signed distance above 0.001), 1 behind (below -0.001), 2 on the plane. */
int planeSideOfPoint(const Plane* p, const Vec3* point);
/** Bounds inclusive. */
int aabbContainsPoint(const Aabb* box, const Vec3* point);
Aabb* aabbAssign(Aabb* out, const Aabb* in);
/** The ray taken as the segment start .. start + direction against the segment p1 .. p2: 1 and the
    crossing in out, or 0 when they are parallel or do not meet (with 1/64 slack at the ends). */
int ray2IntersectSegment(const Ray2* ray, const Vec2* p1, const Vec2* p2, Vec2* out);
/** The crossing of the triangle's edges nearest the ray's start (within 10000), with that edge's
    normal when normal is not null. */
int ray2IntersectTriangle(const Ray2* ray, const Vec2* p1, const Vec2* p2, const Vec2* p3, Vec2* hit, Vec2* normal);
/** normalise(-(p2.y - p1.y), p2.x - p1.x). */
Vec2* segment2Normal(const Vec2* p1, const Vec2* p2, Vec2* out);
