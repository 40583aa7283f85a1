// The tutorial screen.
#include "tutorial_state.h"

#include <glog/logging.h>

#include "app_hud.h"
#include "app_replay.h"
#include "game_state.h"
#include "record.h"
#include "renderer.h"
#include "text.h"
#include "window.h"

namespace {

constexpr std::uint32_t WHITE = 0xffffffffu;

}  // namespace

// Column, row and colour follow each text. Rows fall in reading order, so larger numbers lie
// higher, and a skipped number leaves a blank row. TUTORIAL_TACKLE_LINE is an index into this
// table: a line inserted before the third entry has to move it too.
const ScreenText TUTORIAL_LINES[TUTORIAL_LINE_COUNT] = {
    {u"tumblox とは…!?", 1, 16, WHITE},
    {u"たいあたりで 敵を ふっとばせ!", 1, 14, WHITE},
    {u"左クリック で たいあたり攻撃", 1, 12, WHITE},
    {u"たいあたり中に敵にぶつかると", 1, 11, WHITE},
    {u" 敵をふっとばせます", 1, 10, WHITE},
    {u"たいあたり中に敵にぶつかられると", 1, 9, WHITE},
    {u" 敵にふっとばされます", 1, 8, WHITE},
    {u"3回 敵にふっとばされると", 1, 6, WHITE},
    {u"ゲームオーバー", 4, 5, 0xffff0000u},
};
const ScreenText TUTORIAL_HINT = {u"左クリック で はじまります", 1, 3, WHITE};
const ScreenText TUTORIAL_TOUCH_TACKLE = {u"タップ で たいあたり攻撃", 1, 12, WHITE};
const ScreenText TUTORIAL_TOUCH_HINT = {u"タップ で はじまります", 1, 3, WHITE};

void TutorialState::onInit()
{
    LOG(INFO) << "TutorialState::onInit()";
    m_frameCount = 0;
    // The message, record id and score are globals, so whatever an earlier game left in them is
    // reset here, before a GameState is built.
    setMessage(u"");
    g_lastRecordId = -1;
    g_score = 0;
    // Swing back behind the target and stop circling.
    g_pCamera->m_orbitAngle = ORBIT_START;
    g_pCamera->m_orbit = false;
}

void TutorialState::onExit() {}

void TutorialState::update(float)
{
    g_pCamera->update();
    m_frameCount += 1;
}

void TutorialState::draw()
{
    g_pRenderer->m_shake = 1.0f;
    const bool touch = g_pWindow->m_touch;
    for (std::size_t i = 0; i < TUTORIAL_LINE_COUNT; ++i) {
        // Only the tackle line is swapped for touch; the other eight are drawn from the table on
        // either kind of screen.
        drawText(touch && i == TUTORIAL_TACKLE_LINE ? TUTORIAL_TOUCH_TACKLE : TUTORIAL_LINES[i]);
    }
    // Updates up to 39 show the hint, 40 to 79 hide it, and 80 shows it again.
    if (tutorialHintShown(m_frameCount)) {
        drawText(touch ? TUTORIAL_TOUCH_HINT : TUTORIAL_HINT);
    }
}

IState* TutorialState::nextState()
{
    if (!g_pMouse->m_clicked) {
        return nullptr;
    }
    // Before the game screen is built: building it draws the first wave.
    replayGameStarting();
    return new GameState();
}
