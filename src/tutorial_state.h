#pragma once

#include <cstddef>
#include <cstdint>

#include "screen_host.h"
#include "text.h"

// A still page of instructions between the title and the game.
class TutorialState : public IState {
public:
    void onInit() override;
    void onExit() override;
    void update(float dt) override;
    void draw() override;
    IState* nextState() override;
    ScreenKind kind() const override { return ScreenKind::TUTORIAL; }
    std::uint32_t frameCount() const override { return m_frameCount; }

    std::uint32_t m_frameCount = 0;
};

// The instruction lines, and the start hint shown while tutorialHintShown.
constexpr std::size_t TUTORIAL_LINE_COUNT = 9;
extern const ScreenText TUTORIAL_LINES[TUTORIAL_LINE_COUNT];
extern const ScreenText TUTORIAL_HINT;
// On a touch screen (Window::m_touch) the line of TUTORIAL_LINES that says how
// to tackle, and the start hint, in a finger's words, in the same places.
constexpr std::size_t TUTORIAL_TACKLE_LINE = 2;
extern const ScreenText TUTORIAL_TOUCH_TACKLE;
extern const ScreenText TUTORIAL_TOUCH_HINT;

// Whether the start hint shows on this update: 40 updates on, 40 off.
inline bool tutorialHintShown(std::uint32_t frameCount)
{
    return (frameCount / 40) % 2 == 0;
}
