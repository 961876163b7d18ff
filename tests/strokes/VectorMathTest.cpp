/*
 * Checks the vector, matrix, quaternion and plane functions, and the matrix stacks built on them,
 * against results worked out by hand or by a second route. Matrices are column-major and multiply
 * column vectors, so in a product the right-hand factor acts first. Functions write through their
 * first pointer and many return it, which lets calls nest; several return null and leave the
 * output alone when no result exists. The matrix stacks behind matrixMode and its companions are
 * shared state, so the test that uses them frees them before and after.
 */
#include "strokes/VectorMath.h"
#include "strokes/MatrixStacks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float halfPi = 1.5707963f;

// Builds a matrix from values listed column by column, so the translation sits at positions 12 to
// 14. Values left out stay 0; the list must not hold more than 16, as the loop writes one element
// for each.
Mat4 mat4Of(std::initializer_list<float> columnMajor)
{
    Mat4 m{};
    int i = 0;
    for (float v : columnMajor)
        m.m[i++] = v;
    return m;
}

// Compares element by element and names the one that differs. A tolerance of 0 demands exact
// equality, which the tests use to show that an output was left untouched.
void expectMat4Near(const Mat4& actual, const Mat4& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

void expectVec3Near(const Vec3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
} // namespace

TEST(Mat4, ProductIsTheSameWhetherTheOutputIsSeparateOrEitherOperand)
{
    Mat4 t, s;
    mat4Translation(&t, 1.0f, 2.0f, 3.0f);
    mat4Scaling(&s, 2.0f, 3.0f, 4.0f);
    // T S scales first; S T also scales the translation.
    const Mat4 ts = mat4Of({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    // The translation passes through the scaling: 1 x 2, 2 x 3 and 3 x 4 give 2, 6, 12.
    const Mat4 st = mat4Of({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1});

    Mat4 out;
    expectMat4Near(*mat4Multiply(&out, &t, &s), ts);
    expectMat4Near(*mat4Multiply(&out, &s, &t), st);

    Mat4 a = t, b = s;
    // The output is also the left operand, so writing elements before the inputs have been read
    // would spoil the rest of the product.
    mat4Multiply(&a, &a, &b);
    expectMat4Near(a, ts);
    // The previous product overwrote a, so it is restored before the output takes the place of the
    // right operand.
    a = t;
    mat4Multiply(&b, &a, &b);
    expectMat4Near(b, ts);
}

TEST(Mat4, RotationsTurnAxesTheDocumentedWay)
{
    Mat4 rz;
    mat4RotationZ(&rz, halfPi);
    // The first column is where the x axis lands, (0, 1, 0), and the second is where y lands, (-1,
    // 0, 0).
    expectMat4Near(rz, mat4Of({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const Vec3 unitX = {1, 0, 0};
    Vec3 turned;
    expectVec3Near(*vec3TransformPoint(&turned, &unitX, &rz), 0, 1, 0);

    // The 3 x 3 rotation about z turns the other way.
    Mat3 r3;
    mat3RotationZ(&r3, halfPi);
    const Vec2 x2 = {1, 0};
    Vec2 turned2;
    vec2Transform(&turned2, &x2, &r3);
    EXPECT_NEAR(turned2.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned2.y, -1.0f, 1e-6f);

    Mat4 rx, ry;
    mat4RotationX(&rx, halfPi);
    mat4RotationY(&ry, halfPi);
    const Vec3 unitY = {0, 1, 0}, unitZ = {0, 0, 1};
    // Positive quarter turns follow the cycle x to y to z to x: about x, y goes to z; about y, z
    // goes to x.
    expectVec3Near(*vec3TransformPoint(&turned, &unitY, &rx), 0, 0, 1);
    expectVec3Near(*vec3TransformPoint(&turned, &unitZ, &ry), 1, 0, 0);

    // About an arbitrary axis: a quarter turn about z equals mat4RotationZ, whatever the axis length.
    const Vec3 longZ = {0, 0, 5};
    Mat4 axisAngle;
    mat4RotationAxisAngle(&axisAngle, &longZ, halfPi);
    expectMat4Near(axisAngle, rz);
}

TEST(Mat4, OrthographicMapsTheCanvasOntoClipSpace)
{
    Mat4 ortho;
    mat4Orthographic(&ortho, 0.0f, 640.0f, 0.0f, 480.0f, -1.0f, 1.0f);
    // The middle point lies a quarter of the way across and three quarters of the way up: 2 x 0.25
    // - 1 = -0.5 and 2 x 0.75 - 1 = 0.5.
    const Vec3 origin = {0, 0, 0}, corner = {640, 480, 0}, middle = {160, 360, 0};
    Vec3 out;
    expectVec3Near(*vec3TransformPoint(&out, &origin, &ortho), -1, -1, 0);
    expectVec3Near(*vec3TransformPoint(&out, &corner, &ortho), 1, 1, 0);
    expectVec3Near(*vec3TransformPoint(&out, &middle, &ortho), -0.5f, 0.5f, 0);
}

TEST(Mat4, InverseByGaussJordan)
{
    struct Case
    {
        const char* name;
        Mat4 in;
        Mat4 expected;
    };
    // For scale and translate, the inverse moves by minus the translation over the scale: -4 / 2 =
    // -2 and 2 / 1 = 2. The permutation swaps x with y and z with w, so it is its own inverse.
    const Case cases[] = {
        {"scale and translate", mat4Of({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 4, 0, -2, 1}),
         mat4Of({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, -2, 0, 2, 1})},
        // Zeros on the diagonal: the pivots come from other rows and columns.
        {"permutation", mat4Of({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}),
         mat4Of({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0})},
        {"shear", mat4Of({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         mat4Of({1, 0, 0, 0, -3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mat4 out;
        ASSERT_NE(mat4Inverse(&out, &c.in), nullptr);
        expectMat4Near(out, c.expected);
    }

    // A general rigid motion with scaling: M M^-1 = I.
    Mat4 m, step, inverse, product, identity;
    mat4Translation(&m, 1, 2, 3);
    // Uses m as output and operand at once, and step as scratch space that is consumed before the
    // next line refills it.
    mat4Multiply(&m, &m, mat4RotationZ(&step, 0.5f));
    mat4Multiply(&m, &m, mat4Scaling(&step, 2, 3, 0.5f));
    ASSERT_NE(mat4Inverse(&inverse, &m), nullptr);
    expectMat4Near(*mat4Multiply(&product, &m, &inverse), *mat4Identity(&identity));

    // Singular: null, output untouched.
    const Mat4 singular = mat4Of({1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    Mat4 untouched = mat4Of({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    EXPECT_EQ(mat4Inverse(&untouched, &singular), nullptr);
    EXPECT_EQ(untouched.m[5], 7.0f);
}

TEST(Mat4, PerspectiveLookAtAndAngles)
{
    Mat4 p;
    ASSERT_NE(mat4Perspective(&p, 90.0f, 2.0f, 1.0f, 3.0f), nullptr);
    // Uses the same rounded degree factor as the library, 0.017453, so that both sides carry the
    // same rounding.
    const float cot = 1.0f / std::tan(0.017453f * 45.0f);
    // With near 1 and far 3, the depth terms are (3 + 1) / (1 - 3) = -2 and 2 x 3 x 1 / (1 - 3) =
    // -3. The aspect of 2 halves the x scale.
    expectMat4Near(p, mat4Of({cot / 2, 0, 0, 0, 0, cot, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}));
    Mat4 kept = p;
    // Equal near and far planes, a zero aspect and a zero angle would each lead to a division by
    // zero, so each is refused with null.
    EXPECT_EQ(mat4Perspective(&kept, 90.0f, 2.0f, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(mat4Perspective(&kept, 90.0f, 0.0f, 1.0f, 3.0f), nullptr);
    EXPECT_EQ(mat4Perspective(&kept, 0.0f, 2.0f, 1.0f, 3.0f), nullptr);
    expectMat4Near(kept, p, 0.0f);

    // Looking down -z from (0, 0, 5): the view is a plain move by -5 along z.
    const Vec3 eye = {0, 0, 5}, centre = {0, 0, 0}, up = {0, 2, 0};
    Mat4 view, expected;
    mat4LookAt(&view, &eye, &centre, &up);
    expectMat4Near(view, *mat4Translation(&expected, 0, 0, -5));

    // mat4RotationAngles: the transpose of Rz(c) Ry(b) Rx(a), translation kept.
    Mat4 angles;
    mat4Translation(&angles, 7, 8, 9);
    // Replaces the rotation part in place and keeps elements 12 to 14. Because of the transpose,
    // an angle of 0.3 about z equals mat4RotationZ with -0.3.
    mat4RotationAngles(&angles, 0.0f, 0.0f, 0.3f);
    Mat4 rz;
    mat4RotationZ(&rz, -0.3f);
    rz.m[12] = 7;
    rz.m[13] = 8;
    rz.m[14] = 9;
    expectMat4Near(angles, rz);

    Mat4 ax, ay, rx, ry, rxy;
    mat4RotationAngles(mat4Identity(&ax), 0.4f, 0.0f, 0.0f);
    mat4RotationAngles(mat4Identity(&ay), 0.0f, 0.4f, 0.0f);
    expectMat4Near(ax, *mat4RotationX(&rx, -0.4f));
    expectMat4Near(ay, *mat4RotationY(&ry, -0.4f));
    Mat4 both, product;
    mat4RotationAngles(mat4Identity(&both), 0.4f, 0.4f, 0.0f);
    // Rebuilds the combined case in the documented order, y times x, and transposes it. rx and ry
    // can be reused because the checks on their earlier values are done.
    mat4Multiply(&product, mat4RotationY(&ry, 0.4f), mat4RotationX(&rx, 0.4f));
    mat4Transpose(&rxy, &product);
    expectMat4Near(both, rxy);
}

TEST(Mat4, ClipPlanesAndBasisVectors)
{
    Mat4 ortho;
    mat4Orthographic(&ortho, -2, 2, -1, 1, -1, 1);
    Plane left, top;
    // Index 0 selects the left plane and 3 the top one. Normals point inwards, so points inside
    // have positive distances; the left plane lies at x = -2, which puts the origin 2 units
    // inside.
    mat4ExtractPlane(&left, &ortho, 0);
    mat4ExtractPlane(&top, &ortho, 3);
    const Vec3 inside = {0, 0, 0}, outsideLeft = {-3, 0, 0}, outsideTop = {0, 2, 0};
    EXPECT_NEAR(planeSignedDistance(&left, &inside), 2.0f, 1e-5f); // normalised: distance in canvas units
    EXPECT_LT(planeSignedDistance(&left, &outsideLeft), 0.0f);
    EXPECT_LT(planeSignedDistance(&top, &outsideTop), 0.0f);
    Plane kept = {9, 9, 9, 9};
    // There are six clip planes, so 6 is the first index past the end.
    EXPECT_EQ(mat4ExtractPlane(&kept, &ortho, 6), nullptr);

    Mat4 r;
    mat4RotationZ(&r, halfPi);
    Vec3 right, upV, forward;
    // Right, up and forward are the first three columns, that is, the images of the x, y and z
    // axes.
    expectVec3Near(*mat4GetRightVec3(&right, &r), 0, 1, 0);
    expectVec3Near(*mat4GetUpVec3(&upV, &r), -1, 0, 0);
    expectVec3Near(*mat4GetForwardVec3(&forward, &r), 0, 0, 1);
}

TEST(Mat3, DeterminantAdjugateAndInverse)
{
    // Rows (1 2 0 / 0 1 0 / 0 0 2), column-major.
    const Mat3 a = {{1, 0, 0, 2, 1, 0, 0, 0, 2}};
    EXPECT_FLOAT_EQ(mat3Determinant(&a), 2.0f);
    Mat3 adjugate, inverse;
    mat3Adjugate(&adjugate, &a);
    // Dividing the adjugate by the determinant of 2 gives the inverse expected below: -4 / 2 = -2
    // and 1 / 2 = 0.5.
    const float expectedAdjugate[9] = {2, 0, 0, -4, 2, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(adjugate.m[i], expectedAdjugate[i]) << i;
    ASSERT_NE(mat3Inverse(&inverse, mat3Determinant(&a), &a), nullptr);
    const float expectedInverse[9] = {1, 0, 0, -2, 1, 0, 0, 0, 0.5f};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(inverse.m[i], expectedInverse[i]) << i;

    // A general matrix: A A^-1 = I.
    const Mat3 g = {{3, 1, 2, -1, 4, 0, 2, 5, 1}};
    Mat3 gi, product, identity;
    ASSERT_NE(mat3Inverse(&gi, mat3Determinant(&g), &g), nullptr);
    mat3Multiply(&product, &g, &gi);
    mat3Identity(&identity);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f) << i;

    Mat3 untouched = a;
    // The refusal depends on the determinant the caller passes in: g itself has determinant -13
    // and was inverted above.
    EXPECT_EQ(mat3Inverse(&untouched, 0.0f, &g), nullptr);
    EXPECT_TRUE(mat3AreEqual(&untouched, &a));
}

TEST(Quaternion, RotationsAgreeWithMatrices)
{
    const Vec3 zAxis = {0, 0, 1};
    Quaternion q;
    quaternionRotationAxis(&q, &zAxis, halfPi);
    // A quaternion holds half the angle, so a quarter turn has z = sin 45 degrees and w = cos 45
    // degrees, both the root of 0.5.
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);

    Mat4 fromQ, rz;
    mat4RotationQuaternion(&fromQ, &q);
    expectMat4Near(fromQ, *mat4RotationZ(&rz, halfPi));

    const Vec3 unitX = {1, 0, 0};
    Vec3 turned;
    expectVec3Near(*quaternionMultiplyVec3(&turned, &q, &unitX), 0, 1, 0);

    // Back from the matrix: axis z, angle as given.
    Vec3 axis;
    float angle = 0;
    // Reuses rz with another angle, so from here on it no longer matches q.
    mat4RotationZ(&rz, 0.8f);
    mat4ToAxisAngle(&axis, &angle, &rz);
    expectVec3Near(axis, 0, 0, 1);
    EXPECT_NEAR(angle, 0.8f, 1e-5f);

    // A rotation of nearly nothing reports angle 0 about z.
    Quaternion tiny = {0.001f, 0, 0, 1};
    quaternionToAxisAngle(&tiny, &axis, &angle);
    // Exactly 0, not merely small: the axis of so slight a turn is poorly defined, so a fixed axis
    // and angle are reported.
    EXPECT_EQ(angle, 0.0f);
    expectVec3Near(axis, 0, 0, 1, 0.0f);

    // Halfway between no turn and a quarter turn about z.
    Quaternion identity, half;
    quaternionSlerp(&half, quaternionIdentity(&identity), &q, 0.5f);
    // Half of 90 degrees is a turn of 45, stored as sin 22.5 = 0.38268 and cos 22.5 = 0.92388.
    EXPECT_NEAR(half.z, 0.3826834f, 1e-5f);
    EXPECT_NEAR(half.w, 0.9238795f, 1e-5f);

    // x then y turn: the Hamilton product.
    Quaternion p = {1, 0, 0, 0}, r = {0, 1, 0, 0}, pr;
    quaternionMultiply(&pr, &p, &r);
    // In the Hamilton product i times j is k; the reverse order would give -1 here.
    EXPECT_EQ(pr.z, 1.0f);
    EXPECT_EQ(pr.w, 0.0f);
}

TEST(Quaternion, RotationBetweenVectorsAndInverse)
{
    // The lengths of 2 and 3 must not affect the rotation, which depends on direction alone.
    const Vec3 x = {2, 0, 0}, y = {0, 3, 0}, minusX = {-1, 0, 0};
    Quaternion q;
    quaternionRotationBetweenVec3(&q, &x, &y, nullptr);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);

    quaternionRotationBetweenVec3(&q, &x, &x, nullptr);
    EXPECT_TRUE(quaternionIsIdentity(&q));

    // Opposite: a half turn about an axis perpendicular to from ((0, 1, 0) x from here).
    quaternionRotationBetweenVec3(&q, &x, &minusX, nullptr);
    // (0, 1, 0) x (2, 0, 0) is (0, 0, -2), which normalises to z = -1; w is cos 90 degrees, or 0.
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, -1.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    const Vec3 fallback = {0, 1, 0};
    quaternionRotationBetweenVec3(&q, &x, &minusX, &fallback);
    // For opposite vectors the rotation axis is ambiguous, so a fallback axis, when given, is used
    // as the axis of the half turn.
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);

    Quaternion unit = {0, 0, 0, 1}, zero = {0, 0, 0, 0}, out;
    quaternionInverse(&out, &unit);
    EXPECT_TRUE(out.x == 0 && out.y == 0 && out.z == 0 && out.w == 1);
    quaternionInverse(&out, &zero);
    // A zero quaternion has no inverse and gives zeros rather than the result of dividing by 0.
    EXPECT_TRUE(out.x == 0 && out.y == 0 && out.z == 0 && out.w == 0);
    Quaternion twice = {0, 0, 0, 2};
    quaternionInverse(&out, &twice);
    // The result comes out at unit length, so a w of 2 becomes 1.
    EXPECT_FLOAT_EQ(out.w, 1.0f);
}

TEST(VectorMath, ToleranceAndScalarConventions)
{
    // 180 x 0.017453 is 3.14154. The tolerance is tight enough to reject the exact value of pi,
    // which pins the rounded factor.
    EXPECT_NEAR(degreesToRadians(180.0f), 3.14154f, 5e-6f);
    EXPECT_NEAR(radiansToDegrees(1.0f), 57.29578f, 1e-5f);

    Mat4 a, b;
    mat4Identity(&a);
    mat4Identity(&b);
    // The two powers of two bracket the tolerance of mat4AreEqual: a difference of 0.015625 is
    // refused and 0.0078125 accepted.
    b.m[7] = 1.0f / 64.0f;
    EXPECT_FALSE(mat4AreEqual(&a, &b));
    b.m[7] = 1.0f / 128.0f;
    EXPECT_TRUE(mat4AreEqual(&a, &b));
    // mat4IsIdentity is stricter, rejecting the same 0.0078125 that mat4AreEqual has just let
    // through.
    EXPECT_FALSE(mat4IsIdentity(&b));
    EXPECT_TRUE(mat4IsIdentity(&a));

    const Plane z0 = {0, 0, 1, 0};
    const struct
    {
        float distance;
        int side;
    } sides[] = {{0.0005f, 2}, {-0.0005f, 2}, {0.002f, 0}, {-0.002f, 1}};
    for (const auto& s : sides)
    {
        const Vec3 point = {3, -4, s.distance};
        EXPECT_EQ(planeSideOfPoint(&z0, &point), s.side) << s.distance;
    }
}

TEST(VectorMath, TransformsAndTheirInverses)
{
    Mat4 m, step;
    mat4Translation(&m, 1, 2, 3);
    mat4Multiply(&m, &m, mat4RotationZ(&step, 0.7f));
    const Vec3 p = {4, -5, 6};
    Vec3 moved, back;
    vec3TransformPoint(&moved, &p, &m);
    expectVec3Near(*vec3InverseTransformPoint(&back, &moved, &m), 4, -5, 6, 1e-5f);

    Vec3 direction;
    vec3TransformDirection(&direction, &p, &m);
    expectVec3Near(*vec3InverseTransformDirection(&back, &direction, &m), 4, -5, 6, 1e-5f);

    Mat4 perspective;
    mat4Perspective(&perspective, 90.0f, 1.0f, 1.0f, 3.0f);
    const Vec3 onNear = {0.5f, 0.25f, -1.0f};
    Vec3 projected;
    vec3TransformProjective(&projected, &onNear, &perspective);
    // At z = -1 the projection gives -2 x -1 - 3 = -1 with w = 1, so the division leaves -1.
    EXPECT_NEAR(projected.z, -1.0f, 1e-5f); // the near plane maps to -1

    const Vec4 in[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    Vec4 out[4] = {};
    // Strides count whole vectors: the output advances by 2 and the input by 1, so in[1] lands in
    // out[2].
    vec4TransformArray(out, 2, in, 1, &m, 2);
    // The turn moves (1, 0) to x = cos 0.7 and the translation then adds 1; it applies because the
    // fourth component is 1.
    EXPECT_NEAR(out[0].x, 1 + std::cos(0.7f), 1e-5f);
    EXPECT_NEAR(out[2].y, 2 + std::cos(0.7f), 1e-5f);
    EXPECT_EQ(out[1].x, 0.0f); // the stride skips it

    const Vec3 a = {1, 0, 0}, b = {0, 1, 0};
    Vec3 c;
    expectVec3Near(*vec3Cross(&c, &a, &b), 0, 0, 1);
}

TEST(VectorMath, RaysAgainstSegmentsAndTriangles)
{
    // The second vector is both direction and length, so the ray ends at x = 10. That end still
    // counts as a hit, while a segment at x = 15 does not.
    const Ray2 ray = {{0, 0}, {10, 0}};
    const struct
    {
        Vec2 p1, p2;
        int hits;
        float x;
    } cases[] = {
        {{5, -1}, {5, 1}, 1, 5},    // crosses
        {{0, 1}, {10, 1}, 0, 0},    // parallel
        {{15, -1}, {15, 1}, 0, 0},  // beyond the ray's end
        {{5, 0.5f}, {5, 2}, 0, 0},  // the segment stops short of the ray
        {{10, -1}, {10, 1}, 1, 10}, // at the ray's end
    };
    for (const auto& c : cases)
    {
        Vec2 out = {-1, -1};
        EXPECT_EQ(ray2IntersectSegment(&ray, &c.p1, &c.p2, &out), c.hits) << c.p1.x << "," << c.p1.y;
        if (c.hits)
        {
            EXPECT_NEAR(out.x, c.x, 1e-5f);
            EXPECT_NEAR(out.y, 0.0f, 1e-5f);
        }
    }

    // The nearest crossing wins, with the normal of its edge in the listed direction.
    const Vec2 t1 = {8, -2}, t2 = {8, 2}, t3 = {3, 0.0f};
    const Ray2 across = {{0, 0.5f}, {10, 0}};
    Vec2 hit, normal;
    ASSERT_TRUE(ray2IntersectTriangle(&across, &t1, &t2, &t3, &hit, &normal));
    EXPECT_NEAR(hit.y, 0.5f, 1e-5f);
    // The edge from (8, 2) to (3, 0) reaches y = 0.5 a quarter of the way up from t3, at x = 3 +
    // 0.25 x 5 = 4.25.
    EXPECT_LT(hit.x, 8.0f); // on the edge from t2 to t3, before the edge at x = 8
    Vec2 expectedNormal;
    segment2Normal(&t2, &t3, &expectedNormal);
    EXPECT_NEAR(normal.x, expectedNormal.x, 1e-6f);
    EXPECT_NEAR(normal.y, expectedNormal.y, 1e-6f);
    const Ray2 missing = {{0, 5}, {10, 0}};
    // Passes above the highest corner, at y = 2. The normal is optional, so null may be given.
    EXPECT_FALSE(ray2IntersectTriangle(&missing, &t1, &t2, &t3, &hit, nullptr));
}

TEST(MatrixStacks, GrowInStepsOfFiftyKeepingEveryEntry)
{
    MatrixStack stack;
    matrixStackInit(&stack);
    EXPECT_EQ(stack.capacity, 30);
    EXPECT_EQ(stack.count, 0);
    EXPECT_EQ(stack.top, nullptr);
    Mat4 m;
    for (int i = 0; i < 29; ++i)
        matrixStackPush(&stack, mat4Translation(&m, float(i), 0, 0));
    EXPECT_EQ(stack.capacity, 30);
    // The 30th push already grows the storage, from 30 to 80, because the stack grows when the new
    // count would reach the capacity and not only when it would exceed it.
    matrixStackPush(&stack, mat4Translation(&m, 29.0f, 0, 0));
    EXPECT_EQ(stack.count, 30);
    EXPECT_EQ(stack.capacity, 80);
    // Each entry keeps its own x although every push reused m, so the stack stores copies, and the
    // growth carried them over.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(stack.storage[i].m[12], float(i));
    // Growing may move the storage, so top has to point into the new block; one kept from before
    // the growth could dangle.
    EXPECT_EQ(stack.top, stack.storage + 29);
    matrixStackPop(&stack);
    EXPECT_EQ(stack.top->m[12], 28.0f);
    matrixStackRelease(&stack);
    EXPECT_EQ(stack.capacity, 0);
    EXPECT_EQ(stack.storage, nullptr);
}

TEST(MatrixStacks, ModesSelectTheirOwnStack)
{
    // Clears whatever earlier users of the shared stacks left, so that the next call starts from
    // identity matrices.
    freeMatrixStacks();
    Mat4 m, expected;
    translateMatrix(1, 2, 3); // sets the stacks up; model-view is current
    getMatrix(matrixModeModelView, &m);
    expectMat4Near(m, *mat4Translation(&expected, 1, 2, 3));

    matrixMode(matrixModeProjection);
    scaleMatrix(2, 2, 2);
    matrixMode(1234); // not a mode: projection stays current
    // Duplicates the top entry, so the rotation below combines with the scaling and the pop brings
    // back the scaling alone.
    pushMatrix();
    rotateMatrix(90.0f, 0, 0, 1);
    getMatrix(matrixModeProjection, &m);
    Mat4 s, r;
    // The new matrix is multiplied on the right, so the rotation acts before the scaling.
    // rotateMatrix takes degrees, whereas mat4RotationZ takes radians.
    mat4Multiply(&expected, mat4Scaling(&s, 2, 2, 2), mat4RotationZ(&r, degreesToRadians(90.0f)));
    expectMat4Near(m, expected);
    popMatrix();
    getMatrix(matrixModeProjection, &m);
    expectMat4Near(m, *mat4Scaling(&expected, 2, 2, 2));
    popMatrix(); // the last entry stays
    getMatrix(matrixModeProjection, &m);
    expectMat4Near(m, *mat4Scaling(&expected, 2, 2, 2));

    getMatrix(matrixModeModelView, &m);
    // The model-view matrix still holds its translation after the work on the projection stack.
    expectMat4Near(m, *mat4Translation(&expected, 1, 2, 3));
    Mat4 unchanged = m;
    // An unknown mode leaves the output as it was.
    getMatrix(42, &unchanged);
    expectMat4Near(unchanged, m, 0.0f);

    matrixMode(matrixModeTexture);
    // Sixteen different values, so a load that transposed or dropped elements would show.
    const Mat4 loaded = mat4Of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    loadMatrix(&loaded);
    multMatrix(mat4Identity(&s));
    getMatrix(matrixModeTexture, &m);
    expectMat4Near(m, loaded, 0.0f);
    loadIdentity();
    getMatrix(matrixModeTexture, &m);
    EXPECT_TRUE(mat4IsIdentity(&m));

    freeMatrixStacks();
    getMatrix(matrixModeModelView, &m); // set up afresh
    EXPECT_TRUE(mat4IsIdentity(&m));
    // Leaves no shared matrices behind for later tests.
    freeMatrixStacks();
}
