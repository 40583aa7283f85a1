#pragma once

// Scripted input for the headless game driver: a bot that plays to stay alive
// and score, and a player that moves and presses at random. Each draws only
// from its own generator, seeded with the game's seed, so a game replays.

#include <cstdint>
#include <memory>

enum class Screen { NONE, TITLE, TUTORIAL, GAME, RESULTS };
const char* screenName(Screen screen);

enum class PlayerKind { BOT, RANDOM, ROAMER };
const char* playerName(PlayerKind kind);

// SplitMix64: the driver's numbers, apart from the game's own generators.
class SoakRandom {
public:
    explicit SoakRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    // [0, 1)
    double fraction() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // 0 .. n - 1
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(fraction() * n); }
    float range(float lo, float hi) { return lo + static_cast<float>(fraction()) * (hi - lo); }
    bool chance(double p) { return fraction() < p; }

private:
    std::uint64_t m_state;
};

// What the player does through the window before one update. The cursor and
// the client size stay as they were until the player changes them; presses
// are counted afresh each pass.
struct Input {
    float cursorX = 256.0f;  // client pixels
    float cursorY = 192.0f;
    std::int32_t presses = 0;
    bool active = true;  // the window has the focus
    std::int32_t clientWidth = 512;
    std::int32_t clientHeight = 384;
};

class InputPlayer {
public:
    virtual ~InputPlayer() = default;
    // Before the update of a pass on `screen`; passOnScreen counts from 0 on
    // the pass after the screen came.
    virtual void act(Screen screen, std::uint64_t passOnScreen, Input& input) = 0;
};

// The roaming player's points (client pixels of the 512 x 384 picture), how
// many updates it holds each, and for how many updates of a game one move in
// ROAM_CLICK_ONE_IN also clicks.
constexpr std::uint32_t ROAM_LEFT = 32, ROAM_RIGHT = 480, ROAM_TOP = 48, ROAM_BOTTOM = 352;
constexpr std::uint32_t ROAM_HOLD_MIN = 15, ROAM_HOLD_MAX = 90;
constexpr std::uint32_t ROAM_CLICK_UPDATES = 600, ROAM_CLICK_ONE_IN = 2;

std::unique_ptr<InputPlayer> makePlayer(PlayerKind kind, std::uint64_t seed);

// The client pixel over the floor point (x, z) with the current view and
// presented rectangle: what a real cursor over that point reads.
void cursorOver(float x, float z, Input& input);
