// The bot and the random-input player of the headless driver.
#include "input_players.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dib_section.h"
#include "enemy.h"
#include "float_math.h"
#include "frame_step.h"
#include "math.h"
#include "player.h"
#include "renderer.h"
#include "window.h"

namespace {

constexpr float TACKLE_SPEED = 250.0f;  // the player's, per second
constexpr std::int32_t TACKLE_MIN_POWER = 30;
constexpr float FULL_TACKLE_FRAMES = 33.0f;  // how long a tackle at full power lasts
constexpr float INNER_EDGE = 270.0f;         // where the bot stops short of a wall

float distance(const FieldVec& a, const FieldVec& b)
{
    return floatHypot(a.x - b.x, a.z - b.z);
}

FieldVec towards(const FieldVec& from, const FieldVec& to, float length)
{
    const float d = distance(from, to);
    if (d < 0.001f) {
        return from;
    }
    return FieldVec{from.x + (to.x - from.x) * length / d, from.z + (to.z - from.z) * length / d};
}

// Plays to live: closes in on the nearest enemy it can knock, tackles it once
// the tackle's reach covers the distance (leading a moving target), steers
// around the enemies whose touch costs a life, backs away while its power is
// too low to tackle and sidesteps dashes. Its skill is drawn per game, and it
// tires: after a drawn number of updates it stops tackling and walks into the
// enemies, so every game ends.
class Bot : public InputPlayer {
public:
    explicit Bot(std::uint64_t seed) : m_random(seed)
    {
        m_aimNoise = m_random.range(0.0f, 0.2f);
        m_reachShare = m_random.range(0.6f, 0.95f);
        m_tiredAfter = 20000 + m_random.below(40000);
    }

