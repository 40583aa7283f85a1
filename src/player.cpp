// The player's box: steering, tackles, blow-aways, the fall and the game-over save.
#include "player.h"

#include <algorithm>

#include "app_hud.h"
#include "audio.h"
#include "float_math.h"
#include "frame_step.h"
#include "particle.h"
#include "pick.h"
#include "renderer.h"
#include "window.h"

Player* g_pPlayer = nullptr;

namespace {

constexpr float NORMAL_SIZE = 10.0f;
// Steering speed is three times the cursor distance, so this cap takes over from a distance of
// about 23.3.
constexpr float STEER_SPEED_LIMIT = 70.0f;
constexpr float TACKLE_SPEED = 250.0f;
constexpr float FUTTOBI_SPEED = 200.0f;
constexpr std::int32_t TACKLE_MIN_POWER = 30;
// More than the power needed to start, so the cost is often cut off at zero: 50 drops to 0, while
// a full 120 leaves 40, enough for another tackle.
constexpr std::int32_t TACKLE_COST = 80;
constexpr std::int32_t HIT_POWER_BONUS = 15;
constexpr std::uint32_t MUTEKI_FRAMES = 180;
constexpr std::uint32_t FUTTOBI_FRAMES = 75;
// Invincibility ends when the count passes 180, so starting at 170 leaves 11 updates instead of
// 181.
constexpr std::uint32_t SHORT_MUTEKI_START = 170;
constexpr std::uint32_t FALL_FRAMES = 150;

constexpr std::uint32_t WHITE = 0xffffffffu;
constexpr std::uint32_t TACKLE_COLOR = 0xffff3040u;
constexpr std::uint32_t FUTTOBI_COLOR = 0xffa0a0a0u;

const char GHOST_CONTACT[] = "ゆうれい状態のときは当たり判定がないのでonCollideに来ないはず";

}  // namespace

// Must agree with m_collidable: the states that give C_COL_ST_NONE are those entered with it
// false, and onCollide aborts if it is reached in one of them.
std::int32_t Player::collStat() const
{
    switch (m_stat) {
    case P_ST_NORMAL:
        return C_COL_ST_NORMAL;
    case P_ST_TACKLE:
        return C_COL_ST_ATTACK;
    case P_ST_FUTTOBI:
    case P_ST_FUTTOBI_NOMUTEKI:
        return C_COL_ST_FUTTOBI;
    default:
        return C_COL_ST_NONE;
    }
}

// Leaves the tackle fields and m_gameOver alone. A tackle writes its own fields when it starts,
// and the callback has to survive from one game to the next.
void Player::reset()
{
    m_kind = C_KIND_PLAYER;
    m_pos = FieldVec{};
    m_speed = 0.0f;
    m_angle = 0.0f;
    m_color = WHITE;
    m_size = NORMAL_SIZE;
    m_point = 0;
    m_stat = P_ST_MUTEKI;
    m_statCount = 0;
    m_power = 0;
    m_life = 3;
    m_collidable = false;
}

std::uint32_t Player::tackleDuration() const
{
    if (m_power < TACKLE_MIN_POWER) {
        return 0;
    }
    // Each 5 power above the minimum adds a frame, with the fraction dropped: 30 gives 15, 31
    // still 15, and 120 gives 18 + 15 = 33.
    return static_cast<std::uint32_t>(static_cast<float>(m_power - TACKLE_MIN_POWER) * 0.2f + 15.0f);
}

void Player::addPower(std::int32_t delta)
{
    m_power = std::clamp(m_power + delta, 0, PLAYER_MAX_POWER);
}

