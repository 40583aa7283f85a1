// The title screen.
#include "title_state.h"

#include <glog/logging.h>

#include "app_hud.h"
#include "audio.h"
#include "renderer.h"
#include "text.h"
#include "tutorial_state.h"
#include "window.h"

const char16_t* const TAGLINES[TAGLINE_COUNT] = {
    u"-そして さようなら-",
    u"-たいあたり はじめました-",
    u"-はんにんは やす-",
    u"-かせいふは みた-",
    u"-いま でたところです-",
    u"-そして だれも いなくなった-",
    u"-うどんどんどん そばばんばん-",
    u"-ひとよひとよに ひとみごろ-",
    u"-いんどじんも びっくり-",
    u"-tumblox なう-",
    u"-さあ 牛だ-",
    u"-ひとにあたるな はこにあたれ-",
    u"-ざ・はーどこあ-",
    u"-ＴＯＦＵ ＬＯＶＥ-",
    u"（・＿・）",
};

// The local static is built on the first call, so g_taglineIndex can draw from it during static
// initialisation, whatever order the source files are initialised in.
Xorshift128& titleRandom()
{
    static Xorshift128 random;
    return random;
}

std::uint32_t g_taglineIndex = titleRandom().next() % TAGLINE_COUNT;

namespace {

constexpr std::uint32_t WHITE = 0xffffffffu;

// Length in UTF-16 units up to the terminating zero; draw() takes it as the width in columns.
std::size_t unitCount(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n]) {
        ++n;
    }
    return n;
}

}  // namespace

const ScreenText TITLE_TEXTS[2] = {
    {u"tumblox", 5.0f, 10.0f, WHITE},
    {u"(c) 2026 quillmoth", 10.0f, 2.0f, WHITE},
};
const ScreenText TITLE_HINTS[2] = {
    {u"左クリック で はじまります", 2.0f, 5.0f, WHITE},
    {u"F キー で 全画面表示 になります", 2.0f, 4.0f, WHITE},
};
// A phone has no button to click and no F key, but the page's full-screen
// button. The longer line (18.5 cells) would run off the right edge from
// column 2: both start a column further left.
const ScreenText TITLE_TOUCH_HINTS[2] = {
    {u"タップ で はじまります", 1.0f, 5.0f, WHITE},
    {u"全画面ボタン で 全画面表示 になります", 1.0f, 4.0f, WHITE},
};

void TitleState::onInit()
{
    LOG(INFO) << "TitleState::onInit()";
    g_pCamera->m_height = 1000.0f;
    g_pCamera->m_distance = 1000.0f;
    g_pCamera->m_target = Vec3{0.0f, 0.0f, 0.0f};
    g_showScore = false;
    g_pCamera->m_orbitAngle = ORBIT_START;
    // The circling goes on until TutorialState::onInit() clears this flag and puts the angle back.
    g_pCamera->m_orbit = true;
    g_pRenderer->m_shake = 1.0f;
    playSound(SND_TUMBLOX);
    m_frameCount = 0;
}

void TitleState::onExit()
{
    stopSound(SND_TUMBLOX);
}

void TitleState::update(float)
{
    m_frameCount += 1;
    g_pCamera->update();
}

void TitleState::draw()
{
    drawText(TITLE_TEXTS[0]);
    const char16_t* tagline = TAGLINES[g_taglineIndex];
    // Half the length is taken off column 10: a tagline of 7 units starts at column 6.5.
    drawText(tagline, WHITE, 10.0f - static_cast<float>(unitCount(tagline)) * 0.5f, TAGLINE_ROW);
    // m_frameCount / 30 is 0, 1 or 2 up to update 89 and the hints show; it is 3 from 90 to 119
    // and they vanish, then return at 120.
    if (titleHintShown(m_frameCount)) {
        // Both arrays hold two entries, so the conditional yields an array the loop can range
        // over; with different lengths it would decay to a pointer and not compile.
        for (const ScreenText& hint : g_pWindow->m_touch ? TITLE_TOUCH_HINTS : TITLE_HINTS) {
            drawText(hint);
        }
    }
    drawText(TITLE_TEXTS[1]);
}

IState* TitleState::nextState()
{
    // The new screen is allocated here and passes to the caller; null means stay on the title.
    return g_pMouse->m_clicked ? new TutorialState() : nullptr;
}
