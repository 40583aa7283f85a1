#pragma once

#include <cstdint>

#include "screen_host.h"
#include "text.h"
#include "util.h"

// The first screen: the camera circles the empty arena under the title, a
// tagline picked once per run and the blinking start hints.
class TitleState : public IState {
public:
    void onInit() override;
    void onExit() override;
    void update(float dt) override;
    void draw() override;
    IState* nextState() override;
    ScreenKind kind() const override { return ScreenKind::TITLE; }
    std::uint32_t frameCount() const override { return m_frameCount; }

    std::uint32_t m_frameCount = 0;
};

// Chosen once, during static initialisation, from the title's own random source.
extern std::uint32_t g_taglineIndex;
constexpr std::uint32_t TAGLINE_COUNT = 15;
extern const char16_t* const TAGLINES[TAGLINE_COUNT];
// The tagline's row; it is centred on column 10.
constexpr float TAGLINE_ROW = 7.0f;

// Shown always: the name and the credit line; while titleHintShown: the hints.
extern const ScreenText TITLE_TEXTS[2];
extern const ScreenText TITLE_HINTS[2];
// The same hints, in the same places, on a touch screen (Window::m_touch).
extern const ScreenText TITLE_TOUCH_HINTS[2];

// The title module's own random source.
Xorshift128& titleRandom();

// Whether the start hints show on this update: 90 updates on, 30 off.
inline bool titleHintShown(std::uint32_t frameCount)
{
    return (frameCount / 30) % 4 != 3;
}
