#pragma once

#include <cstdint>

// The game's four screens, as a screen names itself.
enum class ScreenKind { TITLE, TUTORIAL, GAME, RESULTS };

// One screen of the game (title, tutorial, game, results). The destructor comes
// after the five operations so they keep their slots; it lets the game process
// delete a replaced screen together with everything the screen owns. What the
// hosts and the tests' view ask of the current screen follows: they need no
// casts.
class IState {
public:
    virtual void onInit() = 0;
    virtual void onExit() = 0;
    virtual void update(float dt) = 0;
    virtual void draw() = 0;
    virtual IState* nextState() = 0;
    virtual ~IState() = default;
    virtual ScreenKind kind() const = 0;
    // The updates this screen has had.
    virtual std::uint32_t frameCount() const = 0;
};

// Holds the current screen, forwards the frame loop's calls to it and switches
// to the screen its nextState asks for.
class GameProcess {
public:
    virtual ~GameProcess() {}
    virtual void update(float dt);
    virtual void draw();
    virtual void changeState(IState* newState);

    IState* m_state = nullptr;
};

extern GameProcess* g_pGameProcess;
