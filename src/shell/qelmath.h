// 4 x 4 matrices, uniform cubic B-spline curves in the plane and bicubic
// Bezier patches in space. Matrices are 16 floats in row order; vectors
// multiply from the left (row vector x matrix), so translation sits in the
// last row. Nothing in the game calls these.
#pragma once

using Matrix4 = float[4][4];

extern const float MatrixIdentity[4][4];
extern const float BezierBasis[4][4];
extern const float BezierDerivBasis[4][4];
extern const float BSplineBasis[4][4];
extern const float BSplineDerivBasis[4][4];

void MatrixTranspose(const float in[4][4], float out[4][4]);
void MatrixMultiply(const float a[4][4], const float b[4][4], float out[4][4]);
// out[i] = sum over k of v[k] m[k][i]
void VectorTimesMatrix(const float v[4], const float m[4][4], float out[4]);
// out[i] = sum over k of m[i][k] v[k]
void MatrixTimesVector(const float m[4][4], const float v[4], float out[4]);
// out[j][i] = a[i] b[j]
void OuterProduct(const float a[4], const float b[4], float out[4][4]);
void MatrixScale(float s, const float m[4][4], float out[4][4]);
void MatrixCopy(const float in[4][4], float out[4][4]);
void MatrixTranslation(float x, float y, float z, float out[4][4]);
// axis 0, 1 or 2; angle in radians
void MatrixRotation(int axis, float angle, float out[4][4]);
// (t^3, t^2, t, 1) x basis
void CubicWeights(float t, const float basis[4][4], float out[4]);
// Control points i .. i + 3 (i = floor(t)) of a plane B-spline; points holds
// count points of two floats. 0 when those points are not there.
int BSplinePoint(const float* points, int count, float t, float out[2]);
int BSplineTangent(const float* points, int count, float t, float out[2]);
void Normalize2(float v[2]);
// A zero vector stays zero; a zero length after that guard is fatal.
void normalize_3(float v[3]);
void CrossProduct(const float a[3], const float b[3], float out[3]);
// patch: 4 rows of 4 space points
void BezierPatchPoint(const float patch[4][4][3], float u, float v, float out[3]);
void BezierPatchNormal(const float patch[4][4][3], float u, float v, float out[3]);
