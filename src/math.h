#pragma once

#include <cstdint>

// Points are row vectors: p' = p x M, translation in row 3. A x B applies A first.
// Everything is single precision; the arithmetic order below is part of the contract
// because the rasteriser truncates, so a different rounding moves pixels.

// The angles the game turns by, as floats.
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& v, float k);
float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
// v x (1 / |v|)
Vec3 normalize(const Vec3& v);

class Matrix4 {
public:
    // All zero.
    Matrix4();
    // Sixteen values in row order.
    Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
            float m21, float m22, float m23, float m30, float m31, float m32, float m33);
    // k on the diagonal; Matrix4(1) is the identity.
    explicit Matrix4(int k);

    float& at(int row, int col) { return m[row * 4 + col]; }
    float at(int row, int col) const { return m[row * 4 + col]; }

    float m[16];
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
bool operator==(const Matrix4& a, const Matrix4& b);

// Right-handed view matrix, up fixed at (0, 1, 0): the eye looks down its -z.
Matrix4 lookAt(const Vec3& eye, const Vec3& target);
// 45 degrees vertically, near 1, far 1000.
Matrix4 perspective(float aspect);
// [-1, 1] to pixels, y pointing down, depth passed through.
Matrix4 viewportMatrix(std::uint32_t width, std::uint32_t height);
// Model space to framebuffer (x right, y down, normalised depth). No clipping:
// a w of 0 gives not-a-number, which the drawers treat as unusable. Inline:
// every drawn vertex passes through here.
inline Vec3 project(const Vec3& p, const Matrix4& combined, const Matrix4& viewport)
{
    const float* c = combined.m;
    const float cx = p.x * c[0] + p.y * c[4] + p.z * c[8] + 1.0f * c[12];
    const float cy = p.x * c[1] + p.y * c[5] + p.z * c[9] + 1.0f * c[13];
    const float cz = p.x * c[2] + p.y * c[6] + p.z * c[10] + 1.0f * c[14];
    const float cw = p.x * c[3] + p.y * c[7] + p.z * c[11] + 1.0f * c[15];
    const float nx = cx / cw;
    const float ny = cy / cw;
    const float nz = cz / cw;
    const float nw = cw / cw;
    const float* v = viewport.m;
    return Vec3{nx * v[0] + ny * v[4] + nz * v[8] + nw * v[12],
                nx * v[1] + ny * v[5] + nz * v[9] + nw * v[13],
                nx * v[2] + ny * v[6] + nz * v[10] + nw * v[14]};
}
// (a - b) wrapped into [-pi, pi).
float angleDifference(float a, float b);
// Floor-plane vector (length * cos(angle), 0, length * sin(angle)): a heading a
// points along (cos a, sin a) in (x, z).
Vec3 fromPolar(float length, float angle);
// General inverse through cofactors and the determinant.
Matrix4 inverse(const Matrix4& m);
// Where the ray through (x, y) of the picture ([-1, 1] each way) meets the
// floor plane y = 0, through the inverse of view x projection. Not-a-number
// where that ray gives none (a ray along the floor, a view that cannot be
// inverted).
Vec3 floorUnder(const Matrix4& view, const Matrix4& projection, float x, float y);
