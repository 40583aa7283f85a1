/*
 * Builds the matrices that carry points from the world to pixels, and the vector arithmetic
 * beneath them. lookAt, perspective and viewportMatrix make the successive stages; floorUnder runs
 * the first two backwards through inverse to turn a picture position into a point on the floor.
 * angleDifference and fromPolar handle headings on that floor. Nothing here keeps state, and
 * degenerate input raises no error: it comes out as infinities or not-a-number, which callers must
 * expect.
 */
#include "math.h"

#include <cmath>

#include "float_math.h"

Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 operator*(const Vec3& v, float k)
{
    return Vec3{v.x * k, v.y * k, v.z * k};
}

float dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    // Swapping the arguments flips the sign, so the order used in lookAt decides which way its
    // axes point.
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalize(const Vec3& v)
{
    const float length = std::sqrt(dot(v, v));
    // One reciprocal and three products round differently from three divisions. A zero vector
    // gives 0 times infinity, so every component becomes not-a-number.
    return v * (1.0f / length);
}

Matrix4::Matrix4() : m{} {}

Matrix4::Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                 float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
{
}

Matrix4::Matrix4(int k) : m{}
{
    const float d = static_cast<float>(k);
    // These are the indices row * 4 + col with row equal to col; the initialiser has already
    // zeroed the rest.
    m[0] = m[5] = m[10] = m[15] = d;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Goes into a separate matrix, so a product such as a * a never reads an entry already
            // overwritten.
            r.at(row, col) = a.at(row, 0) * b.at(0, col) + a.at(row, 1) * b.at(1, col) +
                             a.at(row, 2) * b.at(2, col) + a.at(row, 3) * b.at(3, col);
        }
    }
    return r;
}

bool operator==(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 16; ++i) {
        // Compares as floats, not bits: 0 equals -0, and a matrix holding not-a-number differs
        // even from itself.
        if (a.m[i] != b.m[i]) return false;
    }
    return true;
}

Matrix4 lookAt(const Vec3& eye, const Vec3& target)
{
    const Vec3 f = normalize(target - eye);
    const Vec3 up = normalize(Vec3{0.0f, 1.0f, 0.0f});
    // Looking straight up or down makes f parallel to up, the cross product zero and this axis
    // not-a-number.
    const Vec3 s = normalize(cross(f, up));
    // Needs no normalising, as s and f are already perpendicular unit vectors.
    const Vec3 u = cross(s, f);
    // The axes stand in columns because points are row vectors, and the last row moves the eye to
    // the origin. From (0, 0, 5) towards the origin, f is (0, 0, -1) and the target lands at z =
    // -5.
    return Matrix4(s.x, u.x, -f.x, 0.0f, s.y, u.y, -f.y, 0.0f, s.z, u.z, -f.z, 0.0f, -dot(s, eye),
                   -dot(u, eye), dot(f, eye), 1.0f);
}

Matrix4 perspective(float aspect)
{
    // tan(pi/8) of the float pi/8 (0.39269909262657166), correctly rounded:
    // 0.41421357. A constant, so no maths library can round it otherwise.
    const float t = 0x1.a8279ap-2f;
    const float left = -aspect * t;
    const float right = aspect * t;
    const float bottom = -t;
    const float top = t;
    Matrix4 r;
    r.at(0, 0) = 2.0f / (right - left);
    r.at(1, 1) = 2.0f / (top - bottom);
    // Frustum terms for near 1, far 1000.
    r.at(2, 2) = static_cast<float>(-1001.0 / 999.0);
    // Makes w the distance in front of the eye, -z. With the depth terms, z = -1 gives -1 / 1 = -1
    // and z = -1000 gives 1000 / 1000 = 1.
    r.at(2, 3) = -1.0f;
    r.at(3, 2) = static_cast<float>(-2000.0 / 999.0);
    return r;
}

Matrix4 viewportMatrix(std::uint32_t width, std::uint32_t height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The negative y scale turns the picture over: at 640 by 480, (-1, 1) maps to pixel (0, 0) and
    // (1, -1) to (640, 480).
    return Matrix4(w / 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, -h / 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, w / 2.0f,
                   h / 2.0f, 0.0f, 1.0f);
}

float angleDifference(float a, float b)
{
    constexpr float kPi = 3.1415927410125732f;
    constexpr float kTwoPi = 6.2831854820251465f;
    float x = a - b;
    // An infinite difference would never leave the loops below, since adding or subtracting a turn
    // does not change it.
    if (!std::isfinite(x)) return std::nanf("");
    // Past this size a step of 2 pi is lost in rounding and the loops below would
    // never end; reduce first. Smaller values take the stepwise path unchanged.
    if (std::fabs(x) > 1.0e6f) {
        x = static_cast<float>(std::remainder(static_cast<double>(x), static_cast<double>(kTwoPi)));
    }
    // One direction is enough: kTwoPi is exactly twice kPi, so the last step down lands at -kPi or
    // above. A difference of 6.0 becomes about -0.283, and exactly kPi becomes -kPi.
    if (x >= kPi) {
        while (x >= kPi)
            x = x - kTwoPi;
    } else {
        while (x < -kPi)
            x = x + kTwoPi;
    }
    return x;
}

Vec3 fromPolar(float length, float angle)
{
    float s, c;
    // Uses the game's own sine and cosine, so a heading gives the same bits on every build.
    floatSinCos(angle, s, c);
    return Vec3{length * c, 0.0f, length * s};
}

Vec3 floorUnder(const Matrix4& view, const Matrix4& projection, float x, float y)
{
    // The view is applied first, so the inverse leads from normalised coordinates straight back to
    // the world.
    const Matrix4 inv = inverse(view * projection);
    // Two points of the pick ray: on the near plane and behind it.
    const auto unproject = [&inv](float x, float y, float z) {
        float r[4];
        for (int j = 0; j < 4; ++j) {
            r[j] = x * inv.at(0, j) + y * inv.at(1, j) + z * inv.at(2, j) + inv.at(3, j);
        }
        // Dividing by the fourth component undoes the perspective.
        return Vec3{r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    };
    // Depth 0 lies about 2 units in front of the eye (2000 / 1001), depth -1 at the near distance
    // of 1, so n is the farther point.
    const Vec3 n = unproject(x, y, 0.0f);
    const Vec3 f = unproject(x, y, -1.0f);
    // Solves n.y - (n.y - f.y) * t = 0. With n.y = 8 and f.y = 9, t is -8, which carries the point
    // on past n to the floor. t is not clamped, so the whole line counts, not just the stretch
    // between the points.
    const float t = n.y / (n.y - f.y);
    return n - (n - f) * t;
}

Matrix4 inverse(const Matrix4& m)
{
    const float* a = m.m;
    float c[16];
    // c receives the cofactors already transposed: c[1], for instance, is the cofactor of a[4].
    // Scaling each entry in place by 1 / det is then all that remains.
    c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expansion along the first row.
    const float det = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
    // A determinant of zero is not caught: k becomes infinite and the result holds infinities or
    // not-a-number.
    const float k = 1.0f / det;
    Matrix4 r;
    for (int i = 0; i < 16; ++i) {
        r.m[i] = c[i] * k;
    }
    return r;
}
