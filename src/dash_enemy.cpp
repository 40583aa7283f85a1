// The enemy that aims, then charges in a straight line.
#include "dash_enemy.h"

#include "audio.h"
#include "float_math.h"
#include "particle.h"
#include "player.h"
#include "util.h"

namespace {

constexpr float SQRT2 = 1.4142135f;
constexpr float DASH_SPEED = 180.0f;
constexpr float AIM_SPEED = 75.0f;
constexpr std::uint32_t SLOW_AIM_FRAMES = 45;
constexpr std::uint32_t DASH_FRAMES = 90;
constexpr std::uint32_t DASH_COLOR = 0xfff0f040u;
constexpr std::uint32_t INNER_TURN_MS = 500;

}  // namespace

void DashEnemy::spawn(float x, float z, float heading, std::int32_t life, float, float size, std::int32_t point)
{
    spawnBody(x, z, heading, life, size);
    m_kind = C_KIND_DASH_ENEMY;
    m_point = point + 50;
    m_baseSize = size;
}

void DashEnemy::update(float dt)
{
    // Counted before the switch, so a state entered during one update sees 1 on the next.
    m_statCount += 1;
    const FieldVec dv{g_pPlayer->m_pos.x - m_pos.x, g_pPlayer->m_pos.z - m_pos.z};
    const float aim = floatAtan2(dv.z, dv.x);
    CHECK_NOT_NAN(dv.x) << "IS NOT NAN!";

    const std::int32_t old = m_stat;
    switch (m_stat) {
    case E_ST_APPEAR:
        updateGhost();
        break;
    case E_ST_REVIVE:
        m_size += (m_baseSize - m_size) * 0.05f;
        updateGhost();
        break;
    case E_ST_NORMAL:
        aimAndDash(aim);
        break;
    case E_ST_DASH:
        m_size += (m_dashSize - m_size) * 0.1f;
        // The 91st update of a dash ends it. The speed stays at 180 and is eased down by
        // aimAndDash.
        if (m_statCount > DASH_FRAMES) {
            m_stat = E_ST_NORMAL;
            m_color = 0xffffffffu;
            m_collidable = true;
        }
        emitDashTrail();
        break;
    case E_ST_FUTTOBI:
        updateFlying();
        break;
    case E_ST_DYING:
        updateDying(0.05f);
        break;
    default:
        break;
    }
    if (m_stat != old) {
        m_statCount = 0;
    }

    CHECK_NOT_NAN(m_pos.x) << "IS NOT NAN!";
    // Clamping comes before the move so that a blown-away body can end an update outside the
    // arena. updateFlying then finds it there next time and ends the flight; clamped after the
    // move, it would keep sliding along the edge.
    clampToField();
    move(dt);
    CHECK_NOT_NAN(m_pos.x) << "IS NOT NAN!";
}

void DashEnemy::aimAndDash(float aim)
{
    m_size += (m_baseSize - m_size) * 0.05f;
    // A slow turn at first, then a quick one.
    const float k = m_statCount < SLOW_AIM_FRAMES ? 0.01f : 0.09f;
    m_angle += angleDifference(aim, m_angle) * k;
    // Tested after this update's turn, and from the 46th update at the earliest, even if already
    // aimed.
    if (m_statCount > SLOW_AIM_FRAMES && std::fabs(angleDifference(aim, m_angle)) < 0.1f) {
        m_stat = E_ST_DASH;
        m_speed = DASH_SPEED;
        m_color = DASH_COLOR;
        m_collidable = true;
        // Measured from the current size, which may still be shrinking from the last dash.
        m_dashSize = m_size + 20.0f;
        playSound(SND_SUBERIE);
    } else {
        // Closes 3% of the gap per update: from rest 0 becomes 2.25, after a dash 180 becomes
        // 176.85.
        m_speed += (AIM_SPEED - m_speed) * 0.03f;
    }
}

void DashEnemy::emitDashTrail()
{
    const Vec3 o = fromPolar(m_size, m_angle);
    g_pParticleGroup->emit(1, Vec3{m_pos.x - o.x, m_size, m_pos.z - o.z}, m_angle + PI, PI, PI / 4.0f, PI, 300.0f,
                           70.0f, 50, 10, Vec3{0.0f, -100.0f, 0.0f}, Vec3{5.0f, 0.0f, 5.0f}, DASH_COLOR);
}

void DashEnemy::draw()
{
    if (!blinkShown()) {
        return;
    }
    Cube::draw();
    // The inner box turns once every 500 ms of real time, whatever the frame rate.
    const float turn = static_cast<float>(timeNow() % INNER_TURN_MS) * TWO_PI / static_cast<float>(INNER_TURN_MS);
    // Dividing the half edge by the root of 2 makes the inner corner radius equal m_size, so the
    // spinning corners reach the outer box's sides but never pass them.
    drawCubeModel(m_pos.x, m_pos.z, -turn, m_size / SQRT2, m_color);
}