void Player::update(float dt)
{
    // Counted before the state is examined, so the first update after a reset to 0 sees 1 and a
    // limit of N ends the state on update N + 1.
    m_statCount += 1;
    const FieldVec target = getMouseFieldPos();
    const float dx = target.x - m_pos.x;
    const float dz = target.z - m_pos.z;
    const float aim = floatAtan2(dz, dx);
    const float dist = std::sqrt(dx * dx + dz * dz);

    const std::int32_t old = m_stat;
    switch (m_stat) {
    case P_ST_MUTEKI:
        if (m_statCount > MUTEKI_FRAMES) {
            m_stat = P_ST_NORMAL;
            m_collidable = true;
        }
        // Also steers while invincible, so power builds up and a click can start a tackle, which
        // ends the invincibility early.
        steer(aim, dist);
        break;
    case P_ST_NORMAL:
        steer(aim, dist);
        break;
    case P_ST_TACKLE:
        // Closes a tenth of the remaining gap each update: from 10 toward 30 it goes to 12, then
        // 13.8.
        m_size += (m_tackleSize - m_size) * 0.1f;
        m_speed = TACKLE_SPEED;
        if (m_statCount > m_tackleFrames) {
            m_stat = P_ST_NORMAL;
            m_color = WHITE;
            m_collidable = true;
            // Tests the power left after the tackle was paid for, to signal that another is within
            // reach.
            if (tackleDuration() != 0) {
                playSound(SND_POWERFULL);
            }
        }
        emitTackleTrail();
        break;
    case P_ST_FUTTOBI:
    case P_ST_FUTTOBI_NOMUTEKI:
        m_speed = FUTTOBI_SPEED;
        if (m_statCount > FUTTOBI_FRAMES) {
            endBlowAway();
        }
        break;
    case P_ST_FALL:
    case P_ST_GAMEOVER:
        // Shrinks by 3% of the current size, so it nears zero without going negative; after the
        // fall about 1% is left.
        m_size -= m_size * 0.03f;
        // Testing for P_ST_FALL makes the callback run once, since P_ST_GAMEOVER shares this
        // branch for the shrinking.
        if (m_stat == P_ST_FALL && m_statCount > FALL_FRAMES) {
            // A failed save has logged itself; the game ends all the same.
            if (m_gameOver) {
                m_gameOver();
            }
            m_stat = P_ST_GAMEOVER;
            setMessage(GAME_OVER_MESSAGE);
        }
        break;
    default:
        break;
    }

    if (m_stat == P_ST_TACKLE) {
        g_pCamera->m_height = 550.0f;
        g_pCamera->m_distance = 350.0f;
    } else {
        g_pCamera->m_height = 600.0f;
        g_pCamera->m_distance = m_stat == P_ST_GAMEOVER ? 1200.0f : 400.0f;
    }
    // Entering P_ST_MUTEKI keeps the count set by the blow-away's end.
    if (m_stat != old && m_stat != P_ST_MUTEKI) {
        m_statCount = 0;
    }

    // Runs after the state switch so that the speed and angle chosen above apply in this update,
    // and before the camera target so that the camera follows the new position.
    move(dt);

    if (m_stat == P_ST_GAMEOVER) {
        g_pCamera->m_target = Vec3{m_pos.x, 0.0f, m_pos.z};
    } else {
        // Look a little ahead toward the cursor, never past the arena.
        const float ax = m_pos.x + 0.05f * dist * floatCos(aim);
        const float az = m_pos.z + 0.05f * dist * floatSin(aim);
        g_pCamera->m_target = Vec3{std::clamp(ax, -FIELD_HALF, FIELD_HALF), 0.0f, std::clamp(az, -FIELD_HALF, FIELD_HALF)};
    }
}

void Player::steer(float aim, float dist)
{
    m_size += (NORMAL_SIZE - m_size) * 0.01f;
    m_angle = aim;
    m_speed = std::min(3.0f * dist, STEER_SPEED_LIMIT);
    const std::int32_t before = m_power;
    m_power = std::min(m_power + 1, PLAYER_MAX_POWER);
    // Power grows by one per update, so the sound plays on the step from 30 to 31, the first value
    // at which the click below is accepted.
    if (m_power == TACKLE_MIN_POWER + 1 && before != m_power) {
        playSound(SND_POWERFULL);
    }
    if (m_power > TACKLE_MIN_POWER && g_pMouse->m_clicked) {
        // Straight toward where the cursor is now.
        m_speed = TACKLE_SPEED;
        m_stat = P_ST_TACKLE;
        m_color = TACKLE_COLOR;
        m_collidable = true;
        m_tackleSize = m_size + 20.0f;
        // Taken before the cost is paid: 120 power gives 33 frames, but the 40 left afterwards
        // would give only 17.
        m_tackleFrames = tackleDuration();
        addPower(-TACKLE_COST);
        playSound(SND_SUBERI);
    }
}

void Player::endBlowAway()
{
    // onCollide has already taken the life, so the last hit still plays its full blow-away before
    // the fall begins.
    if (m_life <= 0) {
        playSound(SND_FALL);
        m_stat = P_ST_FALL;
        g_pCamera->m_orbitAngle = ORBIT_START;
        g_pCamera->m_orbit = true;
        m_collidable = false;
        return;
    }
    if (m_stat == P_ST_FUTTOBI) {
        m_statCount = 0;  // a full invincibility
    } else {
        CHECK(m_stat == P_ST_FUTTOBI_NOMUTEKI);
        m_statCount = SHORT_MUTEKI_START;  // only the last few frames of it
    }
    m_collidable = false;
    m_stat = P_ST_MUTEKI;
    m_color = WHITE;
}

