#pragma once

// One screen of the game (title, tutorial, game, results). The destructor comes
// last so the five operations keep their slots; it lets the game process delete
// a replaced screen together with everything the screen owns.
class IState {
public:
    virtual void onInit() = 0;
    virtual void onExit() = 0;
    virtual void update(float dt) = 0;
    virtual void draw() = 0;
    virtual IState* nextState() = 0;
    virtual ~IState() = default;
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
