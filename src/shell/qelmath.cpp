// Matrix and spline math.
#include "shell/qelmath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Does 4 x 4 matrix algebra and evaluates cubic curves and surfaces from basis tables.
// CubicWeights is the hub: it turns a parameter into four weights by multiplying its powers with a
// basis, where a row stands for a power of t and a column for a control point. BSplineEval applies
// those weights to four plane points and PatchSum applies two sets of them to a 4 x 4 grid of
// space points. Tangents take the same path with a derivative basis in place of the plain one.
const float MatrixIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
const float BezierBasis[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
// Each row is the row above it in BezierBasis times that row's power: 3 x (-1, 3, -3, 1) gives
// (-3, 9, -9, 3). The result sits one row lower because the power drops by one, which leaves the
// t^3 row zero and lets CubicWeights serve both tables.
const float BezierDerivBasis[4][4] = {{0, 0, 0, 0}, {-3, 9, -9, 3}, {6, -12, 6, 0}, {-3, 3, 0, 0}};
const float BSplineBasis[4][4] = {{-1.0f / 6, 3.0f / 6, -3.0f / 6, 1.0f / 6},
                                  {3.0f / 6, -6.0f / 6, 3.0f / 6, 0},
                                  {-3.0f / 6, 0, 3.0f / 6, 0},
                                  {1.0f / 6, 4.0f / 6, 1.0f / 6, 0}};
const float BSplineDerivBasis[4][4] = {{0, 0, 0, 0}, {-0.5f, 1.5f, -1.5f, 0.5f}, {1, -2, 1, 0}, {-0.5f, 0, 0.5f, 0}};

void MatrixTranspose(const float in[4][4], float out[4][4])
{
    float t[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = in[j][i];
    // The result is copied out only once it is complete, so in and out may be the same matrix.
    std::memcpy(out, t, sizeof t);
}

void MatrixMultiply(const float a[4][4], const float b[4][4], float out[4][4])
{
    float t[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            t[i][j] = s;
        }
    std::memcpy(out, t, sizeof t);
}

void VectorTimesMatrix(const float v[4], const float m[4][4], float out[4])
{
    float t[4];
    for (int i = 0; i < 4; ++i) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += v[k] * m[k][i];
        t[i] = s;
    }
    std::memcpy(out, t, sizeof t);
}

void MatrixTimesVector(const float m[4][4], const float v[4], float out[4])
{
    float t[4];
    for (int i = 0; i < 4; ++i) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[i][k] * v[k];
        t[i] = s;
    }
    std::memcpy(out, t, sizeof t);
}

void OuterProduct(const float a[4], const float b[4], float out[4][4])
{
    // Written straight into out, unlike the products above, so out must not overlap a or b.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) out[j][i] = a[i] * b[j];
}

void MatrixScale(float s, const float m[4][4], float out[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = s * m[i][j];
}

// The size is spelled out as 16 floats of 4 bytes because an array parameter is a pointer and
// sizeof would give the pointer's size.
void MatrixCopy(const float in[4][4], float out[4][4]) { std::memmove(out, in, 64); }

void MatrixTranslation(float x, float y, float z, float out[4][4])
{
    MatrixCopy(MatrixIdentity, out);
    out[3][0] = x;
    out[3][1] = y;
    out[3][2] = z;
}

void MatrixRotation(int axis, float angle, float out[4][4])
{
    // Identity goes in first, so an axis outside 0..2 returns with no rotation. For axis 2 the row
    // vector (1, 0, 0, 1) becomes (cos, sin, 0, 1).
    MatrixCopy(MatrixIdentity, out);
    int p, q;
    // clang-format off
    switch (axis) {
        case 0: p = 1; q = 2; break;
        case 1: p = 0; q = 2; break;
        case 2: p = 0; q = 1; break;
        default: return;
    }
    // clang-format on
    const float c = std::cos(angle), s = std::sin(angle);
    out[p][p] = out[q][q] = c;
    out[p][q] = s;
    out[q][p] = -s;
}

void CubicWeights(float t, const float basis[4][4], float out[4])
{
    const float power[4] = {t * t * t, t * t, t, 1};
    VectorTimesMatrix(power, basis, out);
}

namespace {

int BSplineEval(const float* points, int count, float t, const float basis[4][4], float out[2])
{
    const float fl = std::floor(t);
    // The negated test also refuses a NaN parameter. With 5 points, t = 1.25 uses points 1..4 with
    // a local parameter of 0.25, while t = 2 is refused because 2 + 3 reaches the count. On
    // refusal out is left untouched.
    if (!points || !(fl >= 0) || fl + 3 >= (float)count) return 0;
    const int i = (int)fl;
    float w[4];
    CubicWeights(t - fl, basis, w);
    out[0] = out[1] = 0;
    for (int k = 0; k < 4; ++k) {
        out[0] += w[k] * points[2 * (i + k)];
        out[1] += w[k] * points[2 * (i + k) + 1];
    }
    return 1;
}

}   // namespace

int BSplinePoint(const float* points, int count, float t, float out[2])
{
    return BSplineEval(points, count, t, BSplineBasis, out);
}

int BSplineTangent(const float* points, int count, float t, float out[2])
{
    return BSplineEval(points, count, t, BSplineDerivBasis, out);
}

void Normalize2(float v[2])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    v[0] /= len;
    v[1] /= len;
}

void normalize_3(float v[3])
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0) len = 1;
    if (len == 0) {
        std::fprintf(stderr, "\nERROR - divide by zero in qelmath:normalize_3");
        std::exit(1);
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void CrossProduct(const float a[3], const float b[3], float out[3])
{
    const float t[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, t, sizeof t);
}

namespace {

void PatchSum(const float patch[4][4][3], const float wu[4], const float wv[4], float out[3])
{
    out[0] = out[1] = out[2] = 0;
    // wv weights the rows of the patch and wu the points within a row.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 3; ++c) out[c] += wv[i] * wu[j] * patch[i][j][c];
}

}   // namespace

void BezierPatchPoint(const float patch[4][4][3], float u, float v, float out[3])
{
    float wu[4], wv[4];
    CubicWeights(u, BezierBasis, wu);
    CubicWeights(v, BezierBasis, wv);
    PatchSum(patch, wu, wv, out);
}

void BezierPatchNormal(const float patch[4][4][3], float u, float v, float out[3])
{
    float wu[4], wv[4], du[4], dv[4], tu[3], tv[3];
    CubicWeights(u, BezierBasis, wu);
    CubicWeights(v, BezierBasis, wv);
    CubicWeights(u, BezierDerivBasis, du);
    CubicWeights(v, BezierDerivBasis, dv);
    PatchSum(patch, du, wv, tu);
    PatchSum(patch, wu, dv, tv);
    // The cross product of the u and v tangents is not scaled to unit length, and it is zero where
    // the tangents are parallel or one vanishes.
    CrossProduct(tu, tv, out);
}