    void act(Screen screen, std::uint64_t passOnScreen, Input& input) override
    {
        if (passOnScreen == 0) {
            m_wait = 1 + m_random.below(90);
            m_overAt = 0;
        }
        if (screen != Screen::GAME) {
            // Reads the page a while, then clicks on.
            if (passOnScreen >= m_wait) {
                input.presses = 1;
            }
            return;
        }
        play(passOnScreen, input);
    }

private:
    void play(std::uint64_t update, Input& input)
    {
        const Player& p = *g_pPlayer;
        if (p.m_stat == P_ST_FALL || p.m_stat == P_ST_GAMEOVER) {
            if (p.m_stat == P_ST_GAMEOVER) {
                if (m_overAt == 0) {
                    m_overAt = update;
                }
                if (update - m_overAt >= m_wait) {
                    input.presses = 1;
                }
            }
            return;
        }
        if (p.m_stat == P_ST_TACKLE) {
            return;  // a tackle runs straight on whatever the cursor does
        }

        const Enemy* target = nullptr;  // the nearest enemy a tackle knocks away
        const Enemy* threat = nullptr;  // the nearest enemy whose touch costs a life
        float targetGap = std::numeric_limits<float>::max();
        float threatGap = std::numeric_limits<float>::max();
        for (const Enemy* e : g_enemyList) {
            const float gap = distance(p.m_pos, e->m_pos) - e->m_size;
            if (e->m_stat == E_ST_NORMAL && gap < targetGap) {
                target = e;
                targetGap = gap;
            }
            if ((e->m_stat == E_ST_NORMAL || e->m_stat == E_ST_DASH) && gap < threatGap) {
                threat = e;
                threatGap = gap;
            }
        }

        const bool tired = update > m_tiredAfter;
        if (tired) {
            if (threat) {
                cursorOver(threat->m_pos.x, threat->m_pos.z, input);
            }
            return;
        }

        const bool ready =
            (p.m_stat == P_ST_NORMAL || p.m_stat == P_ST_MUTEKI) && p.m_power > TACKLE_MIN_POWER;

        // A dash on its way in: step out of its line. Only when it is about to
        // hit, meet it with a tackle: a clash costs no life.
        const Enemy* dasher = nullptr;
        float dasherGap = 220.0f;
        for (const Enemy* e : g_enemyList) {
            const float gap = distance(p.m_pos, e->m_pos) - e->m_size - p.m_size;
            const float toPlayer = floatAtan2(p.m_pos.z - e->m_pos.z, p.m_pos.x - e->m_pos.x);
            if (e->m_stat == E_ST_DASH && gap < dasherGap &&
                std::fabs(angleDifference(toPlayer, e->m_angle)) < 0.6f) {
                dasher = e;
                dasherGap = gap;
            }
        }
        if (dasher && ready && dasherGap < 25.0f) {
            cursorOver(dasher->m_pos.x, dasher->m_pos.z, input);
            input.presses = 1;
            return;
        }
        if (dasher) {
            const float hx = floatCos(dasher->m_angle);
            const float hz = floatSin(dasher->m_angle);
            const float side = hx * (p.m_pos.z - dasher->m_pos.z) - hz * (p.m_pos.x - dasher->m_pos.x) >= 0.0f
                                   ? 1.0f
                                   : -1.0f;
            FieldVec goal{p.m_pos.x - hz * side * 80.0f, p.m_pos.z + hx * side * 80.0f};
            if (std::fabs(goal.x) > INNER_EDGE || std::fabs(goal.z) > INNER_EDGE) {
                goal = FieldVec{p.m_pos.x + hz * side * 80.0f, p.m_pos.z - hx * side * 80.0f};
            }
            cursorOver(goal.x, goal.z, input);
            return;
        }
        const float fullReach = FULL_TACKLE_FRAMES * TACKLE_SPEED * FRAME_STEP * m_reachShare;
        if (target && ready) {
            const float reach =
                static_cast<float>(p.tackleDuration()) * TACKLE_SPEED * FRAME_STEP * m_reachShare + 20.0f;
            if (targetGap < reach) {
                // Where the target will be when the tackle gets there.
                const float t = (targetGap + target->m_size) / TACKLE_SPEED;
                const float lx = target->m_pos.x + floatCos(target->m_angle) * target->m_speed * t;
                const float lz = target->m_pos.z + floatSin(target->m_angle) * target->m_speed * t;
                const float aim = floatAtan2(lz - p.m_pos.z, lx - p.m_pos.x) +
                                  (static_cast<float>(m_random.fraction()) - 0.5f) * 2.0f * m_aimNoise;
                cursorOver(p.m_pos.x + 100.0f * floatCos(aim), p.m_pos.z + 100.0f * floatSin(aim), input);
                input.presses = 1;
                return;
            }
        }

        FieldVec goal = FieldVec{};
        if (threat && threatGap < 60.0f && !ready) {
            // Back off, and away from the walls, until the power is back.
            const FieldVec away = towards(threat->m_pos, p.m_pos, threatGap + 160.0f);
            goal = towards(away, FieldVec{}, floatHypot(away.x, away.z) / 3.0f);
        } else if (target && (ready || target->m_kind != C_KIND_DASH_ENEMY)) {
            // Stand off at about a full tackle's reach and let the power build.
            goal = towards(target->m_pos, p.m_pos, std::max(fullReach, 50.0f));
        }
        goal.x = std::clamp(goal.x, -INNER_EDGE, INNER_EDGE);
        goal.z = std::clamp(goal.z, -INNER_EDGE, INNER_EDGE);
        steerAround(p, goal, ready, input);
    }

