#pragma once

#include <cstdint>

#include "screen_host.h"

// A still page of instructions between the title and the game.
class TutorialState : public IState {
public:
    void onInit() override;
    void onExit() override;
    void update(float dt) override;
    void draw() override;
    IState* nextState() override;

    std::uint32_t m_frameCount = 0;
};

// Whether the start hint shows on this update: 40 updates on, 40 off.
inline bool tutorialHintShown(std::uint32_t frameCount)
{
    return (frameCount / 40) % 2 == 0;
}
