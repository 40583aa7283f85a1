// The box body shared by the player and the enemies, and the square contact test.
#include "cube.h"

#include <cstdint>
#include <cstring>

#include "float_math.h"
#include "particle.h"
#include "renderer.h"

namespace {

constexpr float SQRT2 = 1.4142135f;

// A box 2 wide and deep and 2 tall standing on the floor, and its twelve edges.
const Vec3 BOX_VERTICES[8] = {
    {-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, -1.0f}, {-1.0f, 2.0f, -1.0f},
    {-1.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 1.0f},  {1.0f, 2.0f, 1.0f},  {-1.0f, 2.0f, 1.0f},
};
const std::int32_t BOX_INDICES[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};

// sin and cos of an angle, remembered by its bits: a box's heading is asked
// for by its move and its drawing, and in the contact passes the corners of
// each enemy once per neighbour, at the same few angles. The same floats as
// floatSinCos's, since they are its.
void sinCosOf(float angle, float& s, float& c)
{
    struct Entry {
        std::uint32_t bits;
        bool set;
        float s;
        float c;
    };
    static thread_local Entry table[1024];
    std::uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    Entry& e = table[(bits * 2654435761u) >> 22];
    if (!e.set || e.bits != bits) {
        floatSinCos(angle, e.s, e.c);
        e.bits = bits;
        e.set = true;
    }
    s = e.s;
    c = e.c;
}

}  // namespace

void drawCubeModel(float x, float z, float angle, float size, std::uint32_t color)
{
    // Turn the model's +x onto the heading, scale, then stand it at (x, 0, z).
    float s, c;
    sinCosOf(angle, s, c);
    const Matrix4 world(size * c, 0.0f, size * s, 0.0f,  //
                        0.0f, size, 0.0f, 0.0f,          //
                        -size * s, 0.0f, size * c, 0.0f, //
                        x, 0.0f, z, 1.0f);
    g_pRenderer->setWorld(world);
    g_pRenderer->combine();
    drawBox(g_pRenderer->m_dib, g_pRenderer->m_combined, g_pRenderer->m_viewport, BOX_VERTICES, BOX_INDICES, color,
            g_pRenderer->m_shake);
}

void Cube::init(std::int32_t kind, float x, float z, float speed, float angle, std::uint32_t color, float size,
                std::int32_t point)
{
    m_kind = kind;
    m_pos = FieldVec{x, z};
    m_speed = speed;
    m_angle = angle;
    m_color = color;
    m_size = size;
    m_point = point;
}

void Cube::draw()
{
    drawCubeModel(m_pos.x, m_pos.z, m_angle, m_size, m_color);
}

void Cube::move(float dt)
{
    CHECK_NOT_NAN(m_force.x) << "IS NOT NAN!";
    CHECK_NOT_NAN(m_angle) << "IS NOT NAN!";
    CHECK_NOT_NAN(dt) << "IS NOT NAN!";
    float s, c;
    sinCosOf(m_angle, s, c);
    m_pos.x += dt * (m_speed * c);
    m_pos.z += dt * (m_speed * s);
    m_pos.x += m_force.x;
    m_pos.z += m_force.z;
    m_force = FieldVec{};
    CHECK_NOT_NAN(m_pos.x) << "IS NOT NAN!";
}

void Cube::repel(const Cube& other)
{
    const float dx = other.m_pos.x - m_pos.x;
    const float dz = other.m_pos.z - m_pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // The sum of the two corner radii: the contact test reports d <= r only.
    const float r = (m_size + other.m_size) * SQRT2;
    const float k = (r - d) / r;
    m_force.x -= k * (0.5f * dx);
    m_force.z -= k * (0.5f * dz);
    g_pParticleGroup->emit(1, Vec3{m_pos.x, 0.0f, m_pos.z}, 0.0f, TWO_PI, PI / 2.0f, PI / 4.0f, 1000.0f, 1000.0f, 60,
                           0, Vec3{0.0f, -1500.0f, 0.0f}, Vec3{5.0f, 0.0f, 5.0f}, 0xffff0000u);
}

bool Cube::isOutOfField() const
{
    return m_pos.x - m_size < -FIELD_HALF || m_pos.x + m_size > FIELD_HALF || m_pos.z - m_size < -FIELD_HALF ||
           m_pos.z + m_size > FIELD_HALF;
}

void Cube::clampToField()
{
    const float lo = m_size - FIELD_HALF;
    const float hi = FIELD_HALF - m_size;
    if (m_pos.x < lo) {
        m_pos.x = lo;
    } else if (m_pos.x > hi) {
        m_pos.x = hi;
    }
    if (m_pos.z < lo) {
        m_pos.z = lo;
    } else if (m_pos.z > hi) {
        m_pos.z = hi;
    }
}

namespace {

// Corners at 45, 135, 225 and 315 degrees from the heading, counter-clockwise.
void squareCorners(float radius, float angle, const FieldVec& pos, FieldVec (&corners)[4])
{
    for (int i = 0; i < 4; ++i) {
        const float theta = (0.5f * static_cast<float>(i) + 0.25f) * PI + angle;
        float s, c;
        sinCosOf(theta, s, c);
        corners[i] = FieldVec{pos.x + radius * c, pos.z + radius * s};
    }
}

// Inside or on the edge of the counter-clockwise square.
bool cornerInside(const FieldVec& p, const FieldVec (&square)[4])
{
    for (int k = 0; k < 4; ++k) {
        const FieldVec& a = square[k];
        const FieldVec& b = square[(k + 1) % 4];
        if ((p.z - a.z) * (b.x - a.x) - (p.x - a.x) * (b.z - a.z) < 0.0f) {
            return false;
        }
    }
    return true;
}

bool anyCornerInside(const FieldVec (&corners)[4], const FieldVec (&square)[4])
{
    for (const FieldVec& p : corners) {
        if (cornerInside(p, square)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool cornersOverlap(float rA, float angleA, float rB, float angleB, const FieldVec& posA, const FieldVec& posB)
{
    FieldVec cornersA[4];
    FieldVec cornersB[4];
    squareCorners(rA, angleA, posA, cornersA);
    squareCorners(rB, angleB, posB, cornersB);
    return anyCornerInside(cornersB, cornersA) || anyCornerInside(cornersA, cornersB);
}