    // Heads for the goal while every enemy that could hit the player, or soon
    // will, pushes the heading away from itself.
    static void steerAround(const Player& p, const FieldVec& goal, bool ready, Input& input)
    {
        const float gx = goal.x - p.m_pos.x;
        const float gz = goal.z - p.m_pos.z;
        const float goalDistance = floatHypot(gx, gz);
        float dx = goalDistance > 1.0f ? gx / goalDistance : 0.0f;
        float dz = goalDistance > 1.0f ? gz / goalDistance : 0.0f;
        bool pushed = false;
        for (const Enemy* e : g_enemyList) {
            const bool dangerous =
                e->m_stat == E_ST_NORMAL || e->m_stat == E_ST_DASH ||
                ((e->m_stat == E_ST_APPEAR || e->m_stat == E_ST_REVIVE) && e->m_statCount > 30);
            if (!dangerous) {
                continue;
            }
            const float ex = p.m_pos.x - e->m_pos.x;
            const float ez = p.m_pos.z - e->m_pos.z;
            const float d = floatHypot(ex, ez);
            const float gap = d - e->m_size - p.m_size;
            const bool dashKind = e->m_kind == C_KIND_DASH_ENEMY;
            const float range = e->m_stat == E_ST_DASH ? 160.0f : dashKind && !ready ? 200.0f : 90.0f;
            if (gap < range && d > 0.001f) {
                const float k = 3.0f * (1.0f - std::max(gap, 0.0f) / range);
                dx += ex / d * k * k;
                dz += ez / d * k * k;
                pushed = true;
            }
        }
        // The walls push too.
        const float wall = 240.0f;
        if (std::fabs(p.m_pos.x) > wall)
            dx -= std::copysign((std::fabs(p.m_pos.x) - wall) / 30.0f, p.m_pos.x);
        if (std::fabs(p.m_pos.z) > wall)
            dz -= std::copysign((std::fabs(p.m_pos.z) - wall) / 30.0f, p.m_pos.z);
        const float length = floatHypot(dx, dz);
        if (length < 0.001f) {
            cursorOver(p.m_pos.x, p.m_pos.z, input);
            return;
        }
        // Full speed when pushed, easing in on a quiet goal.
        const float step = pushed ? 60.0f : std::min(goalDistance, 60.0f);
        cursorOver(p.m_pos.x + dx / length * step, p.m_pos.z + dz / length * step, input);
    }

    SoakRandom m_random;
    float m_aimNoise = 0.0f;    // radians either way
    float m_reachShare = 1.0f;  // of a tackle's reach the bot trusts
    std::uint64_t m_tiredAfter = 0;
    std::uint32_t m_wait = 1;
    std::uint64_t m_overAt = 0;
};

// Moves the cursor in a jittery walk with the odd jump, anywhere over the
// client area and a little beyond it, presses at random (now and then several
// times before an update), leaves the window for a while and resizes it.
class RandomPlayer : public InputPlayer {
public:
    explicit RandomPlayer(std::uint64_t seed) : m_random(seed) {}

    void act(Screen, std::uint64_t, Input& input) override
    {
        if (m_random.chance(0.0005)) {
            resize(input);
        }
        if (m_inactive > 0) {
            m_inactive -= 1;
            input.active = m_inactive == 0;
        } else if (m_random.chance(0.002)) {
            m_inactive = 1 + m_random.below(60);
            input.active = false;
        }

        const float w = static_cast<float>(input.clientWidth);
        const float h = static_cast<float>(input.clientHeight);
        if (m_random.chance(0.01)) {
            input.cursorX = m_random.range(-64.0f, w + 64.0f);
            input.cursorY = m_random.range(-64.0f, h + 64.0f);
        } else {
            m_vx = std::clamp(m_vx + m_random.range(-2.0f, 2.0f), -12.0f, 12.0f);
            m_vy = std::clamp(m_vy + m_random.range(-2.0f, 2.0f), -12.0f, 12.0f);
            input.cursorX = std::clamp(input.cursorX + m_vx, -64.0f, w + 64.0f);
            input.cursorY = std::clamp(input.cursorY + m_vy, -64.0f, h + 64.0f);
        }
        if (m_random.chance(0.03)) {
            input.presses = 1 + static_cast<std::int32_t>(m_random.below(3));
        }
    }

private:
    void resize(Input& input)
    {
        // Windowed, full screen on a few monitors, a narrow one, minimised.
        static const std::int32_t sizes[][2] = {{512, 384},   {1024, 768}, {1024, 600}, {512, 768},
                                                {1920, 1080}, {300, 900},  {0, 0}};
        const auto& s = sizes[m_random.below(static_cast<std::uint32_t>(std::size(sizes)))];
        input.clientWidth = s[0];
        input.clientHeight = s[1];
    }