void Player::emitTackleTrail()
{
    const Vec3 o = fromPolar(m_size, m_angle);
    g_pParticleGroup->emit(5, Vec3{m_pos.x - o.x, m_size, m_pos.z - o.z}, m_angle + PI, PI, PI / 4.0f, PI, 300.0f,
                           70.0f, 50, 10, Vec3{0.0f, -100.0f, 0.0f}, Vec3{5.0f, 0.0f, 5.0f}, 0xfff89880u);
}

// Decides only what happens to the player. A tackle that meets a normal box changes nothing here,
// and contacts while blown away are ignored.
void Player::onCollide(Cube* pCube)
{
    CHECK(pCube->collStat() != C_COL_ST_NONE) << GHOST_CONTACT;
    CHECK(collStat() != C_COL_ST_NONE) << GHOST_CONTACT;
    // Measured from the other box to the player, so the angle points away from it: player at x =
    // 10 and box at x = 4 give dx = 6, a push toward +x.
    const float dx = m_pos.x - pCube->m_pos.x;
    const float dz = m_pos.z - pCube->m_pos.z;
    const float away = floatAtan2(dz, dx);
    const std::int32_t other = pCube->collStat();

    switch (collStat()) {
    case C_COL_ST_NORMAL:
        if (other == C_COL_ST_NORMAL || other == C_COL_ST_ATTACK) {
            playSound(SND_HIT1);
            g_pParticleGroup->emit(1000, Vec3{m_pos.x, 0.0f, m_pos.z}, 0.0f, TWO_PI, 0.0f, 0.2f, 500.0f, 1000.0f, 100,
                                   20, Vec3{}, Vec3{}, 0xffa00000u);
            m_angle = away;
            m_life -= 1;
            m_stat = P_ST_FUTTOBI;
            m_color = FUTTOBI_COLOR;
            // Reset by hand because update only notices state changes made within its own call.
            m_statCount = 0;
            m_collidable = true;
            addPower(HIT_POWER_BONUS);
        }
        break;
    case C_COL_ST_ATTACK:
        // Two attacks clash: no life lost, only a short slide.
        if (other == C_COL_ST_ATTACK) {
            repel(*pCube);
            m_angle = away;
            // The count is not reset, so the slide uses up what the tackle left: a clash at count
            // 20 ends after 56 more updates instead of 76.
            m_stat = P_ST_FUTTOBI_NOMUTEKI;
            playSound(SND_KAKI);
        }
        break;
    default:
        break;
    }
}

void Player::draw()
{
    // Invincible: hidden on 4 frames of every 16.
    if (m_stat != P_ST_MUTEKI || (m_statCount & 12u) != 0) {
        Cube::draw();
    }
    if (m_stat != P_ST_MUTEKI && m_stat != P_ST_NORMAL && m_stat != P_ST_TACKLE) {
        return;
    }
    // The reach line: how far a tackle would carry now.
    const std::uint32_t frames =
        m_stat == P_ST_TACKLE ? m_tackleFrames - m_statCount : std::max(tackleDuration(), 15u);
    // Frames times speed times the time step gives distance. While tackling, the frames shrink to
    // 0 and cannot wrap, because update leaves the state once the count passes m_tackleFrames;
    // otherwise at least 15 are shown, even without enough power.
    const float length = static_cast<float>(frames) * TACKLE_SPEED * FRAME_STEP;
    const Vec3 from{m_pos.x, 0.0f, m_pos.z};
    const Vec3 to{m_pos.x + length * floatCos(m_angle), 0.0f, m_pos.z + length * floatSin(m_angle)};
    const std::uint32_t color = tackleDuration() != 0 ? 0xfff0f0f0u : 0xff404040u;
    // The end points are already in world coordinates, so the world matrix is replaced and
    // combined again before m_combined is read.
    g_pRenderer->setWorld(Matrix4(1));
    g_pRenderer->combine();
    drawSegment(g_pRenderer->m_dib, g_pRenderer->m_combined, g_pRenderer->m_viewport, from, to, color,
                g_pRenderer->m_shake);
}
