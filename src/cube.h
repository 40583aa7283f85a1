#pragma once

#include <cmath>
#include <cstdint>

#include <glog/logging.h>

// What a body is. Both enemy kinds carry C_KIND_ENEMY.
constexpr std::int32_t C_KIND_PLAYER = 1;
constexpr std::int32_t C_KIND_ENEMY = 0x10000000;
constexpr std::int32_t C_KIND_NORMAL_ENEMY = 0x10000001;
constexpr std::int32_t C_KIND_DASH_ENEMY = 0x10000002;

// Collision status: how a body takes part in the contact rules.
constexpr std::int32_t C_COL_ST_NONE = 0;     // no contact at all
constexpr std::int32_t C_COL_ST_NORMAL = 1;   // steering, chasing or aiming
constexpr std::int32_t C_COL_ST_ATTACK = 2;   // tackling or dashing
constexpr std::int32_t C_COL_ST_FUTTOBI = 3;  // blown away

// Half the arena's edge: the floor spans -300 .. 300 in x and z.
constexpr float FIELD_HALF = 300.0f;

// A point or displacement on the floor plane.
struct FieldVec {
    float x = 0.0f;
    float z = 0.0f;
};

// A fatal check that a value is a number, logged as "Check failed: !_isnan(v) "
// followed by the streamed message.
#define CHECK_NOT_NAN(value) LOG_IF(FATAL, std::isnan(value)) << "Check failed: !_isnan(" #value ") "

// Base of every box body: the player's and each enemy's.
class Cube {
public:
    virtual void init(std::int32_t kind, float x, float z, float speed, float angle, std::uint32_t color, float size,
                      std::int32_t point);
    virtual void update(float dt) = 0;
    // Called for each body of a touching pair; neither may be C_COL_ST_NONE.
    virtual void onCollide(Cube* pCube) = 0;
    virtual void draw();
    virtual std::int32_t collStat() const = 0;
    // Bodies are deleted through this class (the enemy list).
    virtual ~Cube() = default;

    // One integration step along the heading, then the collected push.
    void move(float dt);
    // Pushes this body (only) away from the other by half the overlap; one spark.
    void repel(const Cube& other);
    // Whether the square's axis-aligned bounds reach outside the arena.
    bool isOutOfField() const;
    void clampToField();

    std::int32_t m_kind = 0;
    FieldVec m_pos;
    float m_speed = 0.0f;
    float m_angle = 0.0f;
    std::uint32_t m_color = 0;
    float m_size = 0.0f;
    FieldVec m_force;
    std::int32_t m_stat = 0;
    std::int32_t m_life = 0;
    bool m_collidable = false;
    std::int32_t m_point = 0;
    std::uint32_t m_statCount = 0;
};

// Draws the unit box model at (x, 0, z), turned to angle and scaled by size,
// through the renderer's current view and projection.
void drawCubeModel(float x, float z, float angle, float size, std::uint32_t color);

// The corner test of isOverlap alone, for squares given by their corner radii.
bool cornersOverlap(float rA, float angleA, float rB, float angleB, const FieldVec& posA, const FieldVec& posB);

// A floor square's corner radius: its half edge times the square root of 2.
inline float cornerRadius(float size)
{
    constexpr float SQRT2 = 1.4142135f;
    return size * SQRT2;
}

// Whether two squares of corner radii rA and rB, their centres dx and dz apart,
// are near enough for their corners to be compared; false settles that they
// do not touch.
inline bool withinReach(float rA, float rB, float dx, float dz)
{
    const float reach = rA + rB;
    // Most pairs are far apart along one axis alone, which settles them without
    // the square root: sqrt(dx * dx) is exactly |dx| while dx * dx stays a
    // normal number, which a reach of at least 2^-60 ensures, so the distance is
    // at least |dx| and the test below would say the same.
    if (reach >= 0x1p-60f && (std::fabs(dx) > reach || std::fabs(dz) > reach)) {
        return false;
    }
    // Distant pairs cost one square root and no corners.
    return !(reach < std::sqrt(dx * dx + dz * dz));
}

// Whether two floor squares (half edge, heading, centre) touch: a corner of one
// lies inside or on the other. Inline because the game screen asks it for every
// pair of enemies every update, and most pairs are settled before the corners.
inline bool isOverlap(float sizeA, float angleA, float sizeB, float angleB, const FieldVec& posA,
                      const FieldVec& posB)
{
    const float rA = cornerRadius(sizeA);
    const float rB = cornerRadius(sizeB);
    return withinReach(rA, rB, posB.x - posA.x, posB.z - posA.z) &&
           cornersOverlap(rA, angleA, rB, angleB, posA, posB);
}
