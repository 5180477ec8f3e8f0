// Matrix and spline math.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/qelmath.h"

namespace {

TEST(Matrix, RowVectorsAndTranslation)
{
    float t[4][4];
    // The offsets sit in the bottom row, t[3][0] to t[3][2], which suits a row vector multiplied
    // from the left. The w of 1 in p is what lets them take effect.
    MatrixTranslation(1, 2, 3, t);
    const float p[4] = {10, 20, 30, 1};
    float out[4];
    VectorTimesMatrix(p, t, out);
    EXPECT_FLOAT_EQ(out[0], 11);
    EXPECT_FLOAT_EQ(out[1], 22);
    EXPECT_FLOAT_EQ(out[2], 33);
    EXPECT_FLOAT_EQ(out[3], 1);
    float tt[4][4];
    MatrixTranspose(t, tt);
    EXPECT_FLOAT_EQ(tt[0][3], 1);
    // The transposed matrix applied to a column vector must give the same 11 as the row form
    // above.
    MatrixTimesVector(tt, p, out);
    EXPECT_FLOAT_EQ(out[0], 11);

    float r[4][4], m[4][4];
    MatrixRotation(2, (float)(M_PI / 2), r);   // (p, q) = (0, 1): M[0][1] = sin
    EXPECT_FLOAT_EQ(r[0][1], 1);
    EXPECT_FLOAT_EQ(r[1][0], -1);
    // With row vectors the left factor acts first: (1, 0, 0) turns into (0, 1, 0), then the offset
    // (1, 2, 3) makes it (1, 3, 3).
    MatrixMultiply(r, t, m);
    const float x[4] = {1, 0, 0, 1};
    VectorTimesMatrix(x, m, out);   // rotate, then translate
    EXPECT_NEAR(out[0], 1, 1e-6);
    EXPECT_NEAR(out[1], 3, 1e-6);
    float s[4][4];
    MatrixScale(2, MatrixIdentity, s);
    EXPECT_FLOAT_EQ(s[2][2], 2);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    OuterProduct(a, b, s);
    EXPECT_FLOAT_EQ(s[1][3], 4 * 6);   // out[j][i] = a[i] b[j]
}

TEST(Matrix, CubicWeightsSumToOne)
{
    // Weights that sum to one make the curve move along when all control points are shifted;
    // derivative weights sum to zero, so the same shift leaves the tangent alone. Both ends of the
    // range are included.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        float w[4];
        CubicWeights(t, BSplineBasis, w);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6) << t;
        CubicWeights(t, BezierBasis, w);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6) << t;
        CubicWeights(t, BezierDerivBasis, w);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 0.0f, 1e-5) << t;
    }
    float w[4];
    CubicWeights(0, BSplineBasis, w);
    // At t = 0 the B-spline weights are 1/6, 4/6, 1/6 and 0, so the curve passes near its second
    // control point without having to touch it.
    EXPECT_NEAR(w[1], 4.0f / 6, 1e-6);
}

TEST(Matrix, SplinesAndPatches)
{
    // Control points on a line y = 2x: the B-spline stays on it.
    const float pts[] = {0, 0, 1, 2, 2, 4, 3, 6, 4, 8};
    float p[2], d[2];
    // The whole part of 1.5 picks points 1 to 4 and the rest, 0.5, is the place between points 2
    // and 3, hence x = 2.5. Five points allow parameters from 0 up to but not including 2.
    ASSERT_EQ(BSplinePoint(pts, 5, 1.5f, p), 1);
    EXPECT_NEAR(p[1], 2 * p[0], 1e-5);
    EXPECT_NEAR(p[0], 2.5f, 1e-5);
    ASSERT_EQ(BSplineTangent(pts, 5, 0.5f, d), 1);
    EXPECT_NEAR(d[0], 1, 1e-5);
    EXPECT_EQ(BSplinePoint(pts, 5, 2.0f, p), 0);   // needs points 2 .. 5
    EXPECT_EQ(BSplinePoint(pts, 5, -1.0f, p), 0);

    // A flat patch z = 0 over [0, 3] x [0, 3]: normal along z.
    float patch[4][4][3];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            patch[i][j][0] = (float)j;
            patch[i][j][1] = (float)i;
            patch[i][j][2] = 0;
        }
    float q[3], n[3];
    // The first parameter runs along j, which is x, and the second along i: 0.5 x 3 and 0.25 x 3.
    BezierPatchPoint(patch, 0.5f, 0.25f, q);
    EXPECT_NEAR(q[0], 1.5f, 1e-5);
    EXPECT_NEAR(q[1], 0.75f, 1e-5);
    BezierPatchNormal(patch, 0.5f, 0.5f, n);
    EXPECT_NEAR(n[0], 0, 1e-5);
    // The normal keeps the length of the cross product and is not scaled to one.
    EXPECT_NEAR(n[2], 9, 1e-4);   // (3, 0, 0) x (0, 3, 0)

    float v[3] = {3, 0, 4};
    normalize_3(v);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    float z[3] = {0, 0, 0};
    normalize_3(z);   // stays zero, no exit
    EXPECT_EQ(z[0], 0);
    float two[2] = {0, 5};
    Normalize2(two);
    EXPECT_FLOAT_EQ(two[1], 1);
    const float ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
    CrossProduct(ex, ey, v);
    EXPECT_FLOAT_EQ(v[2], 1);
}

}   // namespace
