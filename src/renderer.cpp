#include "renderer.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "dib_section.h"
#include "float_math.h"
#include "util.h"

Renderer* g_pRenderer = nullptr;
Camera* g_pCamera = nullptr;

void Renderer::combine()
{
    m_combined = m_world * m_view * m_projection;
}

void Camera::update()
{
    Vec3 goal;
    if (m_orbit) {
        m_orbitAngle = angleDifference(m_orbitAngle, -0.011f);
        goal = Vec3{m_target.x + floatCos(m_orbitAngle) * m_distance, m_target.y + m_height,
                    m_target.z + floatSin(m_orbitAngle) * m_distance};
    } else {
        goal = Vec3{m_target.x + 0.0f, m_target.y + m_height, m_target.z - m_distance};
    }
    // 8 % of the remaining way per update: the lag is part of the feel.
    m_eye.x = m_eye.x + (goal.x - m_eye.x) * 0.08f;
    m_eye.y = m_eye.y + (goal.y - m_eye.y) * 0.08f;
    m_eye.z = m_eye.z + (goal.z - m_eye.z) * 0.08f;
}

namespace {

// 0 .. 32767, the C runtime's rand().
int randomNumber()
{
    return crtRand();
}

// Truncation toward zero, saturating: far off-screen vertices must not overflow.
std::int32_t toPixel(float v)
{
    if (std::isnan(v)) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Vertices near the eye plane blow up; they and not-a-number are rejected.
bool isUsable(float depth)
{
    return depth >= -100.0f && depth <= 100.0f;
}

Vec3 projectedVertex(const Vec3& p, const Matrix4& combined, const Matrix4& viewport, float amplitude)
{
    const Vec3 s = project(p, combined, viewport);
    const Vec3 j = jitter(amplitude);
    return Vec3{s.x + j.x, s.y + j.y, s.z + 0.0f};
}

void drawEdge(DIBSection* dib, const Vec3& a, const Vec3& b, std::uint32_t colour)
{
    if (isUsable(a.z) && isUsable(b.z)) {
        drawLine(dib, toPixel(a.x), toPixel(a.y), toPixel(b.x), toPixel(b.y), colour);
    }
}

// Reused between meshes so steady-state drawing does not allocate.
std::vector<Vec3>& meshVertices(std::size_t count)
{
    static std::vector<Vec3> vertices;
    if (vertices.size() < count) vertices.resize(count);
    return vertices;
}

// Draws the segments when every vertex is usable and on the picture, after
// marking their bounds drawn; false, having drawn nothing, otherwise.
bool drawnOnPicture(DIBSection* dib, const Vec3* s, std::uint32_t count, const void* pairs,
                    std::uint32_t pairCount, std::uint32_t colour)
{
    static std::vector<PicturePoint> points;
    if (points.size() < count) points.resize(count);
    const auto width = static_cast<std::int32_t>(dib->m_width);
    const auto height = static_cast<std::int32_t>(dib->m_height);
    std::int32_t left = width;
    std::int32_t right = -1;
    std::int32_t top = height;
    std::int32_t bottom = -1;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (!isUsable(s[k].z)) return false;
        const std::int32_t x = toPixel(s[k].x);
        const std::int32_t y = toPixel(s[k].y);
        if (x < 0 || x >= width || y < 0 || y >= height) return false;
        points[k] = PicturePoint{x, y};
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    if (count == 0) return true;
    dib->markDrawn(left, right, top, bottom);
    drawLinesOnPicture(dib, points.data(), count, pairs, pairCount, colour);
    return true;
}

}  // namespace

namespace {

// The direction of each of the 32768 angles rand() can give, worked out once
// the way jitter always has: the angle in double rounded to float, then its
// cosine and sine in float. Every drawn vertex then costs two table reads
// instead of a division in double and a sine and cosine.
struct JitterDirections {
    static constexpr int COUNT = 32768;
    // A direction's cosine and sine side by side: one cache line per vertex.
    struct Direction {
        float cosine;
        float sine;
    };
    JitterDirections()
    {
        for (int r = 0; r < COUNT; ++r) {
            const float angle = static_cast<float>(r * 6.2831854820251465 / 32767);
            floatSinCos(angle, directions[r].sine, directions[r].cosine);
        }
    }
    Direction directions[COUNT];
};

const JitterDirections& jitterDirections()
{
    static const JitterDirections directions;
    return directions;
}

}  // namespace

namespace {

// Steps of the generator taken at once: state * multiplier + increment.
struct CrtJump {
    unsigned multiplier;
    unsigned increment;
};

constexpr CrtJump crtJump(unsigned steps)
{
    CrtJump jump{1u, 0u};
    for (unsigned i = 0; i < steps; ++i) {
        jump.multiplier *= CRT_MULTIPLIER;
        jump.increment = jump.increment * CRT_MULTIPLIER + CRT_INCREMENT;
    }
    return jump;
}

// Vertices come one after the other, two draws each, at random places in a
// table far larger than what of it a frame finds in the cache: the direction
// a few vertices on is fetched while this one is worked out.
constexpr unsigned LOOKAHEAD = 4;
constexpr CrtJump AHEAD = crtJump(2 * LOOKAHEAD - 1);

}  // namespace

Vec3 jitter(float amplitude)
{
    const int angle = randomNumber();
    const float radius = static_cast<float>(randomNumber()) * amplitude / 32767.0f;
    const JitterDirections::Direction* directions = jitterDirections().directions;
    const unsigned ahead = crtState() * AHEAD.multiplier + AHEAD.increment;
    __builtin_prefetch(&directions[(ahead >> 16) & 0x7fffu]);
    const JitterDirections::Direction& d = directions[angle];
    return Vec3{d.cosine * radius, d.sine * radius, 0.0f};
}

void drawSegment(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const Vec3& p0,
                 const Vec3& p1, std::uint32_t colour, float amplitude)
{
    const Vec3 s0 = projectedVertex(p0, combined, viewport, amplitude);
    const Vec3 s1 = projectedVertex(p1, combined, viewport, amplitude);
    drawEdge(dib, s0, s1, colour);
}

void drawBox(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const Vec3 corners[8],
             const std::int32_t indices[24], std::uint32_t colour, float amplitude)
{
    // One offset per corner, shared by its three edges, so the box stays closed.
    Vec3 s[8];
    for (int k = 0; k < 8; ++k)
        s[k] = projectedVertex(corners[k], combined, viewport, amplitude);
    // An index below 0 reads as one past the corners there, so it is skipped too.
    if (drawnOnPicture(dib, s, 8, indices, 12, colour)) {
        return;
    }
    for (int i = 0; i < 24; i += 2) {
        const std::int32_t a = indices[i];
        const std::int32_t b = indices[i + 1];
        if (a < 0 || a >= 8 || b < 0 || b >= 8) continue;
        drawEdge(dib, s[a], s[b], colour);
    }
}

void drawMesh(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const MeshRecord* mesh,
              std::uint32_t colour, float amplitude)
{
    const auto* base = reinterpret_cast<const unsigned char*>(mesh);
    MeshRecord header;
    std::memcpy(&header, base, sizeof(header));

    std::vector<Vec3>& s = meshVertices(header.vertexCount);
    const unsigned char* p = base + header.vertexOffset;
    for (std::uint32_t k = 0; k < header.vertexCount; ++k) {
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (header.vertexFormat == 1) {
            std::memcpy(v, p, 2 * sizeof(float));
            p += 8;
        } else if (header.vertexFormat == 2) {
            std::memcpy(v, p, 3 * sizeof(float));
            p += 12;
        } else {
            LOG(FATAL) << "not supported type " << header.vertexFormat;
        }
        s[k] = projectedVertex(Vec3{v[0], v[1], v[2]}, combined, viewport, amplitude);
    }

    const unsigned char* idx = base + header.indexOffset;
    // A mesh wholly on the picture (a glyph, most often) is marked drawn once,
    // by its bounds, and its segments go without the clipping test.
    if (drawnOnPicture(dib, s.data(), header.vertexCount, idx, header.indexCount / 2, colour)) {
        return;
    }
    // A trailing unpaired index and indices past the vertices would read outside the
    // record; such segments are skipped.
    for (std::uint32_t i = 0; i + 1 < header.indexCount; i += 2) {
        std::uint32_t pair[2];
        std::memcpy(pair, idx + i * sizeof(std::uint32_t), sizeof(pair));
        if (pair[0] >= header.vertexCount || pair[1] >= header.vertexCount) continue;
        drawEdge(dib, s[pair[0]], s[pair[1]], colour);
    }
}

void drawPoint(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const Vec3& point,
               std::uint32_t colour, float amplitude, std::uint32_t size)
{
    const Vec3 s = projectedVertex(point, combined, viewport, amplitude);
    if (!isUsable(s.z) || size == 0) return;
    const float half = static_cast<float>(size / 2);
    std::uint32_t left = dib->m_width;
    std::uint32_t right = 0;
    std::uint32_t top = dib->m_height;
    std::uint32_t bottom = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const auto x = static_cast<std::uint32_t>(toPixel(static_cast<float>(i) + s.x - half));
        if (x >= dib->m_width) continue;
        for (std::uint32_t j = 0; j < size; ++j) {
            const auto y = static_cast<std::uint32_t>(toPixel(static_cast<float>(j) + s.y - half));
            // Tested here, so written without setPixel's check again.
            if (y < dib->m_height) {
                dib->m_pixels[x + y * dib->m_width] = colour;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (left <= right && top <= bottom) {
        dib->markDrawn(static_cast<std::int32_t>(left), static_cast<std::int32_t>(right),
                       static_cast<std::int32_t>(top), static_cast<std::int32_t>(bottom));
    }
}