    SoakRandom m_random;
    float m_vx = 0.0f;
    float m_vy = 0.0f;
    std::uint32_t m_inactive = 0;
};

// The end-to-end player of the integration tests (tools/player/x11.py)
// at full speed: the pointer jumps to a random point of the picture and stays
// there a while, so the box runs from point to point over the floor. A box that
// runs into an enemy loses a life and stationary enemies are reached too, so
// every game ends. In the first seconds every other move also clicks: a tackle
// may knock the first enemies. Clicking all game long would not do: tackles
// that keep knocking a field of stationary enemies can make a game last ten
// minutes. The real test holds each point 0.5 to 1.5 s; a loaded machine
// updates less often in that time, so the holds here start at a quarter second.
class Roamer : public InputPlayer {
public:
    explicit Roamer(std::uint64_t seed) : m_random(seed) {}

    void act(Screen screen, std::uint64_t passOnScreen, Input& input) override
    {
        if (passOnScreen == 0) {
            m_wait = 60 + m_random.below(60);
            m_overAt = 0;
            m_hold = 0;
        }
        if (screen != Screen::GAME) {
            if (passOnScreen >= m_wait) {
                input.presses = 1;
            }
            return;
        }
        if (g_pPlayer->m_stat == P_ST_GAMEOVER) {
            if (m_overAt == 0) {
                m_overAt = passOnScreen;
            }
            if (passOnScreen - m_overAt >= m_wait) {
                input.presses = 1;
            }
            return;
        }
        if (m_hold > 0) {
            m_hold -= 1;
            return;
        }
        m_hold = ROAM_HOLD_MIN + m_random.below(ROAM_HOLD_MAX - ROAM_HOLD_MIN + 1);
        const float sx = input.clientWidth / 512.0f;
        const float sy = input.clientHeight / 384.0f;
        input.cursorX = static_cast<float>(ROAM_LEFT + m_random.below(ROAM_RIGHT - ROAM_LEFT + 1)) * sx;
        input.cursorY = static_cast<float>(ROAM_TOP + m_random.below(ROAM_BOTTOM - ROAM_TOP + 1)) * sy;
        if (passOnScreen < ROAM_CLICK_UPDATES && m_random.below(ROAM_CLICK_ONE_IN) == 0) {
            input.presses = 1;
        }
    }

private:
    SoakRandom m_random;
    std::uint32_t m_wait = 1;
    std::uint64_t m_overAt = 0;
    std::uint32_t m_hold = 0;
};

}  // namespace

const char* screenName(Screen screen)
{
    switch (screen) {
        case Screen::TITLE:
            return "title";
        case Screen::TUTORIAL:
            return "tutorial";
        case Screen::GAME:
            return "game";
        case Screen::RESULTS:
            return "results";
        default:
            return "none";
    }
}

const char* playerName(PlayerKind kind)
{
    switch (kind) {
        case PlayerKind::BOT:
            return "bot";
        case PlayerKind::ROAMER:
            return "roamer";
        default:
            return "random";
    }
}

std::uint64_t SoakRandom::next()
{
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::unique_ptr<InputPlayer> makePlayer(PlayerKind kind, std::uint64_t seed)
{
    switch (kind) {
        case PlayerKind::BOT:
            return std::make_unique<Bot>(seed);
        case PlayerKind::ROAMER:
            return std::make_unique<Roamer>(seed);
        default:
            return std::make_unique<RandomPlayer>(seed);
    }
}

void cursorOver(float x, float z, Input& input)
{
    const Vec3 p =
        project(Vec3{x, 0.0f, z}, g_pRenderer->m_view * g_pRenderer->m_projection, g_pRenderer->m_viewport);
    const float fw = static_cast<float>(g_pDIBSection->m_width);
    const float fh = static_cast<float>(g_pDIBSection->m_height);
    input.cursorX = g_pMouse->m_destX + p.x * g_pMouse->m_destWidth / fw;
    input.cursorY = g_pMouse->m_destY + p.y * g_pMouse->m_destHeight / fh;
}
